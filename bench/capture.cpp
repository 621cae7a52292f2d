// SPDX-License-Identifier: GPL-3.0-or-later
// Capture benchmark: snapshots and recording through the real MainWindow, fed by the in-process
// virtual camera.
//
//   capture --snapshot --case 1080p30-yuy2|2160p30-mjpeg [--count 7] [--picture scene|pattern]
//           [--synchronous]
//   capture --record [--case 1080p30-yuy2|2160p30-mjpeg] [--seconds 60] [--baseline 10]
//           [--codec program|default] [--picture scene|pattern] [--sound]
//   capture --cycles 12 [--seconds 10] [--sound]
//   capture --sync [--seconds 60]
//   capture --reference [--case NAME] [--seconds 60]
//
// A snapshot run clicks the snapshot button several times and measures, for each click, the
// longest stall of the event loop, the time until the file is written, and frames delivered by
// the camera against frames painted by the preview; --synchronous takes each snapshot the old
// way, inside the click on the GUI thread, for comparison. The camera shows the camera-like scene
// unless
// --picture pattern asks for the flat test pattern, which costs encoders and PNG writers almost
// nothing. A recording run measures the preview alone first, then records the case (1080p30
// YUY2 by default) for the given time with the program's format (the record button)
// or with the multimedia layer's default (an empty format set on the recorder by the bench),
// and counts the frames in the file with gst-launch-1.0. Prints one "RESULT key=value ..." line.
// A cycles run records and stops again and again with the record button and prints, after each
// stop, the resident set against the heap glibc has handed out (one RESULT line per cycle).
// --sound gives the camera a virtual microphone, which "跟随摄像头" then records; without it there
// is no microphone and the recording has no sound.
// A sync run records with sound and marks the recording near its start and its end with a click
// of the microphone and a flash of the camera, then finds both in the file with ffmpeg and
// prints how far the picture's flash is from the sound's click, less how far apart the two were
// made (both on CLOCK_MONOTONIC).
// A reference run records the same camera and microphone with a plain command-line program to
// H.264 and AAC in MP4 (gst-launch-1.0 with GStreamer-level cameras, ffmpeg with V4L2 ones),
// each loading the camera itself, and prints its CPU and resident set.

#include "benchsupport.h"
#include "capture/capturepaths.h"
#include "capture/memorytrim.h"
#include "capture/recording.h"
#include "capture/snapshotwriter.h"
#include "preview/orientation.h"
#include "preview/videopreviewwidget.h"
#include "support/mediadiscoverer.h"
#include "support/virtualmicrophones.h"
#include "support/windowparts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <malloc.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>
#include <vector>

namespace {

using VirtualCamera::PixelFormat;

struct CaptureCase
{
    const char *name;
    VirtualCamera::Format format;
};

const CaptureCase kCases[] = {
    {"1080p30-yuy2", {PixelFormat::YUY2, 1920, 1080, 30, 1}},
    {"2160p30-mjpeg", {PixelFormat::MJPEG, 3840, 2160, 30, 1}},
    {"720p30-yuy2", {PixelFormat::YUY2, 1280, 720, 30, 1}},
    {"1080p30-mjpeg", {PixelFormat::MJPEG, 1920, 1080, 30, 1}},
    {"2160p30-yuy2", {PixelFormat::YUY2, 3840, 2160, 30, 1}},
};

struct Options
{
    bool snapshot = false;
    bool synchronous = false;
    const CaptureCase *captureCase = nullptr;
    VirtualCamera::Picture picture = VirtualCamera::Picture::Scene;
    int count = 7;
    int warmupMs = 3000;
    int seconds = 60;
    int baselineSeconds = 10;
    bool defaultCodec = false;
    QString keepFile;
    int cycles = 0;
    bool sound = false;
    bool sync = false;
    bool reference = false;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double maximum(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Frames the camera delivered and the preview painted over a stretch of time.
struct FrameWindow
{
    FrameWindow(int camera, const FrameCounter &counter)
        : m_camera(camera)
        , m_counter(counter)
        , m_delivered0(VirtualCamera::framesDelivered(camera))
        , m_painted0(counter.painted)
    { }

    double delivered() const { return VirtualCamera::framesDelivered(m_camera) - m_delivered0; }
    double painted() const { return m_counter.painted - m_painted0; }

private:
    int m_camera;
    const FrameCounter &m_counter;
    quint64 m_delivered0;
    quint64 m_painted0;
};

// Frames the GUI thread kept from the screen show up as missing paints once the loop has caught
// up, so each window runs this long past the written file.
constexpr int kAfterClickMs = 1000;
// Lets the previous snapshot's backlog clear before the next window starts.
constexpr int kBetweenSnapshotsMs = 1500;

// The longest the event loop stood still while it lives: the largest gap between two ticks of
// a 2 ms timer.
class StallMeter
{
public:
    StallMeter()
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(2);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            m_longestMs = qMax(m_longestMs, m_sinceTick.nsecsElapsed() / 1e6);
            m_sinceTick.start();
        });
        m_sinceTick.start();
        m_ticker.start();
    }

