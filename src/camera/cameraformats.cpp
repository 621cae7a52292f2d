// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/cameraformats.h"

#include <QSize>

#include <algorithm>

namespace {

// Reduces camera formats to size, top frame rate and pixel format, then orders, words and picks
// them by those figures alone. formatSpecs() keeps the list's order, so an index found among the
// specs also fits the list of formats they came from. Pixel counts and scores stay in 32 bits
// through wrapped(). The text that formatSettingText() builds is also what formatIndexForSetting()
// compares with, so the two must stay in step.
constexpr qint32 kFullHdPixels = 1920 * 1080;
constexpr qint32 kHighFrameRatePenalty = 100000000;
constexpr float kMaxCompatibleFrameRate = 30.5f;

// Two's-complement wrap-around, without the undefined behaviour of a signed overflow.
qint32 wrapped(qint64 value)
{
    return static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(value)));
}

qint32 pixelCount(const FormatSpec &format)
{
    // The product is formed in 64 bits and only then wrapped: 50000 by 50000 gives 2500000000,
    // which becomes -1794967296.
    return wrapped(qint64(format.width) * format.height);
}

} // namespace

FormatSpec formatSpec(const QCameraFormat &format)
{
    const QSize resolution = format.resolution();
    return {resolution.width(), resolution.height(), format.maxFrameRate(), format.pixelFormat()};
}

QList<FormatSpec> formatSpecs(const QList<QCameraFormat> &formats)
{
    QList<FormatSpec> specs;
    specs.reserve(formats.size());
    for (const QCameraFormat &format : formats)
        specs.append(formatSpec(format));
    return specs;
}

bool precedesInCatalogue(const FormatSpec &a, const FormatSpec &b)
{
    const qint32 pixelsA = pixelCount(a);
    const qint32 pixelsB = pixelCount(b);
    if (pixelsA != pixelsB)
        return pixelsA > pixelsB;
    // Formats equal in both figures give false either way round, as std::sort requires; their
    // order among themselves is then unspecified.
    return a.maxFrameRate > b.maxFrameRate;
}

QList<QCameraFormat> catalogueOrder(QList<QCameraFormat> formats)
{
    std::sort(formats.begin(), formats.end(), [](const QCameraFormat &a, const QCameraFormat &b) {
        return precedesInCatalogue(formatSpec(a), formatSpec(b));
    });
    return formats;
}

QString formatItemText(const FormatSpec &format)
{
    return QStringLiteral("%1 × %2   %3 fps")
        .arg(format.width)
        .arg(format.height)
        .arg(QString::number(format.maxFrameRate, 'f', 0));
}

QString pixelFormatName(QVideoFrameFormat::PixelFormat format)
{
    using F = QVideoFrameFormat;
    switch (format) {
    case F::Format_Jpeg:
        return QStringLiteral("MJPEG");
    case F::Format_YUYV:
        return QStringLiteral("YUYV");
    case F::Format_UYVY:
        return QStringLiteral("UYVY");
    case F::Format_NV12:
        return QStringLiteral("NV12");
    case F::Format_NV21:
        return QStringLiteral("NV21");
    case F::Format_YUV420P:
        return QStringLiteral("YU12");
    case F::Format_Y8:
        return QStringLiteral("GREY");
    default:
        return QVideoFrameFormat::pixelFormatToString(format);
    }
}

QStringList formatItemTexts(const QList<FormatSpec> &formats)
{
    QStringList texts;
    texts.reserve(formats.size());
    for (const FormatSpec &format : formats)
        texts.append(formatItemText(format));
    // Counting goes by this unchanged copy. In texts, the first of two equal entries would already
    // carry its suffix, so the second would count as unique and get none.
    const QStringList plain = texts;
    for (int i = 0; i < texts.size(); ++i) {
        if (plain.count(plain.at(i)) > 1)
            texts[i] += QStringLiteral("   ") + pixelFormatName(formats.at(i).pixelFormat);
    }
    return texts;
}

QString formatSettingText(const FormatSpec &format)
{
    // Six significant digits keep 29.97 apart from 30, which formatItemText() shows alike.
    // Changing this wording, or a name in pixelFormatName(), stops texts remembered earlier from
    // matching.
    return QStringLiteral("%1x%2 %3 %4")
        .arg(format.width)
        .arg(format.height)
        .arg(pixelFormatName(format.pixelFormat), QString::number(format.maxFrameRate, 'g', 6));
}

int formatIndexForSetting(const QList<FormatSpec> &formats, const QString &text)
{
    if (text.isEmpty())
        return -1;
    for (int i = 0; i < formats.size(); ++i) {
        if (formatSettingText(formats.at(i)) == text)
            return i;
    }
    return -1;
}

qint32 compatibilityScore(const FormatSpec &format)
{
    const qint32 distance = wrapped(qint64(pixelCount(format)) - kFullHdPixels);
    const qint32 magnitude = distance < 0 ? wrapped(-qint64(distance)) : distance;
    // The penalty outweighs the distance of ordinary sizes: 640 × 480 at 30 fps scores 2073600 -
    // 307200 = 1766400 and so beats 1920 × 1080 at 60 fps, which scores 100000000.
    const qint32 penalty
        = format.maxFrameRate > kMaxCompatibleFrameRate ? kHighFrameRatePenalty : 0;
    return wrapped(qint64(magnitude) + penalty);
}

int compatibleFormatIndex(const QList<FormatSpec> &formats)
{
    int best = -1;
    qint32 bestScore = 0;
    for (int i = 0; i < formats.size(); ++i) {
        const qint32 score = compatibilityScore(formats.at(i));
        // The first entry is taken whatever its score, since bestScore means nothing until then;
        // the strict comparison keeps the earliest on a tie.
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

QCameraFormat compatibleFormat(const QList<QCameraFormat> &formats)
{
    const int index = compatibleFormatIndex(formatSpecs(formats));
    return index < 0 ? QCameraFormat() : formats.at(index);
}
