// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/countdownoverlay.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

// Paints a number on a dark translucent disc over the parent widget, which must not be null. The
// event filter installed on the parent keeps this widget's geometry equal to the parent's rect
// through each resize. setSeconds() stores the number and decides visibility, and paintEvent()
// reads it back.
CountdownOverlay::CountdownOverlay(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

void CountdownOverlay::setSeconds(int seconds)
{
    m_seconds = seconds;
    setVisible(seconds > 0);
    if (seconds > 0) {
        raise();
        update();
    }
}

bool CountdownOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void CountdownOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A third of the shorter side: over a 720 by 480 parent the disc is 160 pixels wide and the
    // digits 96.
    const int side = qMin(width(), height()) / 3;
    const QRect disc(rect().center() - QPoint(side / 2, side / 2), QSize(side, side));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 140));
    painter.drawEllipse(disc);
    QFont font = painter.font();
    font.setPixelSize(qMax(12, side * 3 / 5));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(disc, Qt::AlignCenter, QString::number(m_seconds));
}