    double longestMs() const { return qMax(m_longestMs, m_sinceTick.nsecsElapsed() / 1e6); }

private:
    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    double m_longestMs = 0;
};

// The snapshot as the window took it before it had a writer thread, kept for comparison: Qt's
// conversion, the turn and the PNG at the writer's default level, all inside the click.
bool snapshotOnTheGuiThread(const VideoPreviewWidget &preview, const QDir &folder)
{
    const StillOrientation turn = preview.stillOrientation();
    const QImage image = preview.currentFrame().toImage().transformed(
        stillImageTransform(turn.mirrored, turn.flippedVertically, turn.rotation),
        Qt::SmoothTransformation);
    QSaveFile file(folder.filePath(snapshotFileName(QDateTime::currentDateTime())));
    return !image.isNull() && file.open(QIODevice::WriteOnly) && image.save(&file, "PNG")
        && file.flush() && file.commit();
}

int runSnapshots(QApplication &app, const Options &options, int camera)
{
    ProgramUnderTest p;
    if (!startProgram(app, p, "capture"))
        return 1;
    WindowParts probe(*p.window);
    waitMs(options.warmupMs);

    const QDir folder(QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
                          .filePath(QStringLiteral("Lumivia")));
    QDir().mkpath(folder.path());
    // What the preview drops, and how long the loop stalls, with no snapshot at all.
    std::vector<double> idleDropped, idleBlocked;
    double idleSeconds = 0;
    for (int i = 0; i < 3; ++i) {
        const StallMeter stall;
        FrameWindow idle(camera, *p.counter);
        QElapsedTimer timer;
        timer.start();
        waitMs(kAfterClickMs + 500);
        idleSeconds += timer.nsecsElapsed() / 1e9;
        idleDropped.push_back(qMax(0.0, idle.delivered() - idle.painted()));
        idleBlocked.push_back(stall.longestMs());
    }
    // Some streams lose frames by themselves (4K MJPEG decodes too slowly for the sink); a
    // snapshot is charged only with what it skipped beyond that rate.
    const double idleDropsPerSecond
        = std::accumulate(idleDropped.begin(), idleDropped.end(), 0.0) / idleSeconds;

    QStringList seen;
    std::vector<double> clickMs, fileMs, blockedMs, pngMb, dropped, skipped, delivered;
    for (int i = 0; i < options.count; ++i) {
        waitMs(kBetweenSnapshotsMs);
        const StallMeter stall;
        waitMs(100);
        FrameWindow window(camera, *p.counter);
        QElapsedTimer windowTimer;
        windowTimer.start();
        double writtenMs = -1;
        bool writtenOk = false;
        QElapsedTimer timer;
        timer.start();
        const QMetaObject::Connection reported
            = QObject::connect(probe.snapshotWriter(), &SnapshotWriter::written,
                               [&](const QString &, SnapshotOutcome outcome) {
                                   writtenMs = timer.nsecsElapsed() / 1e6;
                                   writtenOk = outcome == SnapshotOutcome::Written;
                               });
        if (options.synchronous) {
            writtenOk = snapshotOnTheGuiThread(*probe.preview(), folder);
            writtenMs = timer.nsecsElapsed() / 1e6;
        } else {
            probe.snapshotButton()->click();
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        const bool done = waitFor([&writtenMs] { return writtenMs >= 0; }, 60000);
        QObject::disconnect(reported);
        const QStringList files = folder.entryList({QStringLiteral("*.png")}, QDir::Files);
        QString written;
        for (const QString &file : files) {
            if (!seen.contains(file))
                written = file;
        }
        if (!done || !writtenOk || written.isEmpty()) {
            std::fprintf(stderr, "capture: no snapshot written (%s)\n",
                         qPrintable(probe.statusCard()->text()));
            return 1;
        }
        seen << written;
        const qint64 size = QFileInfo(folder.filePath(written)).size();
        waitMs(kAfterClickMs);
        if (QFileInfo(folder.filePath(written)).size() != size) {
            std::fprintf(stderr, "capture: the snapshot grew after it was reported written\n");
            return 1;
        }
        clickMs.push_back(ms);
        fileMs.push_back(writtenMs);
        blockedMs.push_back(stall.longestMs());
        pngMb.push_back(size / 1e6);
        delivered.push_back(window.delivered());
        dropped.push_back(qMax(0.0, window.delivered() - window.painted()));
        skipped.push_back(
            qMax(0.0, dropped.back() - idleDropsPerSecond * windowTimer.nsecsElapsed() / 1e9));
        std::printf("SAMPLE snapshot=%d click_ms=%.1f file_ms=%.1f blocked_ms=%.1f png_mb=%.2f "
                    "delivered=%.0f painted=%.0f skipped=%.1f\n",
                    i + 1, ms, writtenMs, blockedMs.back(), size / 1e6, window.delivered(),
                    window.painted(), skipped.back());
    }
    std::printf("RESULT bench=snapshot case=%s mode=%s picture=%s platform=%s count=%d "
                "click_ms_median=%.1f click_ms_max=%.1f file_ms_median=%.1f file_ms_max=%.1f "
                "blocked_ms_median=%.1f blocked_ms_max=%.1f png_mb_median=%.2f "
                "delivered_median=%.0f dropped_median=%.0f dropped_max=%.0f "
                "skipped_median=%.1f skipped_max=%.1f idle_dropped_max=%.0f "
                "idle_blocked_ms_max=%.1f\n",
                options.captureCase->name, options.synchronous ? "before" : "after",
                pictureName(options.picture), qPrintable(QGuiApplication::platformName()),
                options.count, median(clickMs), maximum(clickMs), median(fileMs), maximum(fileMs),
                median(blockedMs), maximum(blockedMs), median(pngMb), median(delivered),
                median(dropped), maximum(dropped), median(skipped), maximum(skipped),
                maximum(idleDropped), maximum(idleBlocked));
    std::fflush(stdout);
    return 0;
}

// Samples VmRSS on a timer; the phases report their highest sample.
class RssSampler
{
public:
    RssSampler()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_highest = qMax(m_highest, statusMb(QStringLiteral("self"), "VmRSS"));
        });
        m_timer.start(200);
    }

    // The highest sample since the previous call.
    double takeHighest()
    {
        const double highest = qMax(m_highest, statusMb(QStringLiteral("self"), "VmRSS"));
        m_highest = 0;
        return highest;
    }

