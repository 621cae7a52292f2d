// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "preview/previewvideoitem.h"
#include "preview/videopreviewwidget.h"

#include <QGraphicsScene>
#include <QGraphicsVideoItem>
#include <QGraphicsView>

// Opens the preview widget's private scene, view and orientation to tests through a borrowed
// reference. previewedPicture() builds on it to grab the painted viewport.
struct VideoPreviewProbe
{
    explicit VideoPreviewProbe(VideoPreviewWidget &widget)
        : w(widget)
    { }

    QGraphicsScene *scene() { return w.m_scene; }
    QGraphicsView *view() { return w.m_view; }
    PreviewVideoItem *videoItem() { return w.m_videoItem; }
    bool mirrored() const { return w.m_mirrored; }
    bool flippedVertically() const { return w.m_flippedVertically; }
    int rotation() const { return w.m_rotation; }

    VideoPreviewWidget &w;
};

// What the preview actually draws, cut to the picture's rectangle on screen.
inline QImage previewedPicture(VideoPreviewWidget &widget)
{
    VideoPreviewProbe probe(widget);
    QGraphicsView *view = probe.view();
    const QRect onScreen = view->mapFromScene(probe.scene()->sceneRect()).boundingRect();
    // The inset of 4 pixels leaves out the picture's edge, where rounding can let the background
    // in: a 320 x 240 area is grabbed as 312 x 232.
    return view->viewport()->grab(onScreen.adjusted(4, 4, -4, -4)).toImage();
}
