// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "virtualcamera.h"

#include <QApplication>
#include <QtTest/QtTest>

#include <cstdio>

// The exit status CTest reads as "skipped" (SKIP_RETURN_CODE) for tests whose cameras cannot
// be made in this process.
inline constexpr int kVirtualCameraSkipCode = 77;

// QTEST_MAIN for tests whose only cameras are virtual ones. GStreamer-level cameras need the
// GStreamer backend, which Qt 6.5 and later no longer pick by default; V4L2 cameras work with
// any backend, so CTest chooses it for them.
#define VIRTUAL_CAMERA_TEST_MAIN(TestObject)                                                       \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        if (!VirtualCamera::usesV4l2()) {                                                          \
            qputenv("QT_MEDIA_BACKEND", "gstreamer");                                              \
        } else if (const std::string why = VirtualCamera::unavailableReason(); !why.empty()) {     \
            std::printf("SKIP   : %s: no V4L2 virtual cameras here: %s\n", #TestObject,            \
                        why.c_str());                                                              \
            return kVirtualCameraSkipCode;                                                         \
        }                                                                                          \
        VirtualCamera::install();                                                                  \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
