// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/capturepaths.h"

#include <QDateTime>
#include <QDir>

QString outputDirectory(QStandardPaths::StandardLocation location)
{
    return QDir(QStandardPaths::writableLocation(location)).filePath(QStringLiteral("Lumivia"));
}

bool createMissingDirectory(const QString &path)
{
    QDir directory(path);
    return directory.exists() || directory.mkpath(QStringLiteral("."));
}

QString snapshotFileName(const QDateTime &time)
{
    return QStringLiteral("截图_%1.png").arg(time.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")));
}

QString recordingFileName(const QDateTime &time)
{
    return QStringLiteral("录像_%1.mp4").arg(time.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}
