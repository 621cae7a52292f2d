// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers the benchmarks share: process figures from the kernel, waiting in the event loop,
// counting preview frames and starting the real window on an isolated home.

#include "virtualcamera.h"
#include "window/mainwindow.h"

#include <QEvent>
#include <QGraphicsView>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTranslator>
#include <QVideoFrame>

#include <functional>
#include <memory>

class QApplication;
class QVideoSink;

// User plus system time of this process (all threads), in seconds.
double ownCpuSeconds();
// Peak resident set of this process (ru_maxrss), in MB.
double ownPeakRssMb();
// A "Vm...:" line of /proc/<pid>/status ("self" for this process), in MB; -1 when unreadable.
double statusMb(const QString &pid, const char *key);
// utime + stime of another process from /proc/<pid>/stat, in seconds.
double processCpuSeconds(qint64 pid);

void waitMs(int ms);
// Runs the event loop until condition holds; false when timeoutMs passed first.
bool waitFor(const std::function<bool()> &condition, int timeoutMs);

// Points HOME and the XDG folders into `home`, so the user's settings never leak into a run,
// nor the run's into them; the pictures and videos the program saves land there too.
void isolateHome(const QTemporaryDir &home);

// Plugs a default virtual camera offering exactly `format`, so the window's choice takes it.
int plugBenchCamera(const char *name, const VirtualCamera::Format &format,
                    VirtualCamera::Picture picture = VirtualCamera::Picture::Pattern,
                    int sensorStartupMs = VirtualCamera::kSensorStartupMs);
// "pattern" or "scene" (the camera-like picture); false for anything else.
bool pictureFromName(const QString &name, VirtualCamera::Picture *picture);
const char *pictureName(VirtualCamera::Picture picture);
// The camera as an entry of LUMIVIA_VIRTUAL_CAMERAS or LUMIVIA_VIRTUAL_V4L2_CAMERAS, for a
// reference program that loads the cameras itself; `preset` as "720p", "1080p" or "4k".
QString cameraListEntry(const char *preset, const VirtualCamera::Format &format,
                        VirtualCamera::Picture picture);

// Counts frames reaching a sink and the paints that showed a frame not painted before.
class FrameCounter : public QObject
{
public:
    FrameCounter(QVideoSink *sink, QObject *paintTarget, QEvent::Type paintEvent);

    quint64 arrived = 0;
    quint64 paints = 0;
    quint64 painted = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override;

private:
    QVideoSink *m_sink;
    QEvent::Type m_paintEvent;
    QVideoFrame m_lastPainted;
};

// The real window, its preview's view and a counter on the view's paints.
struct ProgramUnderTest
{
    QTranslator translator;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<FrameCounter> counter;
    QGraphicsView *view = nullptr;
    // As the program's own: its first camera start counted from the process start.
    CameraTimings timings = programTimings();
    double showMs = 0; // how long the window's show() took
};

// Shows the window and waits until it starts its camera by itself; false when no frame came.
// `shown` runs once the window is shown, before the event loop does.
bool startProgram(QApplication &app, ProgramUnderTest &p,
                  const std::function<void(ProgramUnderTest &)> &shown = {});
// The same, saying on stderr, as `bench`, when no frame came.
bool startProgram(QApplication &app, ProgramUnderTest &p, const char *bench);
