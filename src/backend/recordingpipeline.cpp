// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/recordingpipeline.h"

#include "backend/mediabackend.h"
#include "backend/recordingbackends.h"

#include <QtGlobal>

#include <atomic>
#include <iterator>

namespace {

std::atomic<int> g_quality {QMediaRecorder::NormalQuality};
std::atomic<int> g_pictureWidth {0};
std::atomic<int> g_pictureHeight {0};

} // namespace

int h264QuantizerFor(QMediaRecorder::Quality quality)
{
    // On a camera-like picture each gives at least the PSNR and SSIM of the rate factor used
    // before (30, 27, 25, 23, 20), at no more bits below VeryHigh, although x264 leaves out its
    // adaptive quantization at a constant quantizer; a noisier picture takes more bits than a
    // rate factor would give it. Below 23 x264 starts to code the sensor noise: camera-like
    // 1080p30 takes 2.2 Mbit/s at 24, 3.2 at 23 and 11 at 22.
    static constexpr int kQuantizers[] = {31, 28, 26, 24, 21};
    return kQuantizers[qBound(0, int(quality), int(std::size(kQuantizers)) - 1)];
}

int h264EncoderThreadsFor(const QSize &picture, int cpus)
{
    // Up to 1080p, sliced threads beyond four add slices, not speed; 4K needs eight to keep up
    // with 30 fps.
    constexpr qint64 kFullHdPixels = 1920 * 1080;
    const qint64 pixels = qint64(picture.width()) * picture.height();
    const int most = pixels > kFullHdPixels ? 8 : 4;
    return qBound(1, cpus, most);
}

QList<FfmpegOption> ffmpegLiveH264Options(QMediaRecorder::Quality quality, const QSize &picture,
                                          int cpus)
{
    // x264's medium preset with its 40-frame look-ahead and B-frames, as Qt leaves it, falls
    // behind a 1080p camera on two CPUs and holds hundreds of MB of frames.
    return {
        {"preset", "veryfast"},
        {"tune", "zerolatency"},
        {"g", QByteArray::number(kH264KeyframeInterval)},
        {"threads", QByteArray::number(h264EncoderThreadsFor(picture, cpus))},
        // Qt's rate factor would take precedence over the quantizer.
        {"crf", "-1"},
        {"qp", QByteArray::number(h264QuantizerFor(quality))},
        {"x264-params", kH264LiveOptions},
    };
}

QList<FfmpegOption> ffmpegCrashSafeMp4Options()
{
    // GStreamer's demuxer reads a fragmented file's length up to the start of its last fragment,
    // so short fragments also keep the length that GStreamer-based players show close.
    constexpr int kFragmentUs = 250'000;
    return {
        // The index comes with the first fragment, not before it: Qt's encoder sends its
        // parameter sets in the stream, and the muxer takes them from the first frame.
        {"movflags", "+frag_keyframe+default_base_moof"},
        {"frag_duration", QByteArray::number(kFragmentUs)},
        // Each fragment leaves FFmpeg's write buffer as soon as it is complete.
        {"flush_packets", "1"},
    };
}

void prepareRecordingPipelines(QMediaRecorder &recorder)
{
    const BackendQuirks &quirks = activeBackendQuirks();
    if (!quirks.recordsWithFileEncoderSettings && !quirks.writesMp4IndexOnlyAtEnd)
        return;
    // Neither backend hands the quality to its encoder as the program sets it; the encoder is
    // made inside record(), after the window has set it.
    g_quality = recorder.quality();
    QObject::connect(&recorder, &QMediaRecorder::qualityChanged, &recorder,
                     [&recorder] { g_quality = recorder.quality(); });
    switch (activeMediaBackend()) {
    case MediaBackend::GStreamer:
        prepareGStreamerRecordingPipelines(quirks);
        break;
    case MediaBackend::FFmpeg:
        prepareFfmpegRecordingPipelines(quirks);
        break;
    case MediaBackend::Other:
        break;
    }
}

void setRecordingPictureSize(const QSize &size)
{
    g_pictureWidth = size.width();
    g_pictureHeight = size.height();
}

QMediaRecorder::Quality recordingQuality()
{
    return QMediaRecorder::Quality(g_quality.load());
}

QSize recordingPictureSize()
{
    return {g_pictureWidth.load(), g_pictureHeight.load()};
}
