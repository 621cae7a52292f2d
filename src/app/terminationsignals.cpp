// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/terminationsignals.h"

#include <QWidget>

// Closes the window through its own close() on a caught signal; the shorter overload makes the
// window own the catcher.
void closeOnTerminationSignals(QWidget &window)
{
    closeOnTerminationSignals(*new TerminationSignals(&window), window);
}

void closeOnTerminationSignals(TerminationSignals &caught, QWidget &window)
{
    QObject::connect(&caught, &TerminationSignals::received, &window, &QWidget::close);
}
