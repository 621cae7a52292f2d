// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "virtualcamera.h"

#include <QApplication>
#include <QtTest/QtTest>

// QTEST_MAIN for tests whose only cameras are virtual ones. The media backend comes from the
// test's environment (tests/CMakeLists.txt), which names the one the installed Qt has.
#define VIRTUAL_CAMERA_TEST_MAIN(TestObject)                                                       \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        VirtualCamera::install();                                                                  \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
