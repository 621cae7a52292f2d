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

// Which quadrant colour the pixel at the centre of each quadrant of the image has, as
// "TL TR / BL BR" in terms of the source quadrants (e.g. "TR TL / BR BL" for a mirror).
QString quadrantLayout(const QImage &image);
