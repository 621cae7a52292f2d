#pragma once

#include <QObject>

class QCoreApplication;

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
// event loop quits, and the window, destroyed on the way out, finishes a recording.
void quitOnTerminationSignals(QCoreApplication &app);
