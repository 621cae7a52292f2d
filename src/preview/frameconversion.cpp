// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/frameconversion.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Turns camera frames into QImage pictures on the CPU, at a reduced size or at full size. For YUV,
// yuvFrameViewOf() describes a mapped frame by layout, plane pointers and coefficients, and
// convertYuvToRgb32() samples that view into a target of any size. Packed RGB is copied and JPEG
// goes through QImageReader, while fullSizeImage() falls back on Qt's toImage() for what it does
// not convert here. A view holds bare pointers into the frame, so the frame has to stay mapped
// until the conversion is done.
std::optional<YuvLayout> yuvLayoutOf(QVideoFrameFormat::PixelFormat format, bool *uvSwapped)
{
    *uvSwapped = false;
    switch (format) {
    case QVideoFrameFormat::Format_YUYV:
        return YuvLayout::Yuyv;
    case QVideoFrameFormat::Format_UYVY:
        return YuvLayout::Uyvy;
    case QVideoFrameFormat::Format_YUV420P:
        return YuvLayout::Planar420;
    case QVideoFrameFormat::Format_YV12:
        *uvSwapped = true;
        return YuvLayout::Planar420;
    case QVideoFrameFormat::Format_YUV422P:
        return YuvLayout::Planar422;
    case QVideoFrameFormat::Format_NV12:
        return YuvLayout::Nv12;
    case QVideoFrameFormat::Format_NV21:
        return YuvLayout::Nv21;
    default:
        return std::nullopt;
    }
}

YuvCoefficients yuvCoefficientsFor(QVideoFrameFormat::ColorSpace space,
                                   QVideoFrameFormat::ColorRange range)
{
    const bool bt709 = space == QVideoFrameFormat::ColorSpace_BT709;
    // Full range luma already spans 0 to 255, hence no offset and a scale of 4096/4096. Video
    // range starts at 16 and is stretched by 4768/4096, which takes 235 to 255.
    if (range == QVideoFrameFormat::ColorRange_Full) {
        if (bt709)
            return {0, 4096, 6450, -767, -1917, 7601};
        return {0, 4096, 5743, -1410, -2925, 7258};
    }
    if (bt709)
        return {16, 4768, 7344, -873, -2183, 8652};
    return {};
}

namespace {

inline uint clampToByte(int value)
{
    // Saturated YUV can land outside 0 to 255; unclamped, the extra bits would spill into the
    // neighbouring channel when the pixel is packed.
    return static_cast<uint>(std::clamp(value, 0, 255));
}

} // namespace

