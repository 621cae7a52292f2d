#include "app/appidentity.h"
#include "app/terminationsignals.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char *argv[])
{
    // The program keeps the terminal quiet; Qt's and its plugins' warnings included.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication app(argc, argv);
    QTranslator translator;
    configureApplication(app, translator);
    quitOnTerminationSignals(app);

    MainWindow window;
    window.show();
    return app.exec();
}