private:
    QTimer m_timer;
    double m_highest = 0;
};

// What gst-launch-1.0 reads from the file's picture track: the video codec, its profile (which says
// the chroma sampling and bit depth of H.264) and the number of samples the demuxer hands on (one
// buffer per frame).
struct FileFrames
{
    int frames = -1;
    QString codec;
    QString profile;
};

FileFrames countFrames(const QString &path)
{
    QProcess process;
    process.start("gst-launch-1.0",
                  {"-v", "filesrc", "location=" + path, "!", "qtdemux", "name=demux",
                   "demux.video_0", "!", "fakesink", "sync=false", "silent=false"});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    FileFrames found;
    found.frames = out.count(QStringLiteral("last-message = chain"));
    found.codec = QRegularExpression(R"(caps = video/x-([a-z0-9]+))").match(out).captured(1);
    found.profile = QRegularExpression(R"(caps = video/x-[^\n]*profile=\(string\)([a-z0-9:-]+))")
                        .match(out)
                        .captured(1);
    return found;
}

// Waits for the recorder to record; says so on stderr, as `what`, when it does not.
bool waitUntilRecording(WindowParts &probe, QMediaRecorder *recorder, const char *what)
{
    if (waitFor([recorder] { return recorder->recorderState() == QMediaRecorder::RecordingState; },
                10000))
        return true;
    std::fprintf(stderr, "capture: %s did not start (%s)\n", what,
                 qPrintable(probe.statusCard()->text()));
    return false;
}

