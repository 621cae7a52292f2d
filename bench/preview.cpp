// SPDX-License-Identifier: GPL-3.0-or-later
// Preview benchmark: drives the real preview path (VideoPreviewWidget inside MainWindow, fed by
// the window's capture session) from an in-process virtual camera, and the same stream through
// two references: Qt's QVideoWidget and a plain gst-launch-1.0 pipeline.
//
//   preview --case 1080p60-yuy2 --renderer program|qvideowidget|gstreamer [options]
//   preview --soak [--minutes 10]            1080p60 YUY2 through the program, RSS every 10 s
//   preview --startup --case NAME            program start to the first picture, step by step
//                     [--sensor-startup MS]  the camera's time to its first frame (200)
//   preview --stopped --case NAME            CPU and the device after the preview is stopped
//   preview --list                           the case names
//
// The camera shows the flat test pattern; --picture scene gives it the camera-like picture.
// One case per process, so peak RSS belongs to that case. Prints one "RESULT key=value ..." line.

#include "benchsupport.h"
#include "camera/programuptime.h"
#include "preview/videopreviewwidget.h"
#include "support/windowparts.h"

#include <QApplication>
#include <QCamera>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QWindow>

#include <time.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

// Runs one benchmark per process and reports it as text on stdout. The options pick a stream from
// a fixed table and a mode; main then isolates the home, plugs the virtual camera where this
// process needs one, creates the QApplication and hands over to one run function. Runs inside this
// process wait for a first frame and mostly take their figures as differences between two readings
// of shared counters. The GStreamer reference runs as a child process with a camera of its own and
// is measured from outside through /proc. A failed run exits with 1 and bad options with 2.
struct BenchCase
{
    const char *name;
    VirtualCamera::Format format;
    const char *preset; // for the loadable plugin's camera list
};

using VirtualCamera::PixelFormat;

// The names are what --case accepts and --list prints. The soak run looks up "1080p60-yuy2" by
// name, so renaming that entry would make parseOptions reject every --soak.
const BenchCase kCases[] = {
    {"720p30-yuy2", {PixelFormat::YUY2, 1280, 720, 30, 1}, "720p"},
    {"1080p60-yuy2", {PixelFormat::YUY2, 1920, 1080, 60, 1}, "1080p"},
    {"1080p60-mjpeg", {PixelFormat::MJPEG, 1920, 1080, 60, 1}, "1080p"},
    {"2160p30-mjpeg", {PixelFormat::MJPEG, 3840, 2160, 30, 1}, "4k"},
    {"2160p30-yuy2", {PixelFormat::YUY2, 3840, 2160, 30, 1}, "4k"},
};

// Returns a pointer into the static table, which stays valid for the whole process. An unknown
// name, or the empty one left by a missing --case, gives null, and parseOptions turns that into a
// usage error.
const BenchCase *findCase(const QString &name)
{
    for (const BenchCase &c : kCases) {
        if (name == QLatin1String(c.name))
            return &c;
    }
    return nullptr;
}

// Filled by parseOptions, whose parser defaults replace most of the values here. Once it has
// returned a result, benchCase is not null and measureMs is above zero, and the run functions
// depend on both without checking. A size that was not given stays invalid, which tells
// runQVideoWidget to use its own.
struct Options
{
    const BenchCase *benchCase = nullptr;
    QString renderer;
    int warmupMs = 3000;
    int measureMs = 10000;
    QSize size;
    bool soak = false;
    int soakMinutes = 10;
    bool startup = false;
    bool stopped = false;
    VirtualCamera::Picture picture = VirtualCamera::Picture::Pattern;
    int sensorStartupMs = VirtualCamera::kSensorStartupMs;
    QString pluginDir;
};

// Counts and CPU time cover only the measured stretch, but peakRssMb is the highest value since
// the process began, warm-up included. The field seconds must not be zero, because the CPU
// percentage divides by it.
struct Figures
{
    quint64 delivered = 0;
    quint64 arrived = 0;
    quint64 painted = 0;
    quint64 paints = 0;
    double seconds = 0;
    double cpuSeconds = 0;
    double peakRssMb = 0;
    QSize view;
};

