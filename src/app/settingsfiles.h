// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The files QSettings reads for the program's identity on this platform, the user's first.
QStringList settingsFileCandidates();

// Missing, or a regular file (through symlinks). Anything else at a settings path (a FIFO, a
// device, a folder) would block or fail the first read.
bool isReadableSettingsPath(const QString &path);

// When a settings file is no regular file, points this session's settings at an empty private
// folder, so the program starts with its defaults and never blocks on it. False in that case.
// Call after setApplicationIdentity() and before the first QSettings.
bool useDefaultsForUnreadableSettings();
