// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "virtualcamera.h"

#include <QApplication>
#include <QtTest/QtTest>

// QTEST_MAIN for tests whose only cameras are virtual ones. The GStreamer backend is forced
// because Qt 6.5 and later default to FFmpeg, which does not see the virtual provider.
#define VIRTUAL_CAMERA_TEST_MAIN(TestObject)                                                       \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        qputenv("QT_MEDIA_BACKEND", "gstreamer");                                                  \
        VirtualCamera::install();                                                                  \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