int runRecording(QApplication &app, const Options &options, int camera)
{
    ProgramUnderTest p;
    if (!startProgram(app, p, "capture"))
        return 1;
    WindowParts probe(*p.window);
    QMediaRecorder *recorder = probe.recorder();
    waitMs(options.warmupMs);

    RssSampler rss;
    rss.takeHighest();
    FrameWindow baseline(camera, *p.counter);
    double cpu0 = ownCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    waitMs(options.baselineSeconds * 1000);
    const double baselineSeconds = timer.nsecsElapsed() / 1e9;
    const double baselineCpu = 100.0 * (ownCpuSeconds() - cpu0) / baselineSeconds;
    const double baselineRss = rss.takeHighest();
    const double baselineHwm = statusMb(QStringLiteral("self"), "VmHWM");
    const double baselineDelivered = baseline.delivered();
    const double baselinePainted = baseline.painted();
    if (baselineDelivered == 0) {
        std::fprintf(stderr, "capture: the camera stopped delivering before the recording\n");
        return 1;
    }

    if (options.defaultCodec) {
        // What the record button does, with the layer's default format in place of ours.
        const QDir folder(QDir(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation))
                              .filePath(QStringLiteral("Lumivia")));
        QDir().mkpath(folder.path());
        recorder->setMediaFormat(QMediaFormat());
        recorder->setOutputLocation(QUrl::fromLocalFile(folder.filePath("default.mp4")));
        recorder->setQuality(QMediaRecorder::HighQuality);
        recorder->record();
    } else {
        probe.recordButton()->click();
    }
    if (!waitUntilRecording(probe, recorder, "the recording"))
        return 1;
    const QString path = recorder->actualLocation().toLocalFile();
    FrameWindow recording(camera, *p.counter);
    cpu0 = ownCpuSeconds();
    timer.start();
    waitMs(options.seconds * 1000);
    const double recordedSeconds = timer.nsecsElapsed() / 1e9;
    const double recordingCpu = 100.0 * (ownCpuSeconds() - cpu0) / recordedSeconds;
    const double recordingDelivered = recording.delivered();
    const double recordingPainted = recording.painted();

    cpu0 = ownCpuSeconds();
    timer.start();
    if (options.defaultCodec)
        recorder->stop();
    else
        probe.recordButton()->click();
    // A slow encoder drains its backlog before the file is finished.
    const bool stopped = waitFor(
        [recorder] { return recorder->recorderState() == QMediaRecorder::StoppedState; }, 300000);
    const double stopSeconds = timer.nsecsElapsed() / 1e9;
    const double stopCpuSeconds = ownCpuSeconds() - cpu0;
    const double recordingRss = rss.takeHighest();
    const double recordingHwm = statusMb(QStringLiteral("self"), "VmHWM");
    if (!stopped) {
        std::fprintf(stderr, "capture: the recording did not stop\n");
        return 1;
    }

    const FileFrames file = countFrames(path);
    if (!options.keepFile.isEmpty()) {
        // QFile::copy leaves an existing file as it is.
        QFile::remove(options.keepFile);
        if (!QFile::copy(path, options.keepFile))
            std::fprintf(stderr, "capture: the recording could not be kept as %s\n",
                         qPrintable(options.keepFile));
    }
    const double missing = recordingDelivered - file.frames;
    std::printf(
        "RESULT bench=recording case=%s picture=%s codec=%s file_codec=%s profile=%s platform=%s "
        "cpus=%d "
        "seconds=%.1f "
        "delivered=%.0f painted=%.0f file_frames=%d missing=%.0f missing_percent=%.2f "
        "baseline_delivered=%.0f baseline_painted=%.0f baseline_cpu_percent=%.1f "
        "recording_cpu_percent=%.1f extra_cpu_percent=%.1f baseline_rss_mb=%.1f "
        "recording_rss_mb=%.1f extra_rss_mb=%.1f baseline_hwm_mb=%.1f recording_hwm_mb=%.1f "
        "stop_seconds=%.2f stop_cpu_seconds=%.2f file_mb=%.1f mbit_per_s=%.2f sound=%s\n",
        options.captureCase->name, pictureName(options.picture),
        options.defaultCodec ? "default" : "program", qPrintable(file.codec),
        qPrintable(file.profile.isEmpty() ? "-" : file.profile),
        qPrintable(QGuiApplication::platformName()), QThread::idealThreadCount(), recordedSeconds,
        recordingDelivered, recordingPainted, file.frames, missing,
        recordingDelivered > 0 ? 100.0 * missing / recordingDelivered : 0.0, baselineDelivered,
        baselinePainted, baselineCpu, recordingCpu, recordingCpu - baselineCpu, baselineRss,
        recordingRss, recordingRss - baselineRss, baselineHwm, recordingHwm, stopSeconds,
        stopCpuSeconds, QFileInfo(path).size() / 1e6,
        recordedSeconds > 0 ? QFileInfo(path).size() * 8 / 1e6 / recordedSeconds : 0.0,
        discover(path).hasAudio ? "aac" : "none");
    std::fflush(stdout);
    return 0;
}

// Memory after each of options.cycles recordings: what stays resident against what is in use.
int runCycles(QApplication &app, const Options &options)
{
    ProgramUnderTest p;
    if (!startProgram(app, p, "capture"))
        return 1;
    WindowParts probe(*p.window);
    QMediaRecorder *recorder = probe.recorder();
    waitMs(options.warmupMs);
    const auto report = [&](int cycle) {
        const struct mallinfo2 heap = mallinfo2();
        std::printf("RESULT bench=cycles cycle=%d rss_mb=%.1f heap_in_use_mb=%.1f "
                    "heap_free_mb=%.1f mapped_mb=%.1f\n",
                    cycle, statusMb(QStringLiteral("self"), "VmRSS"), heap.uordblks / 1e6,
                    heap.fordblks / 1e6, heap.hblkhd / 1e6);
        std::fflush(stdout);
    };
    report(0);
    for (int cycle = 1; cycle <= options.cycles; ++cycle) {
        probe.recordButton()->click();
        if (!waitUntilRecording(probe, recorder,
                                qPrintable(QStringLiteral("recording %1").arg(cycle))))
            return 1;
        waitMs(options.seconds * 1000);
        probe.recordButton()->click();
        if (!waitFor(
                [recorder] { return recorder->recorderState() == QMediaRecorder::StoppedState; },
                300000)) {
            std::fprintf(stderr, "capture: recording %d did not stop\n", cycle);
            return 1;
        }
        QFile::remove(recorder->actualLocation().toLocalFile());
        waitMs(1000);
        report(cycle);
    }
    return 0;
}