// With counted false the four frame columns show "-", so a renderer whose frames cannot be counted
// is not mistaken for one that showed none. CPU is a share of one core: 2.5 CPU seconds over 10 s
// print as 25.0, and several busy threads can exceed 100.
void printResult(const Options &options, const Figures &f, bool counted)
{
    // Returns the byte array by value. The temporaries last until the printf statement ends, so
    // the constData pointers taken from them there stay valid during the call.
    const auto count = [counted](quint64 value) {
        return counted ? QByteArray::number(value) : QByteArray("-");
    };
    std::printf("RESULT case=%s renderer=%s platform=%s view=%dx%d seconds=%.2f delivered=%s "
                "arrived=%s painted=%s paints=%s cpu_percent=%.1f peak_rss_mb=%.1f\n",
                options.benchCase->name, qPrintable(options.renderer),
                qPrintable(QGuiApplication::platformName()), f.view.width(), f.view.height(),
                f.seconds, count(f.delivered).constData(), count(f.arrived).constData(),
                count(f.painted).constData(), count(f.paints).constData(),
                100.0 * f.cpuSeconds / f.seconds, f.peakRssMb);
    // Stdout is buffered in blocks when it goes to a pipe or file, so the line is pushed out at
    // once for whoever reads along.
    std::fflush(stdout);
}

// Measures `counter` and this process over the window after the warm-up.
Figures measure(const Options &options, int camera, FrameCounter &counter)
{
    waitMs(options.warmupMs);
    Figures f;
    // The counters have been running since the camera started, so their values are noted here and
    // subtracted afterwards. A camera at 180 frames now and 780 after ten seconds delivered 600.
    const quint64 delivered0 = VirtualCamera::framesDelivered(camera);
    const quint64 arrived0 = counter.arrived;
    const quint64 painted0 = counter.painted;
    const quint64 paints0 = counter.paints;
    const double cpu0 = ownCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    waitMs(options.measureMs);
    // The time that really passed is used, not measureMs, because a busy event loop can return
    // late and rates would then come out too high.
    f.seconds = timer.nsecsElapsed() / 1e9;
    f.cpuSeconds = ownCpuSeconds() - cpu0;
    f.delivered = VirtualCamera::framesDelivered(camera) - delivered0;
    f.arrived = counter.arrived - arrived0;
    f.painted = counter.painted - painted0;
    f.paints = counter.paints - paints0;
    f.peakRssMb = ownPeakRssMb();
    return f;
}

int runProgram(QApplication &app, const Options &options, int camera)
{
    ProgramUnderTest p;
    if (!startProgram(app, p, "preview"))
        return 1;
    Figures f = measure(options, camera, *p.counter);
    f.view = p.view->viewport()->size();
    printResult(options, f, true);
    return 0;
}

int runSoak(QApplication &app, const Options &options, int camera)
{
    ProgramUnderTest p;
    if (!startProgram(app, p, "preview"))
        return 1;
    // The first memory sample comes after the warm-up, so what the program allocates while
    // starting does not count as growth.
    waitMs(options.warmupMs);
    const QString self = QStringLiteral("self");
    const double first = statusMb(self, "VmRSS");
    double last = first;
    double highest = first;
    const quint64 delivered0 = VirtualCamera::framesDelivered(camera);
    const quint64 painted0 = p.counter->painted;
    // One sample every 10 s makes six a minute, so the default 10 minutes give 60.
    const int samples = options.soakMinutes * 6;
    for (int i = 1; i <= samples; ++i) {
        waitMs(10000);
        last = statusMb(self, "VmRSS");
        highest = qMax(highest, last);
        std::printf(
            "SAMPLE t=%ds rss_mb=%.1f delivered=%llu painted=%llu\n", i * 10, last,
            static_cast<unsigned long long>(VirtualCamera::framesDelivered(camera) - delivered0),
            static_cast<unsigned long long>(p.counter->painted - painted0));
        std::fflush(stdout);
    }
    // Growth compares the last sample with the first, and max_growth the highest with the first.
    // Samples of 200, 260 and 210 MB give 10 and 60, which tells a passing peak from memory that
    // stays.
    std::printf("SOAK case=%s platform=%s minutes=%d first_rss_mb=%.1f last_rss_mb=%.1f "
                "growth_mb=%.1f max_growth_mb=%.1f\n",
                options.benchCase->name, qPrintable(QGuiApplication::platformName()),
                options.soakMinutes, first, last, last - first, highest - first);
    return 0;
}

