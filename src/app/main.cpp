// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appidentity.h"
#include "app/commandline.h"
#include "app/gstreamermessages.h"
#include "app/messages.h"
#include "app/terminationsignals.h"
#include "backend/mediabackendenvironment.h"
#include "camera/cameraconnection.h"
#include "capture/memorytrim.h"
#include "controls/nativecameracontrols.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QTranslator>

// Runs the program from command line to event loop. The message handler goes in before the
// arguments are parsed, so later messages pass through it. Requests that only print or fail return
// before QApplication is built.
int main(int argc, char *argv[])
{
    returnLargeBlocksWhenFreed();
    installMessageHandler();
    setApplicationIdentity();
    const CommandLineRequest request = parseCommandLine(commandLineArguments(argc, argv));
    if (request.action != CommandLineAction::Run)
        return finishCommandLine(request);

    prepareMediaBackendEnvironment();
    QApplication app(argc, argv);
    forwardGStreamerMessages();
    // Declared before the window: locals are destroyed in reverse order, so the translator
    // outlives it.
    QTranslator translator;
    configureApplication(app, translator);

    TerminationSignals terminationSignals;
    MainWindow window(createNativeCameraControls(), request.camera, programTimings());
    closeOnTerminationSignals(terminationSignals, window);
    window.show();
    return app.exec();
}
