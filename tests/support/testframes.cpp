// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testframes.h"

#include "preview/frameconversion.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QVideoFrameFormat>

#include <cstring>

// Makes test pictures, packs them into the kinds of video frame a camera delivers, and measures
// pictures that come back. quadrantImage() paints four colours, the frame makers carry a picture
// as BGRA, JPEG or YUV, and quadrantLayout() turns the colours found again into a text a test can
// compare. The YUV maker takes its numbers from cameraYuv(), and the brightness measures work on
// an 8-bit grey copy from greyOf(). The functions share no state, so they can be called in any
// order.
QImage quadrantImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    // The right and bottom parts take the remainder, so an odd size leaves no gap of uninitialised
    // pixels: a width of 5 is painted as 2 and 3.
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    painter.fillRect(0, 0, halfWidth, halfHeight, kTopLeft);
    painter.fillRect(halfWidth, 0, width - halfWidth, halfHeight, kTopRight);
    painter.fillRect(0, halfHeight, halfWidth, height - halfHeight, kBottomLeft);
    painter.fillRect(halfWidth, halfHeight, width - halfWidth, height - halfHeight, kBottomRight);
    return image;
}

QVideoFrame videoFrameFromImage(const QImage &image)
{
    // On a little-endian machine ARGB32 lies in memory as B, G, R, A, the byte order of the
    // frame's format, so whole rows can be copied.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(source.size(), QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    // Row by row, because the frame's bytesPerLine may include padding that the image's rows do
    // not have.
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), source.constScanLine(y),
                    size_t(source.width()) * 4);
    frame.unmap();
    return frame;
}

QVideoFrame jpegFrameFromImage(const QImage &image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    if (!writer.write(image))
        return {};
    // Qt sizes a JPEG frame's buffer as for four bytes a pixel, far more than the file needs.
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_Jpeg));
    // The compressed bytes have to fit the mapped plane. An invalid frame tells the caller of a
    // failure, here as after a failed encoding.
    if (!frame.map(QVideoFrame::WriteOnly) || frame.mappedBytes(0) < jpeg.size())
        return {};
    std::memcpy(frame.bits(0), jpeg.constData(), size_t(jpeg.size()));
    frame.unmap();
    return frame;
}