void convertYuvToRgb32(const YuvFrameView &source, QImage *target)
{
    const int width = target->width();
    const int height = target->height();
    // The target is left untouched here, so its pixels stay whatever the caller put there.
    if (width <= 0 || height <= 0 || source.size.isEmpty())
        return;

    const bool packed = source.layout == YuvLayout::Yuyv || source.layout == YuvLayout::Uyvy;
    const bool chromaHalfHeight = source.layout == YuvLayout::Planar420
        || source.layout == YuvLayout::Nv12 || source.layout == YuvLayout::Nv21;

    // Byte offsets of each target column's samples inside a source row, worked out once.
    std::vector<int> yColumn(width), uColumn(width), vColumn(width);
    for (int x = 0; x < width; ++x) {
        // The centre of the target pixel picks the sample: from 1920 to 640 columns, x = 0 gives 1
        // and x = 639 gives 1918. The half also keeps the result below the source width.
        const int sx = static_cast<int>((x + 0.5) * source.size.width() / width);
        // Two neighbouring columns share one U and one V. For sx = 5 the pair is 2, so Yuyv reads
        // Y at byte 10, U at 9 and V at 11.
        const int pair = sx / 2;
        switch (source.layout) {
        case YuvLayout::Yuyv:
            yColumn[x] = 2 * sx;
            uColumn[x] = 4 * pair + 1;
            vColumn[x] = 4 * pair + 3;
            break;
        case YuvLayout::Uyvy:
            yColumn[x] = 2 * sx + 1;
            uColumn[x] = 4 * pair;
            vColumn[x] = 4 * pair + 2;
            break;
        case YuvLayout::Planar420:
        case YuvLayout::Planar422:
            yColumn[x] = sx;
            uColumn[x] = pair;
            vColumn[x] = pair;
            break;
        case YuvLayout::Nv12:
            yColumn[x] = sx;
            uColumn[x] = 2 * pair;
            vColumn[x] = 2 * pair + 1;
            break;
        case YuvLayout::Nv21:
            yColumn[x] = sx;
            uColumn[x] = 2 * pair + 1;
            vColumn[x] = 2 * pair;
            break;
        }
    }

    // Semi-planar formats keep U and V together in plane 1.
    const int vPlane
        = source.layout == YuvLayout::Planar420 || source.layout == YuvLayout::Planar422 ? 2 : 1;
    const YuvCoefficients &k = source.coefficients;
    for (int y = 0; y < height; ++y) {
        const int sy = static_cast<int>((y + 0.5) * source.size.height() / height);
        // With chroma halved vertically, luma rows 6 and 7 both read chroma row 3.
        const int chromaRow = chromaHalfHeight ? sy / 2 : sy;
        // Rows are found by stride, not by width, because a plane may pad its rows.
        const uchar *yRow = source.planes[0] + sy * source.strides[0];
        const uchar *uRow = packed ? yRow : source.planes[1] + chromaRow * source.strides[1];
        const uchar *vRow
            = packed ? yRow : source.planes[vPlane] + chromaRow * source.strides[vPlane];
        auto *out = reinterpret_cast<QRgb *>(target->scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Adding 2048, half of 4096, makes the later shift by 12 round to nearest. The sum is
            // shared by all three channels, so a grey pixel (U and V at 128) gets equal red, green
            // and blue.
            const int luma = (yRow[yColumn[x]] - k.yOffset) * k.yScale + 2048;
            const int u = uRow[uColumn[x]] - 128;
            const int v = vRow[vColumn[x]] - 128;
            const uint red = clampToByte((luma + k.redFromV * v) >> 12);
            const uint green = clampToByte((luma + k.greenFromU * u + k.greenFromV * v) >> 12);
            const uint blue = clampToByte((luma + k.blueFromU * u) >> 12);
            // The top byte is set to 0xff because Format_RGB32 expects it so.
            out[x] = 0xff000000u | (red << 16) | (green << 8) | blue;
        }
    }
}

std::optional<YuvFrameView> yuvFrameViewOf(const QVideoFrame &mappedFrame)
{
    bool uvSwapped = false;
    const std::optional<YuvLayout> layout = yuvLayoutOf(mappedFrame.pixelFormat(), &uvSwapped);
    if (!layout || !mappedFrame.isMapped())
        return std::nullopt;
    YuvFrameView view;
    view.layout = *layout;
    view.size = mappedFrame.size();
    // The bound of 3 is the size of the arrays in YuvFrameView; planes the frame lacks keep a null
    // pointer and a zero stride.
    for (int plane = 0; plane < mappedFrame.planeCount() && plane < 3; ++plane) {
        view.planes[plane] = mappedFrame.bits(plane);
        view.strides[plane] = mappedFrame.bytesPerLine(plane);
    }
    // YV12 stores V in plane 1. Swapping pointers and strides together restores the U, V order
    // that the Planar420 branch of convertYuvToRgb32() reads.
    if (uvSwapped) {
        std::swap(view.planes[1], view.planes[2]);
        std::swap(view.strides[1], view.strides[2]);
    }
    const QVideoFrameFormat format = mappedFrame.surfaceFormat();
    view.coefficients = yuvCoefficientsFor(format.colorSpace(), format.colorRange());
    return view;
}

bool carriesItsOwnTurn(const QVideoFrame &frame)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    return frame.rotation() != QtVideo::Rotation::None || frame.mirrored();
#else
    return frame.rotationAngle() != QVideoFrame::Rotation0 || frame.mirrored();
