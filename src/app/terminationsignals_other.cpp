// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/terminationsignals.h"

// Windows ends a GUI program through its window messages, which close the window as usual.
TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{ }

TerminationSignals::~TerminationSignals() = default;
