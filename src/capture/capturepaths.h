// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStandardPaths>
#include <QString>

class QDateTime;

// The program's sub-folder "Lumivia" of a standard location; computed afresh, never created.
QString outputDirectory(QStandardPaths::StandardLocation location);

// Creates the folder with all missing parents when it does not exist; true when it exists after.
bool createMissingDirectory(const QString &path);

// "截图_yyyyMMdd_HHmmss_zzz.png": the same name in every language.
QString snapshotFileName(const QDateTime &time);

// "录像_yyyyMMdd_HHmmss.mp4": two recordings started within one second share the name.
QString recordingFileName(const QDateTime &time);
