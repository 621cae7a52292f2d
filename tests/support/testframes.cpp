// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testframes.h"

#include <QPainter>
#include <QVideoFrameFormat>

#include <cstring>

QImage quadrantImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    painter.fillRect(0, 0, halfWidth, halfHeight, kTopLeft);
    painter.fillRect(halfWidth, 0, width - halfWidth, halfHeight, kTopRight);
    painter.fillRect(0, halfHeight, halfWidth, height - halfHeight, kBottomLeft);
    painter.fillRect(halfWidth, halfHeight, width - halfWidth, height - halfHeight, kBottomRight);
    return image;
}

QVideoFrame videoFrameFromImage(const QImage &image)
{
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame frame(QVideoFrameFormat(source.size(), QVideoFrameFormat::Format_BGRA8888));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), source.constScanLine(y),
                    size_t(source.width()) * 4);
    frame.unmap();
    return frame;
}

namespace {

QString nameOf(QColor colour)
{
    const struct
    {
        QColor colour;
        const char *name;
    } known[] = {{kTopLeft, "TL"}, {kTopRight, "TR"}, {kBottomLeft, "BL"}, {kBottomRight, "BR"}};
    for (const auto &entry : known) {
        if (qAbs(entry.colour.red() - colour.red()) < 40
            && qAbs(entry.colour.green() - colour.green()) < 40
            && qAbs(entry.colour.blue() - colour.blue()) < 40)
            return entry.name;
    }
    return QStringLiteral("??");
}

} // namespace

QString quadrantLayout(const QImage &image)
{
    const int w = image.width();
    const int h = image.height();
    return QStringLiteral("%1 %2 / %3 %4")
        .arg(nameOf(image.pixelColor(w / 4, h / 4)), nameOf(image.pixelColor(3 * w / 4, h / 4)),
             nameOf(image.pixelColor(w / 4, 3 * h / 4)),
             nameOf(image.pixelColor(3 * w / 4, 3 * h / 4)));
}