// Seconds since boot on the clock /proc's process start times count in.
double bootSeconds()
{
    timespec now {};
    // CLOCK_BOOTTIME also counts time spent suspended, as the process start time does.
    // CLOCK_MONOTONIC would leave it out, and the two could not be subtracted after a suspend.
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double ownStartBootSeconds()
{
    return bootSeconds() - programUptimeMs() / 1000.0;
}

// Boot seconds of each step from the process start to the first picture.
struct StartupSteps
{
    double app = -1; // the application object made
    double built = -1; // the window constructed, its camera prepared
    double shown = -1;
    double cameraStarted = -1; // the start delay over, the camera created
    double cameraActive = -1;
    double firstFrame = -1; // at the preview's sink
    double badge = -1; // the badge's "ready" state, shown as "●  预览正常"
    QString badgeText;
};

// `started`: the boot seconds the program would have started at; the benchmark's own set-up of
// the camera before it is left out, and the window's first start counts from there.
int runStartup(QApplication &app, const Options &options, double started, double setupMs,
               double appMade)
{
    ProgramUnderTest p;
    p.timings.programUptimeMs = [started] { return qint64(1000 * (bootSeconds() - started)); };
    StartupSteps steps;
    steps.app = appMade;
    const bool framed = startProgram(app, p, [&](ProgramUnderTest &program) {
        steps.shown = bootSeconds();
        steps.built = steps.shown - program.showMs / 1000;
        MainWindow *window = program.window.get();
        QObject::connect(window, &MainWindow::connectionShown, window,
                         [&steps](const QString &text, const QString &state) {
                             if (steps.badge < 0 && state == QLatin1String("ready")) {
                                 steps.badge = bootSeconds();
                                 steps.badgeText = text;
                             }
                         });
        WindowParts probe(*window);
        const auto once = [](double &at) {
            if (at < 0)
                at = bootSeconds();
        };
        QObject::connect(&probe.connection(), &CameraConnection::cameraStarted, window,
                         [&steps, once] { once(steps.cameraStarted); });
        QObject::connect(&probe.connection(), &CameraConnection::activeChanged, window,
                         [&steps, once](bool active) {
                             if (active)
                                 once(steps.cameraActive);
                         });
        QObject::connect(probe.preview()->videoSink(), &QVideoSink::videoFrameChanged, window,
                         [&steps, once](const QVideoFrame &frame) {
                             if (frame.isValid())
                                 once(steps.firstFrame);
                         });
    });
    if (!framed || !waitFor([&steps] { return steps.badge >= 0; }, 15000)) {
        std::fprintf(stderr, "preview: the badge never reported a working preview\n");
        return 1;
    }
    const auto ms = [started](double at) { return at < 0 ? -1.0 : 1000 * (at - started); };
    std::printf(
        "RESULT bench=startup case=%s picture=%s platform=%s sensor_startup_ms=%d "
        "setup_ms=%.0f app_ms=%.0f built_ms=%.0f window_ms=%.0f camera_ms=%.0f active_ms=%.0f "
        "first_frame_ms=%.0f badge_ms=%.0f badge=\"%s\"\n",
        options.benchCase->name, pictureName(options.picture),
        qPrintable(QGuiApplication::platformName()), options.sensorStartupMs, setupMs,
        ms(steps.app), ms(steps.built), ms(steps.shown), ms(steps.cameraStarted),
        ms(steps.cameraActive), ms(steps.firstFrame), ms(steps.badge),
        steps.badgeText.toUtf8().constData());
    std::fflush(stdout);
    return 0;
}

int runStopped(QApplication &app, const Options &options, int camera)
{
    ProgramUnderTest p;
    if (!startProgram(app, p, "preview"))
        return 1;
    WindowParts probe(*p.window);
    Figures playing = measure(options, camera, *p.counter);
    probe.startButton()->click();
    QElapsedTimer sinceStop;
    sinceStop.start();
    if (!waitFor([&probe] { return !probe.camera() || !probe.camera()->isActive(); }, 10000)) {
        std::fprintf(stderr, "preview: the camera stayed active after the stop button\n");
        return 1;
    }
    const double inactiveMs = sinceStop.nsecsElapsed() / 1e6;
    // Whatever closes the device late has had time to.
    const bool closed = waitFor([camera] { return !VirtualCamera::isOpen(camera); }, 2000);
    const double closedMs = closed ? sinceStop.nsecsElapsed() / 1e6 : -1;
    Figures idle = measure(options, camera, *p.counter);
    std::printf(
        "RESULT bench=stopped case=%s picture=%s platform=%s playing_cpu_percent=%.1f "
        "stopped_cpu_percent=%.1f stopped_delivered=%llu stopped_painted=%llu "
        "device_open=%s inactive_ms=%.0f closed_ms=%.0f\n",
        options.benchCase->name, pictureName(options.picture),
        qPrintable(QGuiApplication::platformName()), 100.0 * playing.cpuSeconds / playing.seconds,
        100.0 * idle.cpuSeconds / idle.seconds, static_cast<unsigned long long>(idle.delivered),
        static_cast<unsigned long long>(idle.painted), VirtualCamera::isOpen(camera) ? "yes" : "no",
        inactiveMs, closedMs);
    std::fflush(stdout);
    return 0;
}

// Finds the window by class name, as the class is internal to Qt and has no public header to cast
// with. The first match is taken, which is enough while the process shows a single QVideoWidget;
// null means the widget paints itself.
QWindow *videoWindowOf(QVideoWidget &)
{
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (qstrcmp(window->metaObject()->className(), "QVideoWindow") == 0)
            return window;
    }
    return nullptr;
}

