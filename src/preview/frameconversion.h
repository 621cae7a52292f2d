// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QTransform>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <optional>

// Where the Y, U and V samples of a camera frame sit in its planes.
enum class YuvLayout {
    Yuyv, // one plane, Y0 U Y1 V
    Uyvy, // one plane, U Y0 V Y1
    Planar420, // Y, U, V planes; chroma halved both ways
    Planar422, // Y, U, V planes; chroma halved horizontally
    Nv12, // Y plane, then interleaved U V at half size both ways
    Nv21 // as Nv12 with V first
};

// The YUV to RGB conversion of one colour space and range, in 1/4096 units.
struct YuvCoefficients
{
    int yOffset = 16;
    int yScale = 4768; // 1.164
    int redFromV = 6537; // 1.596
    int greenFromU = -1605; // -0.392
    int greenFromV = -3330; // -0.813
    int blueFromU = 8263; // 2.017
};

// A mapped YUV frame. For Planar420 and Planar422, planes 1 and 2 are U and V in that order.
struct YuvFrameView
{
    YuvLayout layout = YuvLayout::Yuyv;
    QSize size;
    const uchar *planes[3] = {nullptr, nullptr, nullptr};
    int strides[3] = {0, 0, 0};
    YuvCoefficients coefficients;
};

// The layout of a pixel format, or nothing for formats shown another way (RGB, JPEG, 10 bit).
// `uvSwapped` is set for formats that store V before U in separate planes (YV12).
std::optional<YuvLayout> yuvLayoutOf(QVideoFrameFormat::PixelFormat format, bool *uvSwapped);

// BT.601 unless the frame says BT.709; video range unless it says full range.
YuvCoefficients yuvCoefficientsFor(QVideoFrameFormat::ColorSpace space,
                                   QVideoFrameFormat::ColorRange range);

// The planes of a mapped frame in a layout of ours; nothing for other pixel formats.
std::optional<YuvFrameView> yuvFrameViewOf(const QVideoFrame &mappedFrame);

// Frames that carry a turn or mirror of their own are left to Qt, which knows how to apply it.
bool carriesItsOwnTurn(const QVideoFrame &frame);

// Pixel formats that are a QImage format as they are (RGB32, BGRA and the like).
bool isPackedRgb(QVideoFrameFormat::PixelFormat format);

// A mapped packed RGB frame at `size` (nearest samples, Format_ARGB32_Premultiplied), a copy
// that outlives the mapping; null for other frames.
QImage packedRgbPicture(const QVideoFrame &mappedFrame, const QSize &size);

// The frame as an RGB picture at its full size: converted by us where we know the layout, by
// QVideoFrame::toImage() otherwise. Null when neither can read it.
QImage fullSizeImage(QVideoFrame frame);

// The JPEG frame at `size` (Format_RGB32), decoded at a reduced scale where the size allows;
// null if the frame is not a readable JPEG.
QImage decodeJpegFrame(QVideoFrame frame, const QSize &size);

// Converts the frame into `target` (Format_RGB32, any size), picking the nearest source sample
// for every target pixel, so a downscaled preview costs its own size and not the camera's.
void convertYuvToRgb32(const YuvFrameView &source, QImage *target);

// The pixel size a picture drawn into `rect` (item units) covers on the device, never larger
// than the frame itself: beyond that the painter's scaling adds nothing a conversion could.
QSize devicePictureSize(const QSizeF &rect, const QTransform &deviceTransform, const QSize &frame);
