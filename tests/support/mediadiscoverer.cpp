// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/mediadiscoverer.h"

#include <QProcess>
#include <QRegularExpression>

Discovered discover(const QString &path)
{
    QProcess process;
    process.start("gst-discoverer-1.0", {"-v", path});
    if (!process.waitForFinished(30000))
        return {};
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    Discovered found;
    found.readable = process.exitCode() == 0 && !out.contains("An error was encountered");
    const auto capture = [&out](const QString &pattern) {
        return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(out);
    };
    found.hasVideo = capture(R"(^\s*video #\d+:)").hasMatch();
    found.videoCodec = capture(R"(^\s*video codec: (.+)$)").captured(1).trimmed();
    found.videoChroma
        = capture(R"(^\s*video #\d+:.*chroma-format=\(string\)([0-9:]+))").captured(1);
    found.videoBitDepth
        = capture(R"(^\s*video #\d+:.*bit-depth-luma=\(uint\)(\d+))").captured(1).toInt();
    found.width = capture(R"(^\s*Width: (\d+))").captured(1).toInt();
    found.height = capture(R"(^\s*Height: (\d+))").captured(1).toInt();
    const QRegularExpressionMatch duration
        = capture(R"(^\s*Duration: (\d+):(\d+):(\d+(?:\.\d+)?))");
    found.durationS = duration.captured(1).toInt() * 3600 + duration.captured(2).toInt() * 60
        + duration.captured(3).toDouble();
    return found;
}
