#include "app/appidentity.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTranslator translator;
    configureApplication(app, translator);

    MainWindow window;
    window.show();
    return app.exec();
}