std::int64_t monotonicUs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// A click and a flash made together, each at its own instant on CLOCK_MONOTONIC.
struct Mark
{
    std::int64_t clickUs = -1; // pactl has had the click played
    std::int64_t clickCallUs = 0; // how long the pactl call took
    std::int64_t flashUs = -1; // the first white frame's timestamp
};

std::optional<Mark> makeMark(VirtualMicrophones &microphones, int camera)
{
    Mark mark;
    const std::int64_t previousFlash = VirtualCamera::lastFlashUs(camera);
    const std::int64_t before = monotonicUs();
    if (!microphones.click(0)) {
        std::fprintf(stderr, "capture: the microphone did not click\n");
        return std::nullopt;
    }
    mark.clickUs = monotonicUs();
    mark.clickCallUs = mark.clickUs - before;
    VirtualCamera::flash(camera, 3);
    if (!waitFor([&] { return VirtualCamera::lastFlashUs(camera) != previousFlash; }, 2000)) {
        std::fprintf(stderr, "capture: the camera sent no flash\n");
        return std::nullopt;
    }
    mark.flashUs = VirtualCamera::lastFlashUs(camera);
    return mark;
}

// Times in the file, in seconds on the file's own timeline: the first frame of each run of
// white frames, and the start of each sound after silence.
struct FileMarks
{
    std::vector<double> flashes;
    std::vector<double> clicks;
};

// Reads ffmpeg's log of signalstats' darkest luma per frame and silencedetect's ends of silence.
FileMarks parseFileMarks(const QString &log)
{
    // A flash is white all over; the scene and the pattern always have dark pixels.
    constexpr int kFlashDarkest = 180;
    FileMarks marks;
    static const QRegularExpression frame(R"(pts_time:([0-9.]+))");
    static const QRegularExpression darkest(R"(lavfi\.signalstats\.YMIN=([0-9]+))");
    static const QRegularExpression soundStart(R"(silence_end: ([0-9.]+))");
    double frameTime = -1;
    bool previousWhite = false;
    const QStringList lines = log.split('\n');
    for (const QString &line : lines) {
        if (const auto m = frame.match(line); m.hasMatch()) {
            frameTime = m.captured(1).toDouble();
        } else if (const auto m = darkest.match(line); m.hasMatch() && frameTime >= 0) {
            const bool white = m.captured(1).toInt() >= kFlashDarkest;
            if (white && !previousWhite)
                marks.flashes.push_back(frameTime);
            previousWhite = white;
        } else if (const auto m = soundStart.match(line); m.hasMatch()) {
            marks.clicks.push_back(m.captured(1).toDouble());
        }
    }
    return marks;
}

std::optional<FileMarks> findFileMarks(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg",
                 {"-hide_banner", "-nostats", "-i", path, "-filter_complex",
                  "[0:v:0]signalstats,metadata=print:key=lavfi.signalstats.YMIN[v];"
                  "[0:a:0]silencedetect=noise=-30dB:d=0.005[a]",
                  "-map", "[v]", "-map", "[a]", "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "capture: ffmpeg could not read %s\n", qPrintable(path));
        return std::nullopt;
    }
    return parseFileMarks(QString::fromUtf8(ffmpeg.readAll()));
}

// The click nearest to `time` within a second, or -1.
double nearest(const std::vector<double> &times, double time)
{
    double best = -1;
    for (double t : times)
        if (std::abs(t - time) < 1 && (best < 0 || std::abs(t - time) < std::abs(best - time)))
            best = t;
    return best;
}

// How late a click reaches a plain recorder of the microphone: GStreamer's pulsesrc on the
// system clock (CLOCK_MONOTONIC), its first loud sample against the moment pactl returned; the
// median of a few. Says how much of an offset is the equipment's.
std::optional<double> clickPathMs(VirtualMicrophones &microphones)
{
    constexpr int kRate = 48000;
    constexpr int kLoud = 3000;
    GstElement *pipeline = gst_parse_launch(
        "pulsesrc device=lumivia_mic_0 ! audioconvert ! audioresample ! "
        "audio/x-raw,format=S16LE,channels=1,rate=48000 ! appsink name=sink sync=false",
        nullptr);
    if (!pipeline)
        return std::nullopt;
    GstClock *clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
    gst_object_unref(clock);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Lets the stream settle: what came in for this long is dropped.
    const auto drain = [sink](std::int64_t forUs) {
        const std::int64_t until = monotonicUs() + forUs;
        while (monotonicUs() < until)
            if (GstSample *sample
                = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND / 10))
                gst_sample_unref(sample);
    };
    const auto loudUs = [&](std::int64_t untilUs) -> std::int64_t {
        while (monotonicUs() < untilUs) {
            GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), GST_SECOND / 10);
            if (!sample)
                continue;
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            std::int64_t found = -1;
            if (GST_BUFFER_PTS_IS_VALID(buffer) && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                const auto *samples = reinterpret_cast<const qint16 *>(map.data);
                for (std::size_t i = 0; i < map.size / 2 && found < 0; ++i)
                    if (std::abs(samples[i]) > kLoud)
                        found = std::int64_t((gst_element_get_base_time(pipeline)
                                              + GST_BUFFER_PTS(buffer) + i * GST_SECOND / kRate)
                                             / GST_USECOND);
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
            if (found >= 0)
                return found;
        }
        return -1;
    };
    std::vector<double> paths;
    for (int i = 0; i < 3; ++i) {
        drain(500000);
        if (!microphones.click(0))
            break;
        const std::int64_t clicked = monotonicUs();
        const std::int64_t heard = loudUs(clicked + 2000000);
        if (heard >= 0)
            paths.push_back((heard - clicked) / 1000.0);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    if (paths.empty())
        return std::nullopt;
    return median(paths);
}

