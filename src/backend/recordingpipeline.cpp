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
std::atomic<double> g_framesPerSecond {0.0};
std::atomic<int> g_soundChannels {1};
std::atomic<bool> g_microphoneDelivers {true};
std::atomic<qint64> g_microphoneSounds {-1}; // -1: the backend does not tell
std::atomic<int> g_soundEncoderDelaySamples {0};
std::atomic<bool> g_mirrored {false};
std::atomic<bool> g_flipped {false};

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

int h264EncoderThreadsFor(const QSize &picture, qreal framesPerSecond, int cpus)
{
    // One thread keeps up with 1080p30 at about a third of a core; x264's slices on more threads
    // cost that picture a fifth more CPU and up to 6 % more bits. Faster or larger pictures need
    // them: up to 1080p, more than four threads add slices, not speed; 4K needs eight to keep up
    // with 30 fps. A rate not known counts as 60 fps, the fastest a UVC camera usually gives.
    constexpr qint64 kFullHdPixels = 1920 * 1080;
    constexpr qreal kSingleThreadRate = 31.0; // 1080p at 30 fps, as cameras round it
    const qint64 pixels
        = picture.isEmpty() ? kFullHdPixels : qint64(picture.width()) * picture.height();
    const qreal rate = framesPerSecond > 0 ? framesPerSecond : 60.0;
    if (pixels * rate <= kFullHdPixels * kSingleThreadRate)
        return 1;
    const int most = pixels > kFullHdPixels ? 8 : 4;
    return qBound(1, cpus, most);
}

RecordingColours recordingColoursFor(const QSize &picture)
{
    return picture.isEmpty() || picture.height() >= 720 ? RecordingColours::Bt709
                                                        : RecordingColours::Bt601;
}

QByteArray x264ColourOptions(RecordingColours colours)
{
    if (colours == RecordingColours::Bt709)
        return "range=tv:colorprim=bt709:transfer=bt709:colormatrix=bt709";
    return "range=tv:colorprim=smpte170m:transfer=smpte170m:colormatrix=smpte170m";
}

QList<FfmpegOption> ffmpegLiveH264Options(QMediaRecorder::Quality quality, const QSize &picture,
                                          qreal framesPerSecond, int cpus)
{
    // x264's medium preset with its 40-frame look-ahead and B-frames, as Qt leaves it, falls
    // behind a 1080p camera on two CPUs and holds hundreds of MB of frames.
    return {
        {"preset", "veryfast"},
        {"tune", "zerolatency"},
        {"g", QByteArray::number(kH264KeyframeInterval)},
        {"threads", QByteArray::number(h264EncoderThreadsFor(picture, framesPerSecond, cpus))},
        // Qt's rate factor would take precedence over the quantizer.
        {"crf", "-1"},
        {"qp", QByteArray::number(h264QuantizerFor(quality))},
        {"x264-params",
         QByteArray(kH264LiveOptions) + ':' + x264ColourOptions(recordingColoursFor(picture))},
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

void setRecordingPicture(const QSize &size, qreal framesPerSecond)
{
    g_pictureWidth = size.width();
    g_pictureHeight = size.height();
    g_framesPerSecond = framesPerSecond;
}

QMediaRecorder::Quality recordingQuality()
{
    return QMediaRecorder::Quality(g_quality.load());
}

QSize recordingPictureSize()
{
    return {g_pictureWidth.load(), g_pictureHeight.load()};
}

qreal recordingFrameRate()
{
    return g_framesPerSecond.load();
}

void setRecordingSoundChannels(int channels)
{
    g_soundChannels = qBound(1, channels, 2);
}

int recordingSoundChannels()
{
    return g_soundChannels.load();
}

void setRecordingMicrophoneDelivers(bool delivers)
{
    g_microphoneDelivers = delivers;
}

bool recordingMicrophoneDelivers()
{
    return g_microphoneDelivers.load();
}

void countRecordingMicrophoneSounds()
{
    qint64 unknown = -1;
    g_microphoneSounds.compare_exchange_strong(unknown, 0);
}

void noteRecordingMicrophoneSound()
{
    ++g_microphoneSounds;
}

qint64 recordingMicrophoneSounds()
{
    return g_microphoneSounds.load();
}

void setRecordingSoundEncoderDelaySamples(int samples)
{
    g_soundEncoderDelaySamples = samples;
}

int recordingSoundEncoderDelaySamples()
{
    return g_soundEncoderDelaySamples.load();
}

void setRecordingFlips(RecordingFlips flips)
{
    g_mirrored = flips.mirrored;
    g_flipped = flips.flipped;
}

RecordingFlips recordingFlips()
{
    return {g_mirrored.load(), g_flipped.load()};
}
