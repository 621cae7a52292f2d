// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "preview/orientation.h"

#include <QVideoFrame>
#include <QWidget>

class QGraphicsScene;
class QGraphicsView;
class QVideoSink;
class PreviewVideoItem;

// The live picture, fitted to the widget and oriented; also hands out the oriented still image.
class VideoPreviewWidget : public QWidget
{
    Q_OBJECT

public:
    explicit VideoPreviewWidget(QWidget *parent = nullptr);
    ~VideoPreviewWidget() override;

    QVideoSink *videoSink() const;
    void setMirrored(bool mirrored);
    void setFlippedVertically(bool flipped);
    void setRotation(int degrees);
    bool isMirrored() const { return m_mirrored; }
    bool isFlippedVertically() const { return m_flippedVertically; }
    int rotation() const { return m_rotation; } // degrees clockwise
    // The frame shown last and how a still of it is turned: cheap to take, converted elsewhere.
    QVideoFrame currentFrame() const { return m_lastFrame; }
    StillOrientation stillOrientation() const;
    QImage currentImage() const;
    // currentImage()'s size, without converting the frame; invalid when there is none.
    QSize currentPictureSize() const;
    void clear();
    // Full screen: the picture on black, without the frame's border and rounded corners.
    void setEdgeToEdge(bool edgeToEdge);
    // See PreviewVideoItem::setDecodedCopy.
    void showDecodedCopy(const QVideoFrame &copy);

signals:
    // A double click on the picture (the window toggles full screen with it).
    void doubleClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToView();
    void applyTransform();
    void handleFrame(const QVideoFrame &frame);

    QGraphicsScene *m_scene = nullptr;
    QGraphicsView *m_view = nullptr;
    PreviewVideoItem *m_videoItem = nullptr;
    QVideoFrame m_lastFrame;
    bool m_mirrored = false;
    bool m_flippedVertically = false;
    int m_rotation = 0;
};
