// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settingsfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

// Finds the files QSettings would read and, if one of them exists but is no regular file, moves
// the session's settings to a temporary folder. The candidates are built from the organization and
// application names, so both must be set first. One bad candidate is enough to redirect both
// formats and both scopes.
QStringList settingsFileCandidates()
{
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QStringList candidates;
    // QSettings' fallbacks: the application's file, then the organisation's, in each folder.
    for (const QString &folder :
         QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        const QDir dir(folder);
        candidates << dir.filePath(organization + QLatin1Char('/') + application + ".conf")
                   << dir.filePath(organization + ".conf");
    }
    return candidates;
}

bool isReadableSettingsPath(const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo follows symlinks, so a dangling link counts as missing and passes.
    return !info.exists() || info.isFile();
}

bool useDefaultsForUnreadableSettings()
{
    const QStringList candidates = settingsFileCandidates();
    if (std::all_of(candidates.cbegin(), candidates.cend(), isReadableSettingsPath))
        return true;
    // Lives until exit, so the session can still keep what it changes.
    static QTemporaryDir privateFolder;
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        // setPath() affects only QSettings objects created afterwards. The system scope moves too,
        // or its files would still be read as fallbacks.
        QSettings::setPath(format, QSettings::UserScope, privateFolder.path());
        QSettings::setPath(format, QSettings::SystemScope, privateFolder.path());
    }
    return false;
}