int runQVideoWidget(const Options &options, int camera)
{
    QVideoWidget widget;
    widget.resize(options.size.isValid() ? options.size : QSize(880, 660));
    widget.show();
    // The provider announces the camera asynchronously; the window waits for it the same way.
    QMediaDevices devices;
    // The result is not checked: if no camera turns up in 5 s the run goes on, and a missing frame
    // is reported by the wait further down.
    waitFor([&devices] { return !devices.videoInputs().isEmpty(); }, 5000);
    QMediaCaptureSession session;
    QCamera qcamera(QMediaDevices::defaultVideoInput());
    session.setVideoOutput(&widget);
    session.setCamera(&qcamera);
    qcamera.start();

    // Before 6.5, QVideoWidget draws into a QVideoWindow of its own; count its renders.
    QWindow *videoWindow = videoWindowOf(widget);
    // The cast gives both branches one pointer type, since QWindow and QVideoWidget meet only in
    // QObject.
    QObject *paintTarget = videoWindow ? static_cast<QObject *>(videoWindow) : &widget;
    // Has to match the target chosen above: a QWindow is told to render by UpdateRequest, a widget
    // by Paint. With the wrong pair the paint counts would miss the rendering.
    const QEvent::Type paintEvent = videoWindow ? QEvent::UpdateRequest : QEvent::Paint;
    FrameCounter counter(widget.videoSink(), paintTarget, paintEvent);
    if (!waitFor([&counter] { return counter.arrived > 0; }, 15000)) {
        std::fprintf(stderr, "preview: QVideoWidget showed no frame\n");
        return 1;
    }
    Figures f = measure(options, camera, counter);
    f.view = widget.size();
    printResult(options, f, true);
    // Stopped before teardown, so Qt's sink is not destroyed while still in READY.
    qcamera.stop();
    // Runs the event loop so that the stop can take effect. The result is already printed, so a
    // timeout changes nothing.
    waitFor([&qcamera] { return !qcamera.isActive(); }, 2000);
    return 0;
}

int runGstreamer(const Options &options)
{
    const BenchCase &c = *options.benchCase;
    QStringList pipeline = {"-q", "lumiviavirtualcamsrc", "camera=1", "!"};
    if (c.format.pixelFormat == PixelFormat::MJPEG)
        pipeline << "jpegdec"
                 << "!";
    pipeline << "videoconvert"
             << "!"
             << "ximagesink";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GST_PLUGIN_PATH", options.pluginDir);
    env.insert("LUMIVIA_VIRTUAL_CAMERAS", cameraListEntry(c.preset, c.format, options.picture));
    // The reference always reads the GStreamer-level camera, whatever the program's run uses.
    env.remove("LUMIVIA_VIRTUAL_CAMERA_KIND");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start("gst-launch-1.0", pipeline);
    if (!child.waitForStarted(5000)) {
        std::fprintf(stderr, "preview: gst-launch-1.0 did not start\n");
        return 1;
    }
    const qint64 pid = child.processId();
    // The source renders its frame cycle before the first frame; the warm-up covers it.
    waitMs(options.warmupMs + (c.format.pixelFormat == PixelFormat::MJPEG ? 4000 : 1000));
    Figures f;
    const double cpu0 = processCpuSeconds(pid);
    QElapsedTimer timer;
    timer.start();
    waitMs(options.measureMs);
    f.seconds = timer.nsecsElapsed() / 1e9;
    f.cpuSeconds = processCpuSeconds(pid) - cpu0;
    f.peakRssMb = statusMb(QString::number(pid), "VmHWM");
    f.view = QSize(c.format.width, c.format.height);
    const bool running = child.state() == QProcess::Running;
    ::kill(static_cast<pid_t>(pid), SIGINT);
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished(2000);
    }
    if (!running || cpu0 < 0) {
        std::fprintf(stderr, "preview: gst-launch-1.0 stopped early\n");
        return 1;
    }
    printResult(options, f, false);
    return 0;
}

