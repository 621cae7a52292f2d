// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// An MP4 is finished once its top-level boxes cover the whole file, one of them is the index
// ("moov") and no fragment ("moof") follows; until then the media box is open-ended, the index
// is still being written, or the file is written in fragments that get one index at the end.
bool isFinishedMp4(const QByteArray &topLevelBoxes, qint64 fileSize);
bool isFinishedMp4File(const QString &path);

// Blocks until the file at path is a finished MP4 or timeoutMs has passed; true when finished.
bool waitForFinishedMp4(const QString &path, int timeoutMs);

// The number of frames in the video track of an MP4: the samples of its index ("stsz") and of the
// fragments after it, up to the last complete box, so that the file of a writer that died counts
// what it kept; -1 when the file has no readable index or no video track.
qint64 mp4VideoFrameCountOfFile(const QString &path);
// The same for the sound track: its frames (1024 samples each for AAC); -1 when there is none.
qint64 mp4SoundFrameCountOfFile(const QString &path);

// Whether the index of an MP4 holds a track without a sample description: a stream that never
// got a format, such as a microphone that gave no sound. Players refuse such a file.
bool mp4HasTrackWithoutFormat(const QString &path);

// The chroma format of an H.264 sequence parameter set (a NAL unit with its header):
// 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4; -1 when it cannot be read.
int h264ChromaFormatOfSps(const QByteArray &sps);

// The chroma format of the first sequence parameter set in the H.264 video track of an MP4
// (its "avcC" box), as h264ChromaFormatOfSps; -1 when there is none.
int mp4H264ChromaFormatOfFile(const QString &path);

// How long the video track of the MP4 at path lasts, in seconds: its samples' durations over the
// index and every fragment, whatever the headers say; -1 when it cannot be read.
double mp4VideoSecondsOfFile(const QString &path);

// Gives the index of a fragmented MP4 the length of all its fragments. FFmpeg's muxer writes there
// only the length of what came before the first fragment, which GStreamer's demuxer then reports as
// the file's; the fragments themselves are not touched. A file without fragments is left alone.
// False when the file cannot be read or written, or its index is not as expected.
bool writeFragmentedMp4Duration(const QString &path);

// Where the video track of the MP4 at path is turned for display, by the matrix in its track
// header: 0, 90, 180 or 270 degrees clockwise; -1 when the file has no such track or the matrix is
// not a plain quarter turn.
int mp4VideoRotationOfFile(const QString &path);

// Sets that matrix to a clockwise turn of degrees (a multiple of 90), in place, leaving the rest of
// the file alone; the writer may still be appending to it. False when the file cannot be read or
// written or has no video track in its index yet.
bool writeMp4VideoRotation(const QString &path, int degrees);

// Where the presentation of the sound track of the MP4 at path starts in its media, in the
// media's timescale: the media time of the first edit that is not empty; 0 without an edit list,
// -1 when the file has no sound track.
qint64 mp4SoundMediaStartOfFile(const QString &path);

// Marks the first samples of the sound track (an encoder's priming, at sampleRate) to be skipped,
// in place: its edit list's media edit then starts that much later and lasts that much less, as
// do the track's and the movie's lengths. The writer may still be appending to the file. A track
// whose edit starts later than its media's start already says what to skip and is left alone.
// False when the file cannot be read or written or its index holds no sound track with an edit.
bool writeMp4SoundEncoderDelay(const QString &path, quint32 samples, int sampleRate);
