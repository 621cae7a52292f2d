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
    // A 1280 by 720 frame in a 1000 by 1000 item scales to 1000 by 562.5, is floored to 562 rows
    // and then centred.
    size.scale(itemRect.size(), Qt::KeepAspectRatio);
    QRectF rect(0, 0, std::floor(size.width()), std::floor(size.height()));
    rect.moveCenter(itemRect.center());
    return rect;
}

} // namespace

PreviewVideoItem::PreviewVideoItem(QGraphicsItem *parent)
    : QGraphicsVideoItem(parent)
{
    // Decoding finishes after paint() has returned, so a new paint has to be requested to show the
    // result.
    connect(&m_jpegDecoder, &JpegPreviewDecoder::pictureReady, this, [this] { update(); });
}

void PreviewVideoItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option,
                             QWidget *widget)
{
    const QVideoFrame frame = videoSink()->videoFrame();
    const bool jpeg = frame.pixelFormat() == QVideoFrameFormat::Format_Jpeg;
    if (!frame.isValid()) {
        // With no frame on the sink, the old decoder picture and copy are dropped, or the next
        // JPEG stream would begin with them.
        m_jpegDecoder.clear();
        m_decodedCopy = QVideoFrame();
    }
    bool uvSwapped = false;
    if (!frame.isValid() || aspectRatioMode() != Qt::KeepAspectRatio
        || !(jpeg || yuvLayoutOf(frame.pixelFormat(), &uvSwapped)
             || isPackedRgb(frame.pixelFormat()))
        || carriesItsOwnTurn(frame)) {
        QGraphicsVideoItem::paint(painter, option, widget);
        return;
    }

    const QRectF target = pictureRect(QRectF(offset(), size()), frame.size());
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QTransform world = painter->worldTransform();
    // Without a turn or mirror the picture lands on whole device pixels and is copied as is.
    const bool upright = world.type() <= QTransform::TxScale && world.m11() > 0 && world.m22() > 0;
    const QRect onDevice = upright ? world.mapRect(target).toAlignedRect() : QRect();
    // The world transform is already applied to onDevice, so only the pixel ratio remains: 640 by
    // 360 at ratio 2 asks for 1280 by 720, limited to the frame's size. A turned picture takes its
    // scale from the combined transform instead.
    const QSize pictureSize = upright
        ? devicePictureSize(onDevice.size() * ratio, QTransform(), frame.size())
        : devicePictureSize(target.size(), world * QTransform::fromScale(ratio, ratio),
                            frame.size());

    const QImage *picture = nullptr;
    if (jpeg) {
        picture = jpegPicture(frame, pictureSize);
        // Until the first decode comes the picture stays empty.
        if (!picture)
            return;
    } else if (convert(frame, pictureSize)) {
        picture = &m_picture;
    } else {
        QGraphicsVideoItem::paint(painter, option, widget);
        return;
    }
    if (upright) {
        painter->save();
        // onDevice is in device coordinates, so the painter's transform must be off while drawing
        // or it would be applied twice.
        painter->resetTransform();
        painter->drawImage(QRectF(onDevice), *picture);
        painter->restore();
    } else {
        painter->drawImage(target, *picture);
    }
}

void PreviewVideoItem::setDecodedCopy(const QVideoFrame &copy)
{
    if (copy.isValid()) {
        m_decodedCopy = copy;
        m_copiesEnded = false;
    } else if (m_decodedCopy.isValid()) {
        // The decoder's picture is from before the copies; the last copy stays until a new one.
        m_copiesEnded = true;
        m_jpegDecoder.clear();
    }
    update();
}

const QImage *PreviewVideoItem::jpegPicture(const QVideoFrame &frame, const QSize &pictureSize)
{
    // Running copies win over the decoder. Once they have ended, the decoder is asked, and its
    // first picture releases the last copy; until then that copy bridges the gap.
    if (m_decodedCopy.isValid() && !m_copiesEnded)
        return convert(m_decodedCopy, pictureSize) ? &m_picture : nullptr;
    m_jpegDecoder.decode(frame, pictureSize);
    if (!m_jpegDecoder.picture().isNull()) {
        m_decodedCopy = QVideoFrame();
        return &m_jpegDecoder.picture();
    }
    if (m_decodedCopy.isValid() && convert(m_decodedCopy, pictureSize))
        return &m_picture;
    return nullptr;
}

// Fills m_picture, a cache of one picture keyed by frame and size, shared by stream frames and
// decoded copies. The frame comes by value because map() and unmap() are not const.
bool PreviewVideoItem::convert(QVideoFrame frame, const QSize &pictureSize)
{
    // Repaints of the same frame (an overlapping widget, a resize) reuse the picture.
    if (frame == m_convertedFrame && m_picture.size() == pictureSize)
        return true;
    if (!frame.map(QVideoFrame::ReadOnly))
        return false;
    const std::optional<YuvFrameView> view = yuvFrameViewOf(frame);
    bool converted = view.has_value();
    if (view) {
        // The buffer is kept while the size holds, so a steady stream does not allocate a picture
        // per frame.
        if (m_picture.size() != pictureSize)
            m_picture = QImage(pictureSize, QImage::Format_RGB32);
        convertYuvToRgb32(*view, &m_picture);
    } else if (isPackedRgb(frame.pixelFormat())) {
        m_picture = packedRgbPicture(frame, pictureSize);
        converted = !m_picture.isNull();
    }
    frame.unmap();
    if (!converted)
        return false;
    // Recorded only after success, so that a frame that failed is not taken for converted on the
    // next paint.
    m_convertedFrame = frame;
    return true;
}
