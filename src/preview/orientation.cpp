// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/orientation.h"

// Turns the mirror, flip and rotation settings into Qt transforms for the live view and for still
// images. QTransform applies the call made last to a point first, so the calls in both transform
// builders read backwards. The still's size can be had without turning an image, as long as the
// size and the image treat quarter turns alike.
int normalizedAngle(int degrees)
{
    return ((degrees % 360) + 360) % 360;
}

QTransform previewTransform(QPointF centre, bool mirrored, bool flippedVertically, int rotation)
{
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.rotate(rotation);
    transform.scale(mirrored ? -1 : 1, flippedVertically ? -1 : 1);
    transform.translate(-centre.x(), -centre.y());
    return transform;
}

QTransform stillImageTransform(bool mirrored, bool flippedVertically, int rotation)
{
    QTransform transform;
    transform.scale(mirrored ? -1 : 1, flippedVertically ? -1 : 1);
    transform.rotate(rotation);
    return transform;
}

QSize orientedStillSize(const QSize &size, int rotation)
{
    // Reduced first so that -90 counts as 270: 1920x1080 then becomes 1080x1920.
    const int angle = normalizedAngle(rotation);
    return angle == 90 || angle == 270 ? size.transposed() : size;
}

QImage orientedStillImage(const QImage &image, const StillOrientation &orientation)
{
    if (image.isNull())
        return {};
    return image.transformed(stillImageTransform(orientation.mirrored,
                                                 orientation.flippedVertically,
                                                 orientation.rotation),
                             Qt::SmoothTransformation);
}