constexpr int kMarkMarginSeconds = 3;

int runSync(QApplication &app, const Options &options, int camera, VirtualMicrophones &microphones)
{
    const std::optional<double> clickPath = clickPathMs(microphones);
    ProgramUnderTest p;
    if (!startProgram(app, p, "capture"))
        return 1;
    WindowParts probe(*p.window);
    QMediaRecorder *recorder = probe.recorder();
    waitMs(options.warmupMs);
    probe.recordButton()->click();
    if (!waitUntilRecording(probe, recorder, "the recording"))
        return 1;
    const QString path = recorder->actualLocation().toLocalFile();
    QElapsedTimer timer;
    timer.start();
    std::vector<Mark> marks;
    for (const int at : {kMarkMarginSeconds, options.seconds - kMarkMarginSeconds}) {
        waitMs(int(qMax<qint64>(0, at * 1000 - timer.elapsed())));
        const std::optional<Mark> mark = makeMark(microphones, camera);
        if (!mark) {
            std::fprintf(stderr, "capture: no click or no flash at %d s\n", at);
            return 1;
        }
        marks.push_back(*mark);
    }
    waitMs(int(qMax<qint64>(0, options.seconds * 1000 - timer.elapsed())));
    // Ended once the length is in the file's index and the file has been read.
    bool ended = false;
    QObject::connect(&probe.recording(), &Recording::ended, [&ended] { ended = true; });
    probe.recordButton()->click();
    if (!waitFor([&ended] { return ended; }, 300000)) {
        std::fprintf(stderr, "capture: the recording did not end\n");
        return 1;
    }
    const std::optional<FileMarks> found = findFileMarks(path);
    if (!found)
        return 1;
    if (!options.keepFile.isEmpty()) {
        QFile::remove(options.keepFile);
        QFile::copy(path, options.keepFile);
    }
    QStringList fields;
    const char *names[] = {"start", "end"};
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const Mark &mark = marks[i];
        // The flashes in the file in order; the i-th made is the i-th found.
        const double flash = i < found->flashes.size() ? found->flashes[i] : -1;
        const double click = flash < 0 ? -1 : nearest(found->clicks, flash);
        const double made = (mark.flashUs - mark.clickUs) / 1000.0;
        fields << QStringLiteral("%1_made_ms=%2").arg(names[i]).arg(made, 0, 'f', 1)
               << QStringLiteral("%1_click_call_ms=%2")
                      .arg(names[i])
                      .arg(mark.clickCallUs / 1000.0, 0, 'f', 1);
        if (flash < 0 || click < 0) {
            fields << QStringLiteral("%1_offset_ms=-").arg(names[i]);
            continue;
        }
        fields << QStringLiteral("%1_flash_s=%2").arg(names[i]).arg(flash, 0, 'f', 3)
               << QStringLiteral("%1_click_s=%2").arg(names[i]).arg(click, 0, 'f', 3)
               // Positive: the picture comes later than the sound.
               << QStringLiteral("%1_offset_ms=%2")
                      .arg(names[i])
                      .arg((flash - click) * 1000 - made, 0, 'f', 1);
    }
    fields << QStringLiteral("click_path_ms=%1")
                  .arg(clickPath ? QString::number(*clickPath, 'f', 1) : QStringLiteral("-"));
    std::printf("RESULT bench=sync case=%s picture=%s platform=%s seconds=%d flashes=%zu "
                "clicks=%zu %s\n",
                options.captureCase->name, pictureName(options.picture),
                qPrintable(QGuiApplication::platformName()), options.seconds, found->flashes.size(),
                found->clicks.size(), qPrintable(fields.join(' ')));
    std::fflush(stdout);
    return 0;
}

const char *presetOf(const VirtualCamera::Format &format)
{
    return format.height >= 2160 ? "4k" : format.height >= 1080 ? "1080p" : "720p";
}

