// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/terminationsignals.h"

#include <QWidget>

// Closes the window on a termination signal; the window owns the signal object as its child.
void closeOnTerminationSignals(QWidget &window)
{
    auto *terminationSignals = new TerminationSignals(&window);
    QObject::connect(terminationSignals, &TerminationSignals::received, &window, &QWidget::close);
}
