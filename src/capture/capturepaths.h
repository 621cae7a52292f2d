// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStandardPaths>
#include <QString>

#include <functional>

class QDateTime;

// The folder the user chose for a location's files (pictures, videos) when there is one, else
// the program's sub-folder "Lumivia" of the standard location; computed afresh, never created.
QString outputDirectory(QStandardPaths::StandardLocation location);

// Remembers the folder for a location's files; an empty folder goes back to the default.
void chooseOutputDirectory(QStandardPaths::StandardLocation location, const QString &folder);

// Whether the user chose the folder for a location's files.
bool hasChosenOutputDirectory(QStandardPaths::StandardLocation location);

// Creates the folder with all missing parents when it does not exist; true when it exists after.
bool createMissingDirectory(const QString &path);

// "截图_yyyyMMdd_HHmmss_zzz.png": the same name in every language.
QString snapshotFileName(const QDateTime &time);

// "录像_yyyyMMdd_HHmmss.mp4". Two recordings started within one second share it; the second
// then takes a numbered name (freeFilePath).
QString recordingFileName(const QDateTime &time);

// The n-th name for a file: the name itself for 1, "name_n.suffix" after that.
QString numberedFileName(const QString &fileName, int n);

// The first of fileName's numbered names that is not taken.
QString firstFreeFileName(const QString &fileName,
                          const std::function<bool(const QString &)> &isTaken);

// folder/fileName, or the first numbered name no file in the folder has, so nothing is replaced.
QString freeFilePath(const QString &folder, const QString &fileName);

// Whether a new file can be created in the folder; false for a read-only disk or folder.
bool canCreateFilesIn(const QString &folder);

// Free bytes for this user on the disk holding path; -1 when that cannot be told.
qint64 bytesAvailableAt(const QString &path);

// Space a recording leaves free: enough for the file's index and the encoder's last frames, so
// a recording stopped here still ends playable.
inline constexpr qint64 kRecordingReserveBytes = 64 * 1024 * 1024;

// Whether a recording may start or go on; an unknown amount of space never stops it.
bool hasRoomToRecord(qint64 bytesAvailable);

// Whether a recorder error comes from a full disk: its text says so, or nothing is left.
bool recordingErrorMeansDiskFull(const QString &errorText, qint64 bytesAvailable);

// A start and a stop may shift this many frames across a recording's ends.
inline constexpr qint64 kRecordingEdgeFrames = 3;

// The frames a recording lost: the camera's frames while it ran (delivered) against the file's
// (kept). 0 while the file keeps 99 % of them or misses no more than the frames at its ends,
// and when either count is unknown (negative).
qint64 lostRecordingFrames(qint64 delivered, qint64 kept);

// Whether a finished recording plays, from the frames of its tracks (-1: no such track): it needs
// a picture, and a sound track that was recorded must not be empty, which players refuse.
bool recordingFilePlays(qint64 pictureFrames, qint64 soundFrames, bool recordedSound);
