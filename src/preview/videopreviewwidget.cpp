// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/videopreviewwidget.h"

#include "preview/frameconversion.h"
#include "preview/orientation.h"
#include "preview/previewvideoitem.h"
#include "theme/stylesheet.h"

#include <QGraphicsScene>
#include <QGraphicsVideoItem>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QVideoSink>

// Shows the camera picture in a graphics view and keeps the latest frame for stills. Frames enter
// through the video item's sink, whose change signal runs handleFrame() to store the frame, size
// the item and refit the view. Mirror, flip and rotation are held here and reach the preview as an
// item transform, while currentImage() applies them to a full-size conversion of the stored frame.
// The stored frame itself is never turned.
VideoPreviewWidget::VideoPreviewWidget(QWidget *parent)
    : QWidget(parent)
{
    setMinimumSize(720, 480);

    m_scene = new QGraphicsScene(this);
    // Draws camera frames at their on-screen size instead of converting each at full size.
    m_videoItem = new PreviewVideoItem;
    // PreviewVideoItem uses its own drawing only in this mode; in others it falls back to the Qt
    // item's paint().
    m_videoItem->setAspectRatioMode(Qt::KeepAspectRatio);
    m_scene->addItem(m_videoItem);

    m_view = new QGraphicsView(m_scene, this);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setStyleSheet(previewFrameStyleSheet());
    // Nothing in the picture takes keys; Tab goes from control to control.
    m_view->setFocusPolicy(Qt::NoFocus);
    // Mouse events of a scroll area arrive at its viewport, so the filter sits there and not on
    // the view.
    m_view->viewport()->installEventFilter(this);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setAlignment(Qt::AlignCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    connect(m_videoItem->videoSink(), &QVideoSink::videoFrameChanged, this,
            &VideoPreviewWidget::handleFrame);
    connect(m_videoItem, &QGraphicsVideoItem::nativeSizeChanged, this,
            &VideoPreviewWidget::fitToView);
}

VideoPreviewWidget::~VideoPreviewWidget() = default;

void VideoPreviewWidget::setEdgeToEdge(bool edgeToEdge)
{
    m_view->setStyleSheet(edgeToEdge ? previewEdgeToEdgeStyleSheet() : previewFrameStyleSheet());
}

QVideoSink *VideoPreviewWidget::videoSink() const
{
    return m_videoItem->videoSink();
}

void VideoPreviewWidget::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    applyTransform();
}

void VideoPreviewWidget::setFlippedVertically(bool flipped)
{
    m_flippedVertically = flipped;
    applyTransform();
}

void VideoPreviewWidget::setRotation(int degrees)
{
    // Stored as 0 to 359, so -90 is kept as 270.
    m_rotation = normalizedAngle(degrees);
    applyTransform();
}

StillOrientation VideoPreviewWidget::stillOrientation() const
{
    return {m_mirrored, m_flippedVertically, m_rotation};
}

QImage VideoPreviewWidget::currentImage() const
{
    return orientedStillImage(fullSizeImage(m_lastFrame), stillOrientation());
}

QSize VideoPreviewWidget::currentPictureSize() const
{
    if (!m_lastFrame.isValid())
        return {};
    // Works from the sizes alone, without converting the frame.
    return orientedStillSize(m_lastFrame.size(), m_rotation);
}

void VideoPreviewWidget::clear()
{
    m_lastFrame = QVideoFrame();
    m_videoItem->videoSink()->setVideoFrame(QVideoFrame());
    // A null rectangle takes back the explicit scene rect set by fitToView().
    m_scene->setSceneRect(QRectF());
    m_view->viewport()->update();
}

void VideoPreviewWidget::showDecodedCopy(const QVideoFrame &copy)
{
    m_videoItem->setDecodedCopy(copy);
}

bool VideoPreviewWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        emit doubleClicked();
        // Returning true ends the event here, so the view does not handle the double click too.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VideoPreviewWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitToView();
}

void VideoPreviewWidget::fitToView()
{
    if (m_videoItem->nativeSize().isEmpty())
        return;
    // The bounding rect includes the item's transform: a 1280 by 720 picture turned by 90° needs a
    // 720 by 1280 scene, so this has to come before fitInView().
    m_scene->setSceneRect(m_videoItem->sceneBoundingRect());
    m_view->fitInView(m_scene->sceneRect(), Qt::KeepAspectRatio);
}

void VideoPreviewWidget::applyTransform()
{
    const QPointF centre = m_videoItem->boundingRect().center();
    m_videoItem->setTransform(
        previewTransform(centre, m_mirrored, m_flippedVertically, m_rotation));
    fitToView();
}

void VideoPreviewWidget::handleFrame(const QVideoFrame &frame)
{
    if (!frame.isValid()) {
        m_lastFrame = QVideoFrame();
        return;
    }
    m_lastFrame = frame;
    // One scene unit is one frame pixel; fitting to the window is left to the view's transform.
    m_videoItem->setSize(frame.size());
    fitToView();
}
