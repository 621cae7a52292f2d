// SPDX-License-Identifier: GPL-3.0-or-later
#include "benchsupport.h"

#include "app/appidentity.h"
#include "camera/cameraconnection.h"
#include "controls/nativecameracontrols.h"
#include "preview/videopreviewwidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QVideoSink>

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

// Measures processes through getrusage and /proc, and drives the real main window so that a
// benchmark can time it. A run first isolates the home and plugs a virtual camera, then
// startProgram() builds the window, attaches a FrameCounter to its preview and waits for the first
// frame. The waits run a nested event loop on the calling thread, so frames, paints and timers go
// on while a benchmark waits. The /proc readers return -1 when the file cannot be opened.
double ownCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Seconds and microseconds are summed apart, so the microseconds may pass one million: 1 s +
    // 700000 us user and 600000 us system give 1 + 1.3 = 2.3.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ownPeakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 204800 becomes 200.
    return usage.ru_maxrss / 1024.0;
}

double statusMb(const QString &pid, const char *key)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the whole key match, not just the beginning of a longer one.
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        // "VmRSS:   204800 kB" is cut to "204800 kB", then to "204800", which gives 200.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

double processCpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The command name may itself hold spaces and parentheses, so splitting starts after the last
    // ')' and the space behind it: "42 (a) b) S 1" yields "S", "1".
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // Fields after the command: state is index 0, utime is 11, stime is 12.
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    // At 100 ticks per second, 250 ticks are 2.5 s.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running the event loop, even with a timeout of 0.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        waitMs(20);
    }
    return true;
}

void isolateHome(const QTemporaryDir &home)
{
    // GStreamer's plugin cache stays outside the fresh home: rebuilt on every run, it would add
    // a third of a second to each start that a returning user never waits for.
    if (qEnvironmentVariableIsEmpty("GST_REGISTRY"))
        qputenv("GST_REGISTRY",
                QDir::temp().filePath("lumivia-bench-gstreamer-registry.bin").toLocal8Bit());
    // Child processes inherit these variables. Set them before QApplication exists, and keep
    // `home` alive for the whole run, since its destructor deletes the folder.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
}

// Leaves *picture untouched when the name is unknown.
bool pictureFromName(const QString &name, VirtualCamera::Picture *picture)
{
    if (name == QLatin1String("pattern"))
        *picture = VirtualCamera::Picture::Pattern;
    else if (name == QLatin1String("scene"))
        *picture = VirtualCamera::Picture::Scene;
    else
        return false;
    return true;
}

const char *pictureName(VirtualCamera::Picture picture)
{
    return picture == VirtualCamera::Picture::Scene ? "scene" : "pattern";
}

int plugBenchCamera(const char *name, const VirtualCamera::Format &format,
                    VirtualCamera::Picture picture, int sensorStartupMs)
{
    VirtualCamera::CameraSpec setup;
    setup.picture = picture;
    setup.sensorStartupMs = sensorStartupMs;
    // The capture benchmark names its virtual microphone with this same text, so the two must
    // change together.
    setup.displayName = std::string("Bench Camera ") + name;
    setup.isDefault = true;
    setup.formats = {format};
    // What v4l2src reports for a UVC camera, so the preview's queues see what a user's would.
    setup.latencyFrames = 1;
    return VirtualCamera::plug(setup);
}

FrameCounter::FrameCounter(QVideoSink *sink, QObject *paintTarget, QEvent::Type paintEvent)
    : m_sink(sink)
    , m_paintEvent(paintEvent)
{
    // With `this` as context, the count runs in the counter's thread and the connection ends with
    // the counter.
    connect(sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid())
            ++arrived;
    });
    paintTarget->installEventFilter(this);
}

bool FrameCounter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == m_paintEvent) {
        ++paints;
        const QVideoFrame frame = m_sink->videoFrame();
        // A repaint of the same frame adds to paints only: painting A, A, B gives paints 3 and
        // painted 2.
        if (frame.isValid() && !(frame == m_lastPainted)) {
            ++painted;
            m_lastPainted = frame;
        }
    }
    // The event goes on to the target, which still has to paint.
    return false;
}

bool startProgram(QApplication &app, ProgramUnderTest &p,
                  const std::function<void(ProgramUnderTest &)> &shown)
{
    configureApplication(app, p.translator);
    p.window = std::make_unique<MainWindow>(createNativeCameraControls(), QString(), p.timings);
    QElapsedTimer showing;
    showing.start();
    p.window->show();
    p.showMs = showing.nsecsElapsed() / 1e6;
    if (shown)
        shown(p);
    auto *preview = p.window->findChild<VideoPreviewWidget *>();
    p.view = preview ? preview->findChild<QGraphicsView *>() : nullptr;
    if (!p.view)
        return false;
    // A graphics view paints on its viewport, so the filter belongs there. The counter has to
    // exist before the wait, whose condition reads it.
    p.counter
        = std::make_unique<FrameCounter>(preview->videoSink(), p.view->viewport(), QEvent::Paint);
    // The window starts its camera by itself shortly after construction.
    return waitFor([&p] { return p.counter->arrived > 0; }, 15000);
}

bool startProgram(QApplication &app, ProgramUnderTest &p, const char *bench)
{
    if (startProgram(app, p))
        return true;
    std::fprintf(stderr, "%s: the window showed no frame\n", bench);
    return false;
}

QString cameraListEntry(const char *preset, const VirtualCamera::Format &f,
                        VirtualCamera::Picture picture)
{
    // The first arg() fills %1 and %2 together, the later ones the lowest number left, so their
    // order matters: "1080p:default:formats=yuy2-1920x1080@30:picture=scene".
    return QStringLiteral("%1:default:formats=%2-%3x%4@%5:picture=%6")
        .arg(QLatin1String(preset),
             f.pixelFormat == VirtualCamera::PixelFormat::MJPEG ? QStringLiteral("mjpeg")
                                                                : QStringLiteral("yuy2"))
        .arg(f.width)
        .arg(f.height)
        .arg(f.fpsNumerator)
        .arg(QLatin1String(pictureName(picture)));
}
