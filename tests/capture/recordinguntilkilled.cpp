// SPDX-License-Identifier: GPL-3.0-or-later
// Records with the window's button from a 1080p YUY2 virtual camera, its picture mirrored and
// turned 90° clockwise, until something kills the process. Prints "recording PATH" once the
// recorder runs, then "duration MS" as the file grows, so that a test can kill it part-way and read
// what the file kept.

#include "support/testsettings.h"
#include "support/windowparts.h"
#include "virtualcamerafixture.h"

#include <QMediaDevices>
#include <QPushButton>
#include <QSettings>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (!VirtualCamera::usesV4l2()) {
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    } else if (const std::string why = VirtualCamera::unavailableReason(); !why.empty()) {
        std::fprintf(stderr, "no V4L2 virtual cameras here: %s\n", why.c_str());
        return kVirtualCameraSkipCode;
    }
    VirtualCamera::install();
    QApplication app(argc, argv);
    const TestSettings settings;
    QSettings().setValue("preview/mirrored", true);
    QSettings().setValue("preview/rotation", 90);
    VirtualCamera::plug({"Capture Camera",
                         true,
                         {{VirtualCamera::PixelFormat::YUY2, 1920, 1080, 30, 1}},
                         VirtualCamera::Behaviour::Streaming,
                         0});
    if (!QTest::qWaitFor([] { return !QMediaDevices::videoInputs().isEmpty(); }, 10000)) {
        std::fprintf(stderr, "the camera was never listed\n");
        return 1;
    }
    MainWindow window;
    WindowParts probe(window);
    QMediaRecorder *recorder = probe.recorder();
    // Qt names the file once the recording runs.
    QObject::connect(recorder, &QMediaRecorder::actualLocationChanged, [](const QUrl &location) {
        std::printf("recording %s\n", qPrintable(location.toLocalFile()));
        std::fflush(stdout);
    });
    QObject::connect(recorder, &QMediaRecorder::durationChanged, [](qint64 ms) {
        std::printf("duration %lld\n", static_cast<long long>(ms));
        std::fflush(stdout);
    });
    if (!QTest::qWaitFor([&probe] { return probe.camera() && probe.camera()->isActive(); },
                         15000)) {
        std::fprintf(stderr, "the camera never started\n");
        return 1;
    }
    probe.recordButton()->click();
    return app.exec();
}
