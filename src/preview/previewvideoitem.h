// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "preview/jpegpreviewdecoder.h"

#include <QGraphicsVideoItem>
#include <QImage>
#include <QVideoFrame>

// A QGraphicsVideoItem that draws camera YUV frames at the size they take on screen.
// Qt 6.4's item converts every frame at full size through QVideoFrame::toImage(), which on a
// GL-capable platform builds a GL pipeline, renders and reads back per frame; at 1080p60 that
// alone costs more than two cores with a software GL. JPEG frames (Qt 6.8's FFmpeg backend
// passes a camera's MJPEG on undecoded) are decoded at their on-screen size off the GUI thread
// and shown when ready. Other frames go the item's own way.
class PreviewVideoItem : public QGraphicsVideoItem
{
public:
    explicit PreviewVideoItem(QGraphicsItem *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    bool convert(QVideoFrame frame, const QSize &pictureSize);

    QVideoFrame m_convertedFrame;
    QImage m_picture;
    JpegPreviewDecoder m_jpegDecoder;
};