// Luma starts at 16 and grey has both chroma values at 128. Pure red (255, 0, 0) gives y 82, u 90,
// v 240; the grey (240, 240, 240) gives 222, 128, 128.
Yuv cameraYuv(QRgb rgb)
{
    const double r = qRed(rgb), g = qGreen(rgb), b = qBlue(rgb);
    return {qRound(16 + 0.257 * r + 0.504 * g + 0.098 * b),
            qRound(128 - 0.148 * r - 0.291 * g + 0.439 * b),
            qRound(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

QVideoFrame yuvFrameFromImage(const QImage &image, QVideoFrameFormat::PixelFormat format)
{
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    QVideoFrame frame(QVideoFrameFormat(source.size(), format));
    frame.map(QVideoFrame::WriteOnly);
    bool uvSwapped = false;
    // The format must be one yuvLayoutOf() has a layout for, as the result is dereferenced at
    // once.
    const YuvLayout layout = *yuvLayoutOf(format, &uvSwapped);
    const int uPlane = uvSwapped ? 2 : 1;
    const int vPlane = uvSwapped ? 1 : 2;
    // The remaining layouts, Planar420, Nv12 and Nv21, have one chroma row for two rows of luma.
    const bool halfHeight
        = layout != YuvLayout::Planar422 && layout != YuvLayout::Yuyv && layout != YuvLayout::Uyvy;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const Yuv p = cameraYuv(source.pixel(x, y));
            // Pixel (5, 3) takes its chroma from (4, 2) at half height and from (4, 3) otherwise.
            // Each pixel of a block thus writes the same chroma, and the order of writing does not
            // matter.
            const Yuv c = cameraYuv(source.pixel(x & ~1, halfHeight ? y & ~1 : y));
            uchar *row0 = frame.bits(0) + y * frame.bytesPerLine(0);
            const int cy = halfHeight ? y / 2 : y;
            switch (layout) {
            // Two pixels share four bytes: x = 4 writes Y at 8 and U at 9, x = 5 writes Y at 10
            // and V at 11. Uyvy swaps the two bytes within each pair.
            case YuvLayout::Yuyv:
                row0[2 * x] = p.y;
                row0[2 * x + 1] = x % 2 ? c.v : c.u;
                break;
            case YuvLayout::Uyvy:
                row0[2 * x + 1] = p.y;
                row0[2 * x] = x % 2 ? c.v : c.u;
                break;
            case YuvLayout::Planar420:
            case YuvLayout::Planar422:
                row0[x] = p.y;
                frame.bits(uPlane)[cy * frame.bytesPerLine(uPlane) + x / 2] = c.u;
                frame.bits(vPlane)[cy * frame.bytesPerLine(vPlane) + x / 2] = c.v;
                break;
            case YuvLayout::Nv12:
            case YuvLayout::Nv21: {
                row0[x] = p.y;
                // U and V alternate in one plane, so the pair for x = 4 and x = 5 starts at byte 4
                // of the chroma row.
                uchar *chroma = frame.bits(1) + cy * frame.bytesPerLine(1) + (x & ~1);
                const bool uFirst = layout == YuvLayout::Nv12;
                chroma[uFirst ? 0 : 1] = c.u;
                chroma[uFirst ? 1 : 0] = c.v;
                break;
            }
            }
        }
    }
    frame.unmap();
    return frame;
}

namespace {

// Each channel may be off by up to 39, which leaves room for lossy coding. Any two known colours
// are at least 180 apart in some channel, so no more than one can match.
QString nameOf(QColor colour)
{
    const struct
    {
        QColor colour;
        const char *name;
    } known[] = {{kTopLeft, "TL"}, {kTopRight, "TR"}, {kBottomLeft, "BL"}, {kBottomRight, "BR"}};
    for (const auto &entry : known) {
        if (qAbs(entry.colour.red() - colour.red()) < 40
            && qAbs(entry.colour.green() - colour.green()) < 40
            && qAbs(entry.colour.blue() - colour.blue()) < 40)
            return entry.name;
    }
    return QStringLiteral("??");
}

} // namespace

// Samples the quadrant centres, far from edges that scaling or chroma sharing may blur: (160,
// 120), (480, 120), (160, 360) and (480, 360) in a 640x480 picture.
QString quadrantLayout(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    return QStringLiteral("%1 %2 / %3 %4")
        .arg(nameOf(image.pixelColor(w / 4, h / 4)), nameOf(image.pixelColor(3 * w / 4, h / 4)),
             nameOf(image.pixelColor(w / 4, 3 * h / 4)),
             nameOf(image.pixelColor(3 * w / 4, 3 * h / 4)));
}

namespace {

// Grey levels, row by row.
QImage greyOf(const QImage &image)
{
    return image.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

// One pass fills a histogram and sums the steps between neighbours. A 2x1 picture with greys 10
// and 30 gives 2 levels, a largest share of 0.5 and a neighbour difference of 20.
LumaSpread lumaSpread(const QImage &image)
{
    const QImage grey = greyOf(image);
    LumaSpread spread;
    // A single column has no neighbours and would divide by zero below. The zeros returned fail
    // whyNotCameraLike(), as they should for a null picture.
    if (grey.isNull() || grey.width() < 2)
        return spread;
    QList<qint64> counts(256, 0);
    double differences = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x) {
            ++counts[row[x]];
            if (x > 0)
                differences += qAbs(int(row[x]) - int(row[x - 1]));
        }
    }
    qint64 largest = 0;
    for (qint64 count : counts) {
        spread.levels += count > 0 ? 1 : 0;
        largest = qMax(largest, count);
    }
    const double pixels = double(grey.width()) * grey.height();
    spread.largestShare = largest / pixels;
    // A row of n pixels has n - 1 neighbouring pairs.
    spread.neighbourDifference = differences / (double(grey.width() - 1) * grey.height());
    return spread;
}

QString whyNotCameraLike(const QImage &image)
{
    const LumaSpread spread = lumaSpread(image);
    if (spread.levels >= 128 && spread.largestShare < 0.05 && spread.neighbourDifference > 1.0)
        return {};
    return QStringLiteral("levels %1, largest share %2, neighbours %3")
        .arg(spread.levels)
        .arg(spread.largestShare)
        .arg(spread.neighbourDifference);
}

// A null picture gives -1 too, so a check for a difference above some limit fails instead of
// passing on nothing.
double meanLumaDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return -1;
    const QImage first = greyOf(a);
    const QImage second = greyOf(b);
    double sum = 0;
    for (int y = 0; y < first.height(); ++y) {
        const uchar *p = first.constScanLine(y);
        const uchar *q = second.constScanLine(y);
        for (int x = 0; x < first.width(); ++x)
            sum += qAbs(int(p[x]) - int(q[x]));
    }
    return sum / (double(first.width()) * first.height());
}

// One pixel below 220 settles it. A null picture is no flash, so a frame that could not be decoded
// is not taken for a white one.
bool isWhiteFlash(const QImage &image)
{
    if (image.isNull())
        return false;
    const QImage grey = greyOf(image);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (row[x] < 220)
                return false;
    }
    return true;
}
