#include "app/terminationsignals.h"

#include <QCoreApplication>

void quitOnTerminationSignals(QCoreApplication &app)
{
    auto *terminationSignals = new TerminationSignals(&app);
    QObject::connect(terminationSignals, &TerminationSignals::received, &app,
                     [] { QCoreApplication::exit(0); });
}
