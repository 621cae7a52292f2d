// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTemporaryDir>

// Points QSettings at a fresh folder for as long as it lives, with the program's identity set,
// so a test neither sees nor changes the real user's settings.
class TestSettings
{
public:
    TestSettings();
    ~TestSettings();

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
