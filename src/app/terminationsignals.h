// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QWidget;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the thread that made this object. The
// signal handler itself only writes the number to a pipe that the event loop reads. Platforms
// without these signals never emit it. One object at a time.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);
};

// A logout, a shutdown, Ctrl+C or kill ends the program the orderly way, with exit code 0: the
// window closes as at a click on its close button, finishing a recording first, and the event
// loop ends with the last window.
void closeOnTerminationSignals(QWidget &window);
// The same with signals caught from before the window was made: opening a microphone can hold
// the window's constructor for a second or more.
void closeOnTerminationSignals(TerminationSignals &caught, QWidget &window);
