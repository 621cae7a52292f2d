// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QVideoFrame>

// A picture whose four quadrants differ, so every mirror, flip and turn is visible in its pixels.
QImage quadrantImage(int width, int height);

// The colour of each quadrant of quadrantImage().
inline const QColor kTopLeft {220, 30, 30};
inline const QColor kTopRight {30, 200, 40};
inline const QColor kBottomLeft {30, 60, 220};
inline const QColor kBottomRight {240, 240, 240};

// A CPU-side BGRA frame holding the image.
QVideoFrame videoFrameFromImage(const QImage &image);

// The image as a camera's MJPEG frame (Format_Jpeg), as Qt 6.8's FFmpeg backend hands it on.
QVideoFrame jpegFrameFromImage(const QImage &image);

struct Yuv
{
    int y, u, v;
};

// BT.601 video range, the way a camera encodes.
Yuv cameraYuv(QRgb rgb);

// The image as a camera frame of `format` (one of the YUV layouts), BT.601 video range; chroma
// comes from the top-left pixel of each block.
QVideoFrame yuvFrameFromImage(const QImage &image, QVideoFrameFormat::PixelFormat format);

// Which quadrant colour the pixel at the centre of each quadrant of the image has, as
// "TL TR / BL BR" in terms of the source quadrants (e.g. "TR TL / BR BL" for a mirror).
QString quadrantLayout(const QImage &image);

// How a picture's brightness spreads: a camera's picture has many levels, none of them covering
// much of it, and noise between neighbours; a test pattern has a few flat areas.
struct LumaSpread
{
    int levels = 0; // distinct grey levels
    double largestShare = 0; // of the pixels, the share of the commonest level
    double neighbourDifference = 0; // mean |difference| to the pixel on the right
};
LumaSpread lumaSpread(const QImage &image);
// Empty if the picture spreads as a camera's does; otherwise its figures, for the failure.
QString whyNotCameraLike(const QImage &image);

// Mean |difference| of grey levels between two pictures of one size; -1 if the sizes differ.
double meanLumaDifference(const QImage &a, const QImage &b);

// Whether every pixel is near white, as in a virtual camera's flash (limited-range white is 235).
bool isWhiteFlash(const QImage &image);