std::optional<Options> parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {"case", "Stream to measure (see --list).", "name"},
        {"renderer", "program, qvideowidget or gstreamer.", "name", "program"},
        {"warmup", "Seconds before measuring.", "s", "3"},
        {"seconds", "Seconds measured.", "s", "10"},
        {"size", "QVideoWidget size, WxH (the program's preview size).", "WxH"},
        {"soak", "Run 1080p60 YUY2 through the program and sample RSS every 10 s."},
        {"minutes", "Soak length.", "min", "10"},
        {"plugin-dir", "Folder holding the virtual camera's GStreamer plugin.", "dir"},
        {"picture", "What the camera shows: pattern (flat) or scene (camera-like).", "name",
         "pattern"},
        {"startup", "Time each step from program start to the first picture."},
        {"sensor-startup", "How long the camera takes to its first frame once it streams.", "ms",
         QString::number(VirtualCamera::kSensorStartupMs)},
        {"stopped", "Measure CPU and whether the device is open after stopping the preview."},
        {"list", "Print the case names."},
    });
    parser.process(arguments);
    if (parser.isSet("list")) {
        for (const BenchCase &c : kCases)
            std::printf("%s\n", c.name);
        std::exit(0);
    }
    Options options;
    options.soak = parser.isSet("soak");
    options.startup = parser.isSet("startup");
    options.stopped = parser.isSet("stopped");
    const bool knownPicture = pictureFromName(parser.value("picture"), &options.picture);
    options.benchCase
        = findCase(options.soak ? QStringLiteral("1080p60-yuy2") : parser.value("case"));
    options.renderer = options.soak ? QStringLiteral("program") : parser.value("renderer");
    options.warmupMs = qRound(parser.value("warmup").toDouble() * 1000);
    options.measureMs = qRound(parser.value("seconds").toDouble() * 1000);
    options.soakMinutes = parser.value("minutes").toInt();
    options.pluginDir = parser.value("plugin-dir");
    bool knownStartup = false;
    options.sensorStartupMs = parser.value("sensor-startup").toInt(&knownStartup);
    const QStringList size = parser.value("size").split('x');
    if (size.size() == 2)
        options.size = QSize(size[0].toInt(), size[1].toInt());
    if (!options.benchCase || options.measureMs <= 0 || !knownPicture || !knownStartup
        || options.sensorStartupMs < 0
        || !QStringList {"program", "qvideowidget", "gstreamer"}.contains(options.renderer)) {
        std::fprintf(stderr, "preview: give --case NAME (see --list) and a known --renderer\n");
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    const double entered = bootSeconds();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The parser needs an application object for --help; a core one keeps the GUI unloaded.
    std::optional<Options> options;
    {
        QCoreApplication parsing(argc, argv);
        options = parseOptions(arguments);
    }
    if (!options)
        return 2;

    // Settings of the user never leak into a run, nor the run's into them.
    QTemporaryDir home;
    isolateHome(home);
    // GStreamer-level cameras need that backend; V4L2 cameras run on whichever the run names.
    if (!VirtualCamera::usesV4l2())
        qputenv("QT_MEDIA_BACKEND", "gstreamer");

    int camera = 0;
    if (options->renderer != "gstreamer") {
        VirtualCamera::install();
        camera = plugBenchCamera(options->benchCase->name, options->benchCase->format,
                                 options->picture, options->sensorStartupMs);
    }

    // The program starts where the camera is ready, as long before its main as this process.
    const double setupDone = bootSeconds();
    const double started = setupDone - (entered - ownStartBootSeconds());
    QApplication app(argc, argv);
    const double appMade = bootSeconds();
    if (options->soak)
        return runSoak(app, *options, camera);
    if (options->startup) {
        // The virtual camera encodes its JPEG frames when it first starts, which a real camera
        // does not; they are made while the window starts instead.
        std::thread frames([&options] {
            VirtualCamera::prepareFrames(options->benchCase->format, options->picture);
        });
        const int result
            = runStartup(app, *options, started, 1000 * (setupDone - entered), appMade);
        frames.join();
        return result;
    }
    if (options->stopped)
        return runStopped(app, *options, camera);
    if (options->renderer == "program")
        return runProgram(app, *options, camera);
    if (options->renderer == "qvideowidget")
        return runQVideoWidget(*options, camera);
    return runGstreamer(*options);
}
