// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/capturepaths.h"

#include "app/settingskeys.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

namespace {

// The key that keeps the folder chosen for a location's files.
const SettingKey<QString> &chosenOutputDirectoryKey(QStandardPaths::StandardLocation location)
{
    // Every location other than MoviesLocation shares the pictures folder setting.
    return location == QStandardPaths::MoviesLocation ? Settings::VideosFolder
                                                      : Settings::PicturesFolder;
}

} // namespace

QString outputDirectory(QStandardPaths::StandardLocation location)
{
    const QString chosen = readSetting(chosenOutputDirectoryKey(location));
    if (!chosen.isEmpty())
        return chosen;
    return QDir(QStandardPaths::writableLocation(location)).filePath(QStringLiteral("Lumivia"));
}

void chooseOutputDirectory(QStandardPaths::StandardLocation location, const QString &folder)
{
    // An empty folder removes the key, so outputDirectory falls back to the default; any other
    // path is stored normalised, "/a//b/../c" as "/a/c".
    if (folder.isEmpty())
        removeSetting(chosenOutputDirectoryKey(location));
    else
        writeSetting(chosenOutputDirectoryKey(location), QDir::cleanPath(folder));
}

bool hasChosenOutputDirectory(QStandardPaths::StandardLocation location)
{
    return !readSetting(chosenOutputDirectoryKey(location)).isEmpty();
}

bool createMissingDirectory(const QString &path)
{
    QDir directory(path);
    // An existing folder returns at once; mkpath on "." creates the folder itself along with its
    // missing parents.
    return directory.exists() || directory.mkpath(QStringLiteral("."));
}

QString snapshotFileName(const QDateTime &time)
{
    return QStringLiteral("截图_%1.png").arg(time.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")));
}

QString recordingFileName(const QDateTime &time)
{
    return QStringLiteral("录像_%1.mp4").arg(time.toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

QString numberedFileName(const QString &fileName, int n)
{
    if (n <= 1)
        return fileName;
    // The suffix starts at the last dot; a name without one takes the number at its end.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start a suffix: "a.png" with 2 becomes "a_2.png", while
    // ".name" becomes ".name_2".
    const qsizetype at = dot > 0 ? dot : fileName.size();
    return fileName.left(at) + QStringLiteral("_%1").arg(n) + fileName.mid(at);
}

QString firstFreeFileName(const QString &fileName,
                          const std::function<bool(const QString &)> &isTaken)
{
    // Starts with the plain name and ends only when isTaken returns false, so the callback must
    // free some candidate eventually.
    for (int n = 1;; ++n) {
        const QString candidate = numberedFileName(fileName, n);
        if (!isTaken(candidate))
            return candidate;
    }
}

QString freeFilePath(const QString &folder, const QString &fileName)
{
    const QDir directory(folder);
    return directory.filePath(firstFreeFileName(fileName, [&directory](const QString &candidate) {
        return QFileInfo::exists(directory.filePath(candidate));
    }));
}

bool canCreateFilesIn(const QString &folder)
{
    // Really creating a file tests the disk and the permissions together; the probe is removed
    // when it goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".lumivia-XXXXXX")));
    return probe.open();
}

qint64 bytesAvailableAt(const QString &path)
{
    const QStorageInfo storage(path);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

bool hasRoomToRecord(qint64 bytesAvailable)
{
    // Exactly the reserve still counts as enough room.
    return bytesAvailable < 0 || bytesAvailable >= kRecordingReserveBytes;
}

bool recordingErrorMeansDiskFull(const QString &errorText, qint64 bytesAvailable)
{
    // Less than a megabyte holds no index; GStreamer's own text is "No space left on the resource."
    constexpr qint64 kFullBytes = 1024 * 1024;
    // The free space counts only when known; with -1 the error text alone decides.
    return errorText.contains(QLatin1String("No space left"), Qt::CaseInsensitive)
        || (bytesAvailable >= 0 && bytesAvailable < kFullBytes);
}

qint64 lostRecordingFrames(qint64 delivered, qint64 kept)
{
    if (delivered <= 0 || kept < 0)
        return 0;
    const qint64 lost = delivered - kept;
    // Both limits must be passed. Of 1000 frames, 990 kept gives 0, as that is exactly 99 %, and
    // 989 kept gives 11. Of 100 frames, 97 kept gives 0, since 3 may fall at the ends, and 96 kept
    // gives 4.
    return lost > kRecordingEdgeFrames && kept * 100 < delivered * 99 ? lost : 0;
}

bool recordingFilePlays(qint64 pictureFrames, qint64 soundFrames, bool recordedSound)
{
    // With recorded sound only a count of 0 fails, while -1 passes; without it the sound count is
    // ignored.
    return pictureFrames > 0 && (!recordedSound || soundFrames != 0);
}
