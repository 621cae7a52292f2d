// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "preview/jpegpreviewdecoder.h"

#include <QGraphicsVideoItem>
#include <QImage>
#include <QVideoFrame>

// A QGraphicsVideoItem that draws camera YUV and packed RGB frames at the size they take on
// screen.
// Qt 6.4's item converts every frame at full size through QVideoFrame::toImage(), which on a
// GL-capable platform builds a GL pipeline, renders and reads back per frame; at 1080p60 that
// alone costs more than two cores with a software GL. JPEG frames (Qt 6.8's FFmpeg backend
// passes a camera's MJPEG on undecoded) are decoded at their on-screen size off the GUI thread
// and shown when ready, or, while a recording makes YUV copies of them anyway, not decoded again
// but taken from those copies. Other frames go the item's own way.
class PreviewVideoItem : public QGraphicsVideoItem
{
public:
    explicit PreviewVideoItem(QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // A YUV copy of a recent JPEG frame of the stream, decoded anyway (for a recording): shown in
    // place of decoding the stream's frames a second time, until an invalid frame ends the copies.
    void setDecodedCopy(const QVideoFrame &copy);
    bool showsDecodedCopies() const { return m_decodedCopy.isValid() && !m_copiesEnded; }

private:
    bool convert(QVideoFrame frame, const QSize &pictureSize);
    const QImage *jpegPicture(const QVideoFrame &frame, const QSize &pictureSize);

    QVideoFrame m_convertedFrame;
    QImage m_picture;
    JpegPreviewDecoder m_jpegDecoder;
    QVideoFrame m_decodedCopy;
    bool m_copiesEnded = false;
};