// The command line of the reference recording into `path`, from the first virtual microphone.
// x264 gets the program's preset and tuning (its defaults keep 40 frames in memory and need far
// more CPU); everything else is the tool's default.
QStringList referenceCommand(const Options &options, const QString &path, QString *program,
                             QProcessEnvironment *env)
{
    const VirtualCamera::Format &f = options.captureCase->format;
    const bool jpeg = f.pixelFormat == PixelFormat::MJPEG;
    const QString camera = cameraListEntry(presetOf(f), f, options.picture);
    const QString microphone = QStringLiteral("lumivia_mic_0");
    if (VirtualCamera::usesV4l2()) {
        // The preloaded library plugs the camera in ffmpeg's own process, also at /dev/video0.
        env->insert("LD_PRELOAD", LUMIVIA_VIRTUAL_V4L2_LIBRARY);
        env->insert("LUMIVIA_VIRTUAL_V4L2_CAMERAS", camera);
        env->insert("LUMIVIA_VIRTUAL_V4L2_LOW_NUMBERS", "1");
        *program = QStringLiteral("ffmpeg");
        return {"-hide_banner",
                "-nostats",
                "-loglevel",
                "error",
                "-y",
                "-f",
                "v4l2",
                "-input_format",
                jpeg ? "mjpeg" : "yuyv422",
                "-video_size",
                QStringLiteral("%1x%2").arg(f.width).arg(f.height),
                "-framerate",
                QString::number(f.fpsNumerator),
                "-i",
                "/dev/video0",
                "-f",
                "pulse",
                "-i",
                microphone,
                "-c:v",
                "libx264",
                "-pix_fmt",
                "yuv420p",
                "-c:a",
                "aac",
                "-b:a",
                "128k",
                "-ac",
                "1",
                "-ar",
                "48000",
                path};
    }
    env->insert("GST_PLUGIN_PATH", LUMIVIA_GSTREAMER_PLUGIN_DIR);
    env->insert("LUMIVIA_VIRTUAL_CAMERAS", camera);
    env->remove("LUMIVIA_VIRTUAL_CAMERA_KIND");
    *program = QStringLiteral("gst-launch-1.0");
    QStringList line = {"-q", "-e", "lumiviavirtualcamsrc", "camera=1", "!"};
    if (jpeg)
        line << "jpegdec"
             << "!";
    line << "videoconvert"
         << "!"
         << "video/x-raw,format=I420"
         << "!"
         << "x264enc"
         << "speed-preset=veryfast"
         << "tune=zerolatency"
         << "!"
         << "h264parse"
         << "!"
         << "queue"
         << "!"
         << "mp4mux"
         << "name=mux"
         << "!"
         << "filesink" << QStringLiteral("location=%1").arg(path) << "pulsesrc"
         << QStringLiteral("device=%1").arg(microphone) << "!"
         << "audioconvert"
         << "!"
         << "audioresample"
         << "!"
         << "audio/x-raw,rate=48000,channels=1"
         << "!"
         << "avenc_aac"
         << "bitrate=128000"
         << "!"
         << "aacparse"
         << "!"
         << "queue"
         << "!"
         << "mux.";
    return line;
}

int runReference(const Options &options)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath("reference.mp4");
    QString program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList arguments = referenceCommand(options, path, &program, &env);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer life;
    life.start();
    child.start(program, arguments);
    if (!child.waitForStarted(5000)) {
        std::fprintf(stderr, "capture: %s did not start\n", qPrintable(program));
        return 1;
    }
    const QString pid = QString::number(child.processId());
    // The camera renders its picture before the first frame; the warm-up covers it.
    waitMs(options.warmupMs + 2000);
    const double cpu0 = processCpuSeconds(child.processId());
    double highestRss = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&] { highestRss = qMax(highestRss, statusMb(pid, "VmRSS")); });
    sampler.start(200);
    QElapsedTimer timer;
    timer.start();
    waitMs(options.seconds * 1000);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpu = 100.0 * (processCpuSeconds(child.processId()) - cpu0) / seconds;
    sampler.stop();
    const bool running = child.state() == QProcess::Running;
    // Both finish the file on an interrupt (gst-launch-1.0 through -e).
    const double lifeSeconds = life.nsecsElapsed() / 1e9;
    ::kill(pid_t(child.processId()), SIGINT);
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    if (!running || cpu0 < 0) {
        std::fprintf(stderr, "capture: %s stopped early\n", qPrintable(program));
        return 1;
    }
    const FileFrames file = countFrames(path);
    std::printf("RESULT bench=reference case=%s picture=%s tool=%s cpus=%d seconds=%.1f "
                "cpu_percent=%.1f rss_mb=%.1f file_frames=%d run_frames=%.0f file_codec=%s "
                "sound=%s\n",
                options.captureCase->name, pictureName(options.picture), qPrintable(program),
                QThread::idealThreadCount(), seconds, cpu, highestRss, file.frames,
                lifeSeconds * options.captureCase->format.fpsNumerator
                    / options.captureCase->format.fpsDenominator,
                qPrintable(file.codec.isEmpty() ? "-" : file.codec),
                discover(path).hasAudio ? "aac" : "none");
    std::fflush(stdout);
    return 0;
}

