// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// An MP4 is finished once its top-level boxes cover the whole file and one of them is the index
// ("moov"); until then the media box is open-ended or the index is still being written.
bool isFinishedMp4(const QByteArray &topLevelBoxes, qint64 fileSize);
bool isFinishedMp4File(const QString &path);

// Blocks until the file at path is a finished MP4 or timeoutMs has passed; true when finished.
bool waitForFinishedMp4(const QString &path, int timeoutMs);

// The number of frames in the video track of a finished MP4 (its "stsz" sample count), read from
// the index alone; -1 when the file has no readable index or no video track.
qint64 mp4VideoFrameCountOfFile(const QString &path);
