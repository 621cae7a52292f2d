// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QMediaRecorder>
#include <QSize>

#include <utility>

// The constant quantizer of a live H.264 recording at a recorder quality; lower is finer and
// larger.
int h264QuantizerFor(QMediaRecorder::Quality quality);

// The threads a live H.264 encoder gets for pictures of this size and rate on this many CPUs; an
// empty size counts as 1080p, a rate of 0 (not known) as 60 fps.
int h264EncoderThreadsFor(const QSize &picture, qreal framesPerSecond, int cpus);

// Sound is AAC-LC at the rate of video work and about 128 kbit/s, which players everywhere take.
constexpr int recordingSoundSampleRate()
{
    return 48000;
}
constexpr int recordingSoundBitRate()
{
    return 128000;
}

// A keyframe every two seconds at 30 fps: seeking stays quick, and the picture mends soon after a
// lost frame.
constexpr int kH264KeyframeInterval = 60;

// x264 options of a live recording. Without the search for 8x8 and 4x4 intra blocks x264 takes a
// fifth less CPU on a camera's picture, at 0.02 dB less and a sixth fewer bits. With a constant
// quantizer and neither scene-cut detection nor weighted prediction it needs no half-size copy
// of each frame to estimate costs: a quarter to a third less CPU, and 25 to 35 MB less at 4K.
constexpr const char *kH264LiveOptions = "partitions=none:scenecut=0:weightp=0";

using FfmpegOption = std::pair<QByteArray, QByteArray>;

// What FFmpeg's libx264 gets in place of Qt's options for a live camera's pictures of this size
// and rate on this many CPUs, at the recorder's quality.
QList<FfmpegOption> ffmpegLiveH264Options(QMediaRecorder::Quality quality, const QSize &picture,
                                          qreal framesPerSecond, int cpus);

// What FFmpeg's MP4 muxer gets so that the file stays readable when the program dies: fragments
// that reach the disk as they are written, each with its own index.
QList<FfmpegOption> ffmpegCrashSafeMp4Options();

// Prepares the multimedia backend for recorder's files: encoder settings that keep up with a live
// camera at the recorder's quality (followed from now on), 4:2:0 H.264 that players accept, and an
// MP4 that stays readable when the program dies while recording. Call before the first recording.
void prepareRecordingPipelines(QMediaRecorder &recorder);

// The colours a recording's pictures are described in: BT.601 below 720 lines, BT.709 from there
// on (an empty size counts as 1080p); limited range either way.
enum class RecordingColours { Bt601, Bt709 };
RecordingColours recordingColoursFor(const QSize &picture);

// x264's description of those colours in its stream, as x264-params takes it.
QByteArray x264ColourOptions(RecordingColours colours);

// The camera's picture size and frame rate (0 when not known) for the recordings started from now
// on; call before record().
void setRecordingPicture(const QSize &size, qreal framesPerSecond);

// The channels of the recordings' sound from now on: the microphone's own, one or two.
void setRecordingSoundChannels(int channels);

// Whether the microphone last opened for the recorder has delivered sound; true where the backend
// does not tell. A source takes a second or more to deliver its first sound, and a recording
// started before then would begin its sound track that much after its picture.
bool recordingMicrophoneDelivers();
// How many pieces of sound the recorder has had from its microphones; -1 where the backend does not
// tell. A count that stops growing while it records is a microphone that stopped.
qint64 recordingMicrophoneSounds();

// The samples the sound encoder of the recording last started puts before the sound (AAC's
// priming) without the file marking them to be skipped; players then play the sound that much
// late. 0 where the muxer marks them itself or the backend does not tell.
int recordingSoundEncoderDelaySamples();

// Whether the recordings started from now on mirror (left to right) and flip (top to bottom) the
// camera's frames; call before record(). A quarter turn goes into the file's display matrix.
struct RecordingFlips
{
    bool mirrored = false;
    bool flipped = false;
    bool any() const { return mirrored || flipped; }
};
void setRecordingFlips(RecordingFlips flips);
RecordingFlips recordingFlips();
