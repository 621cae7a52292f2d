// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testsettings.h"

#include "app/appidentity.h"

#include <QSettings>

// Sends native and INI user-scope settings to the temporary folder once the identity is set; the
// destructor replaces both paths while m_dir still exists.
TestSettings::TestSettings()
{
    setApplicationIdentity();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
}

TestSettings::~TestSettings()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString());
}
