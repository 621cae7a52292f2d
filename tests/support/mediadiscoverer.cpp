// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/mediadiscoverer.h"

#include "capture/mp4file.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

// Tells tests what a recorded file holds, either by running GStreamer's command line tools or by
// reading the file itself. The functions are independent and take just a path. Most report failure
// as an empty result: a default Discovered, a null image or an empty map. In soundLengthMismatch()
// an empty string means success instead.
Discovered discover(const QString &path)
{
    QProcess process;
    process.start("gst-discoverer-1.0", {"-v", path});
    // Also false when the tool could not be started, so a machine without it gives readable ==
    // false after no long wait.
    if (!process.waitForFinished(30000))
        return {};
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    Discovered found;
    // The exit code alone does not decide: an error reported in the text also makes the file
    // unreadable.
    found.readable = process.exitCode() == 0 && !out.contains("An error was encountered");
    // Multiline mode lets ^ and $ match at each line. Only the first match counts, so with several
    // streams of a kind the first is described. Without a match the captures are empty and numbers
    // become 0.
    const auto capture = [&out](const QString &pattern) {
        return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(out);
    };
    found.hasVideo = capture(R"(^\s*video #\d+:)").hasMatch();
    found.videoCodec = capture(R"(^\s*video codec: (.+)$)").captured(1).trimmed();
    // The dot does not cross a line break, so the value comes from the video stream's own line.
    found.videoChroma
        = capture(R"(^\s*video #\d+:.*chroma-format=\(string\)([0-9:]+))").captured(1);
    found.videoBitDepth
        = capture(R"(^\s*video #\d+:.*bit-depth-luma=\(uint\)(\d+))").captured(1).toInt();
    found.videoColorimetry
        = capture(R"(^\s*video #\d+:.*colorimetry=\(string\)([0-9a-z:]+))").captured(1);
    found.width = capture(R"(^\s*Width: (\d+))").captured(1).toInt();
    found.height = capture(R"(^\s*Height: (\d+))").captured(1).toInt();
    found.hasAudio = capture(R"(^\s*audio #\d+:)").hasMatch();
    found.audioCodec = capture(R"(^\s*audio codec: (.+)$)").captured(1).trimmed();
    found.audioSampleRate = capture(R"(^\s*Sample rate: (\d+))").captured(1).toInt();
    found.audioChannels = capture(R"(^\s*Channels: (\d+))").captured(1).toInt();
    const QRegularExpressionMatch duration
        = capture(R"(^\s*Duration: (\d+):(\d+):(\d+(?:\.\d+)?))");
    // For example, 0:01:02.5 gives 0 + 60 + 2.5 = 62.5 seconds.
    found.durationS = duration.captured(1).toInt() * 3600 + duration.captured(2).toInt() * 60
        + duration.captured(3).toDouble();
    return found;
}

QImage firstShownPicture(const QString &path)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("first.png");
    // videoflip follows the turn that the demuxer reads from the track's matrix.
    QProcess process;
    // snapshot=true ends the stream after one picture, which lets the tool exit by itself. The
    // chain decodes H.264 in an MP4 or QuickTime container only.
    process.start("gst-launch-1.0",
                  {"-q",
                   "filesrc",
                   "location=" + path,
                   "!",
                   "qtdemux",
                   "!",
                   "h264parse",
                   "!",
                   "avdec_h264",
                   "!",
                   "videoflip",
                   "video-direction=auto",
                   "!",
                   "videoconvert",
                   "!",
                   "pngenc",
                   "snapshot=true",
                   "!",
                   "filesink",
                   "location=" + picture});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    // The image is loaded before the temporary directory is removed on return.
    return QImage(picture);
}

QMap<QString, QString> x264SettingsOfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // x264 writes its note into the first frame, near the start of the media data.
    constexpr qint64 kSearched = 4 * 1024 * 1024;
    const QByteArray head = file.read(kSearched);
    const qsizetype note = head.indexOf("x264 - core ");
    const qsizetype start = note < 0 ? -1 : head.indexOf(" options: ", note);
    if (start < 0)
        return {};
    // The note ends at a zero byte. If none was read, the text runs to the end of the searched
    // part.
    const qsizetype end = head.indexOf('\0', start);
    QMap<QString, QString> settings;
    // 10 is the length of " options: ", so the text starts at the first setting.
    const QByteArray text = head.mid(start + 10, end < 0 ? -1 : end - start - 10);
    for (const QByteArray &item : text.split(' ')) {
        const qsizetype equals = item.indexOf('=');
        // Skips items without a name or an equals sign; "keyint=60" becomes keyint with the value
        // 60.
        if (equals > 0)
            settings.insert(QString::fromLatin1(item.left(equals)),
                            QString::fromLatin1(item.mid(equals + 1)));
    }
    return settings;
}

QString soundLengthMismatch(const QString &path, double toleranceS)
{
    // From the frames' own durations: a camera slowed by a loaded machine sends fewer than its
    // rate.
    const double pictureS = mp4VideoSecondsOfFile(path);
    // An AAC frame holds 1024 samples.
    const double soundS = mp4SoundFrameCountOfFile(path) * 1024 / 48000.0;
    // For example, 470 sound frames last 470 * 1024 / 48000 = 10.03 s, which matches 10 s of
    // picture within 0.3 s.
    if (qAbs(soundS - pictureS) <= toleranceS)
        return {};
    return QStringLiteral("%1 s of sound against %2 s of picture").arg(soundS).arg(pictureS);
}
