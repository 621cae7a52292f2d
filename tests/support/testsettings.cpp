// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testsettings.h"

#include "app/appidentity.h"

#include <QSettings>

TestSettings::TestSettings()
{
    setApplicationIdentity();
#ifdef Q_OS_WIN
    // Windows keeps native settings in the registry, which one user (one Wine prefix) shares
    // between all tests; files under the test's own folder keep each test apart.
    QSettings::setDefaultFormat(QSettings::IniFormat);
#endif
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

TestSettings::~TestSettings()
{
#ifdef Q_OS_WIN
    QSettings::setDefaultFormat(QSettings::NativeFormat);
#endif
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString());
}
