// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "preview/previewvideoitem.h"
#include "preview/videopreviewwidget.h"

#include <QGraphicsScene>
#include <QGraphicsVideoItem>
#include <QGraphicsView>

// The preview's parts as Qt shows them: its view, the view's scene and the picture's item.
struct PreviewParts
{
    explicit PreviewParts(VideoPreviewWidget &widget)
        : w(widget)
    { }

    QGraphicsView *view() const
    {
        return w.findChild<QGraphicsView *>(QString(), Qt::FindDirectChildrenOnly);
    }
    QGraphicsScene *scene() const { return view()->scene(); }
    PreviewVideoItem *videoItem() const
    {
        for (QGraphicsItem *item : scene()->items()) {
            if (auto *video = dynamic_cast<PreviewVideoItem *>(item))
                return video;
        }
        return nullptr;
    }
    bool mirrored() const { return w.isMirrored(); }
    bool flippedVertically() const { return w.isFlippedVertically(); }
    int rotation() const { return w.rotation(); }

    VideoPreviewWidget &w;
};

// What the preview actually draws, cut to the picture's rectangle on screen.
inline QImage previewedPicture(VideoPreviewWidget &widget)
{
    const PreviewParts parts(widget);
    QGraphicsView *view = parts.view();
    const QRect onScreen = view->mapFromScene(parts.scene()->sceneRect()).boundingRect();
    return view->viewport()->grab(onScreen.adjusted(4, 4, -4, -4)).toImage();
}