#endif
}

bool isPackedRgb(QVideoFrameFormat::PixelFormat format)
{
    return QVideoFrameFormat::imageFormatFromPixelFormat(format) != QImage::Format_Invalid;
}

QImage packedRgbPicture(const QVideoFrame &mappedFrame, const QSize &size)
{
    const QImage::Format format
        = QVideoFrameFormat::imageFormatFromPixelFormat(mappedFrame.pixelFormat());
    if (format == QImage::Format_Invalid || !mappedFrame.isMapped() || size.isEmpty())
        return {};
    // This QImage only wraps the mapped bytes, with the frame's own stride, so it must not leave
    // the function.
    const QImage mapped(mappedFrame.bits(0), mappedFrame.width(), mappedFrame.height(),
                        mappedFrame.bytesPerLine(0), format);
    // Deep copies: the mapped bytes go with unmap().
    const QImage sized = mapped.size() == size
        ? mapped.copy()
        : mapped.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return sized.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage fullSizeImage(QVideoFrame frame)
{
    bool uvSwapped = false;
    if (carriesItsOwnTurn(frame))
        return frame.toImage();
    // Packed RGB is copied as it is: QVideoFrame::toImage() would send it through a shader
    // pass on the GPU, which fails wherever the platform's shader compiler does (Wine's).
    if (isPackedRgb(frame.pixelFormat()) && frame.map(QVideoFrame::ReadOnly)) {
        const QImage image = packedRgbPicture(frame, frame.size());
        frame.unmap();
        return image;
    }
    // The layout is checked before mapping, so formats without one go to toImage() unmapped. The
    // swap flag is only there to satisfy the signature; yuvFrameViewOf() works it out again.
    if (!yuvLayoutOf(frame.pixelFormat(), &uvSwapped))
        return frame.toImage();
    if (!frame.map(QVideoFrame::ReadOnly))
        return frame.toImage();
    QImage image;
    if (const std::optional<YuvFrameView> view = yuvFrameViewOf(frame)) {
        image = QImage(frame.size(), QImage::Format_RGB32);
        convertYuvToRgb32(*view, &image);
    }
    frame.unmap();
    return image;
}

QImage decodeJpegFrame(QVideoFrame frame, const QSize &size)
{
    // Mapping comes last in the condition, so this early return never leaves a mapped frame
    // behind.
    if (frame.pixelFormat() != QVideoFrameFormat::Format_Jpeg || size.isEmpty()
        || !frame.map(QVideoFrame::ReadOnly))
        return {};
    // fromRawData() does not copy, so the reader has to finish before unmap() takes the bytes
    // away.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(frame.bits(0)),
                                               frame.mappedBytes(0));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The JPEG reader decodes at a half, a quarter or an eighth of the size where that is
    // enough, which saves about a third at 4K.
    if (size != frame.size())
        reader.setScaledSize(size);
    QImage picture = reader.read();
    frame.unmap();
    if (picture.isNull())
        return {};
    return picture.convertToFormat(QImage::Format_RGB32);
}

QSize devicePictureSize(const QSizeF &rect, const QTransform &deviceTransform, const QSize &frame)
{
    // The lengths of the item's unit vectors on the device hold for any turn or mirror.
    const qreal xScale = std::hypot(deviceTransform.m11(), deviceTransform.m12());
    const qreal yScale = std::hypot(deviceTransform.m21(), deviceTransform.m22());
    // Rounded up so that a partly covered pixel counts, then held between 1 and the frame's side:
    // 640 units at scale 1.5 need 960 pixels, but a 800 pixel wide frame caps that at 800. The
    // inner max keeps the clamp's bounds in order for an empty frame.
    const int width = std::clamp(static_cast<int>(std::ceil(rect.width() * xScale)), 1,
                                 std::max(1, frame.width()));
    const int height = std::clamp(static_cast<int>(std::ceil(rect.height() * yScale)), 1,
                                  std::max(1, frame.height()));
    return {width, height};
}
