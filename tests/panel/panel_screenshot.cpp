// SPDX-License-Identifier: GPL-3.0-or-later
// Shows the real window with a virtual "Logitech BRIO" whose hardware controls are replayed from
// that camera's V4L2 table, and saves a picture of it: panel_screenshot OUTPUT.png [TAB]
// Not a test; scripts/screenshots.sh runs it for the README.
#include "app/appidentity.h"
#include "controls/fakev4l2kernel.h"
#include "controls/v4l2cameracontrols.h"
#include "virtualcamera.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>

int main(int argc, char *argv[])
{
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    VirtualCamera::install();
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QTranslator translator;
    configureApplication(app, translator);

    auto state = std::make_shared<FakeV4l2State>();
    FakeV4l2Node node;
    node.name = "video0";
    node.camera = loadV4l2Fixture(PANEL_SCREENSHOT_FIXTURE);
    state->nodes.append(node);

    VirtualCamera::CameraSpec camera;
    camera.displayName = node.camera.card;
    VirtualCamera::plug(camera);

    MainWindow window(createV4l2CameraControls(std::make_unique<FakeV4l2Kernel>(state)));
    window.show();
    const QString output = QString::fromLocal8Bit(argv[1]);
    const int parameterTab = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    QTimer::singleShot(5000, &window, [&] {
        if (auto *tabs = window.findChild<QTabWidget *>("parameterTabs"))
            tabs->setCurrentIndex(parameterTab);
        QTimer::singleShot(500, &window, [&] { app.exit(window.grab().save(output) ? 0 : 1); });
    });
    return app.exec();
}
