// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/previewvideoitem.h"

#include "preview/frameconversion.h"

#include <QPaintDevice>
#include <QPainter>
#include <QVideoSink>

#include <cmath>

namespace {

// Where QVideoFrame::paint puts a frame inside the item's rectangle.
QRectF pictureRect(const QRectF &itemRect, const QSize &frameSize)
{
    QSizeF size = frameSize;
    size.scale(itemRect.size(), Qt::KeepAspectRatio);
    QRectF rect(0, 0, std::floor(size.width()), std::floor(size.height()));
    rect.moveCenter(itemRect.center());
    return rect;
}

bool carriesItsOwnTurn(const QVideoFrame &frame)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    return frame.rotation() != QtVideo::Rotation::None || frame.mirrored();
#else
    return frame.rotationAngle() != QVideoFrame::Rotation0 || frame.mirrored();
#endif
}

} // namespace

void PreviewVideoItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                             QWidget *widget)
{
    const QVideoFrame frame = videoSink()->videoFrame();
    bool uvSwapped = false;
    if (!frame.isValid() || aspectRatioMode() != Qt::KeepAspectRatio
        || !yuvLayoutOf(frame.pixelFormat(), &uvSwapped) || carriesItsOwnTurn(frame)) {
        QGraphicsVideoItem::paint(painter, option, widget);
        return;
    }

    const QRectF target = pictureRect(QRectF(offset(), size()), frame.size());
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QTransform world = painter->worldTransform();
    // Without a turn or mirror the picture lands on whole device pixels and is copied as is.
    const bool upright = world.type() <= QTransform::TxScale && world.m11() > 0 && world.m22() > 0;
    const QRect onDevice = upright ? world.mapRect(target).toAlignedRect() : QRect();
    const QSize pictureSize = upright
        ? devicePictureSize(onDevice.size() * ratio, QTransform(), frame.size())
        : devicePictureSize(target.size(), world * QTransform::fromScale(ratio, ratio),
                            frame.size());

    if (!convert(frame, pictureSize)) {
        QGraphicsVideoItem::paint(painter, option, widget);
        return;
    }
    if (upright) {
        painter->save();
        painter->resetTransform();
        painter->drawImage(QRectF(onDevice), m_picture);
        painter->restore();
    } else {
        painter->drawImage(target, m_picture);
    }
}

bool PreviewVideoItem::convert(QVideoFrame frame, const QSize &pictureSize)
{
    // Repaints of the same frame (an overlapping widget, a resize) reuse the picture.
    if (frame == m_convertedFrame && m_picture.size() == pictureSize)
        return true;
    bool uvSwapped = false;
    const std::optional<YuvLayout> layout = yuvLayoutOf(frame.pixelFormat(), &uvSwapped);
    if (!layout || !frame.map(QVideoFrame::ReadOnly))
        return false;

    YuvFrameView view;
    view.layout = *layout;
    view.size = frame.size();
    for (int plane = 0; plane < frame.planeCount() && plane < 3; ++plane) {
        view.planes[plane] = frame.bits(plane);
        view.strides[plane] = frame.bytesPerLine(plane);
    }
    if (uvSwapped) {
        std::swap(view.planes[1], view.planes[2]);
        std::swap(view.strides[1], view.strides[2]);
    }
    const QVideoFrameFormat format = frame.surfaceFormat();
    view.coefficients = yuvCoefficientsFor(format.colorSpace(), format.colorRange());

    if (m_picture.size() != pictureSize)
        m_picture = QImage(pictureSize, QImage::Format_RGB32);
    convertYuvToRgb32(view, &m_picture);
    frame.unmap();
    m_convertedFrame = frame;
    return true;
}
