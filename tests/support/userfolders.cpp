// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/userfolders.h"

#include <QDir>
#include <QFile>

// Writes both paths into a new user-dirs.dirs under the folder XDG_CONFIG_HOME names, creating
// that folder if needed, and returns true only if the file opened and text was written.
bool setUserFolders(const QString &pictures, const QString &videos)
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        return false;
    QDir().mkpath(configHome);
    QFile dirs(QDir(configHome).filePath("user-dirs.dirs"));
    return dirs.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && dirs.write(QStringLiteral("XDG_PICTURES_DIR=\"%1\"\nXDG_VIDEOS_DIR=\"%2\"\n")
                          .arg(pictures, videos)
                          .toUtf8())
        > 0;
}