std::optional<Options> parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {"snapshot", "Time snapshots (give --case)."},
        {"synchronous", "Snapshots the old way: converted and written inside the click."},
        {"case",
         "Stream: 1080p30-yuy2 (the default for --record), 2160p30-mjpeg, 720p30-yuy2, "
         "1080p30-mjpeg or 2160p30-yuy2.",
         "name"},
        {"picture", "What the camera shows: scene (camera-like) or pattern (flat).", "name",
         "scene"},
        {"count", "Snapshots per run.", "n", "7"},
        {"record", "Record the case."},
        {"seconds", "Seconds recorded.", "s", "60"},
        {"baseline", "Seconds of preview alone, measured before recording.", "s", "10"},
        {"codec", "program (the record button) or default (an empty format).", "name", "program"},
        {"warmup", "Seconds before measuring.", "s", "3"},
        {"keep-file", "Copy the recording there (it is deleted with the run's home).", "path"},
        {"cycles", "Record and stop this many times, printing memory after each.", "n"},
        {"sound", "Give the camera a virtual microphone, recorded with the picture."},
        {"sync",
         "Record with sound, marked by a click and a flash at both ends; print the "
         "offsets in the file."},
        {"reference", "Record the case with sound through a command-line program instead."},
    });
    parser.process(arguments);
    Options options;
    options.snapshot = parser.isSet("snapshot");
    options.synchronous = parser.isSet("synchronous");
    const QString caseName = parser.isSet("case") || options.snapshot
        ? parser.value("case")
        : QStringLiteral("1080p30-yuy2");
    for (const CaptureCase &c : kCases) {
        if (caseName == QLatin1String(c.name))
            options.captureCase = &c;
    }
    const bool knownPicture = pictureFromName(parser.value("picture"), &options.picture);
    options.count = parser.value("count").toInt();
    options.seconds = parser.value("seconds").toInt();
    options.baselineSeconds = parser.value("baseline").toInt();
    options.warmupMs = qRound(parser.value("warmup").toDouble() * 1000);
    options.defaultCodec = parser.value("codec") == QLatin1String("default");
    options.keepFile = parser.value("keep-file");
    options.cycles = parser.value("cycles").toInt();
    options.sync = parser.isSet("sync");
    options.reference = parser.isSet("reference");
    options.sound = parser.isSet("sound") || options.sync || options.reference;
    const bool record = parser.isSet("record");
    bool valid = knownPicture && options.captureCase;
    if (options.sync)
        valid = valid && options.seconds > 2 * kMarkMarginSeconds;
    else if (options.reference)
        valid = valid && options.seconds > 0;
    else if (options.cycles > 0)
        valid = valid && options.seconds > 0;
    else if (options.snapshot)
        valid = valid && options.count > 0;
    else
        valid = valid && record && options.seconds > 0 && options.baselineSeconds > 0
            && QStringList {"program", "default"}.contains(parser.value("codec"));
    if (!valid) {
        std::fprintf(stderr,
                     "capture: give --snapshot --case NAME, --record [--case NAME] [--seconds N] "
                     "[--codec program|default] or --cycles N [--seconds N]; "
                     "--picture scene|pattern\n");
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the program starts.
    returnLargeBlocksWhenFreed();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    std::optional<Options> options;
    {
        QCoreApplication parsing(argc, argv);
        options = parseOptions(arguments);
    }
    if (!options)
        return 2;

    QTemporaryDir home;
    isolateHome(home);
    // GStreamer-level cameras need that backend; V4L2 cameras run on whichever the run names.
    if (!VirtualCamera::usesV4l2())
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    VirtualCamera::install();
    // A reference program loads a camera of its own.
    const int camera = options->reference
        ? 0
        : plugBenchCamera(options->captureCase->name, options->captureCase->format,
                          options->picture);

    std::optional<VirtualMicrophones> microphones;
    if (options->sound) {
        microphones.emplace(QStringList {
            QStringLiteral("Bench Camera %1").arg(QLatin1String(options->captureCase->name))});
        if (!microphones->unavailableReason().isEmpty()) {
            std::fprintf(stderr, "capture: %s\n", qPrintable(microphones->unavailableReason()));
            return 1;
        }
    }
    QApplication app(argc, argv);
    if (options->reference)
        return runReference(*options);
    if (options->sync)
        return runSync(app, *options, camera, *microphones);
    if (options->cycles > 0)
        return runCycles(app, *options);
    return options->snapshot ? runSnapshots(app, *options, camera)
                             : runRecording(app, *options, camera);
}
