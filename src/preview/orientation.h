// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>
#include <QTransform>

// Any angle in degrees to 0..359 (−90 gives 270, 450 gives 90).
int normalizedAngle(int degrees);

// The preview turns the picture about its centre: mirror/flip first, then the clockwise turn.
QTransform previewTransform(QPointF centre, bool mirrored, bool flippedVertically, int rotation);

// The still image turns first and mirrors/flips afterwards. At 90° and 270° with exactly one of
// mirror and flip on, it is therefore the previewed picture turned by 180°.
QTransform stillImageTransform(bool mirrored, bool flippedVertically, int rotation);

// How the user turned the picture, as the still image applies it.
struct StillOrientation
{
    bool mirrored = false;
    bool flippedVertically = false;
    int rotation = 0;
};

QImage orientedStillImage(const QImage &image, const StillOrientation &orientation);
// The size orientedStillImage() gives an image of this size: a quarter turn swaps the sides.
QSize orientedStillSize(const QSize &size, int rotation);
