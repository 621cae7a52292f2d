// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/savedfilecard.h"

#include "capture/savedfiletext.h"

#include <QDir>
#include <QEvent>
#include <QLabel>

SavedFileCard::SavedFileCard(QLabel *card)
    : QObject(card)
    , m_card(card)
{
    card->installEventFilter(this);
}

void SavedFileCard::show(const QString &message, const QString &path)
{
    m_message = message;
    m_path = path;
    m_card->setToolTip(message.arg(QDir::toNativeSeparators(path)));
    fit();
}

bool SavedFileCard::stillShown() const
{
    return !m_shown.isEmpty() && m_card->text() == m_shown;
}

void SavedFileCard::fit()
{
    // The card's own margins and the style's frame are outside contentsRect. A label with a frame
    // and no indent of its own indents its text by half an "x" as well.
    const int indent = m_card->indent() >= 0 ? m_card->indent()
        : m_card->frameWidth() > 0 ? m_card->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                                   : 0;
    const int width = m_card->contentsRect().width() - 2 * m_card->margin() - indent;
    m_shown = savedFileText(m_message, m_path, m_card->fontMetrics(), width);
    m_card->setText(m_shown);
}

bool SavedFileCard::eventFilter(QObject *watched, QEvent *event)
{
    // Other messages replace the text without telling; the tooltip goes with the saved one.
    switch (event->type()) {
    case QEvent::Resize:
        if (stillShown())
            fit();
        break;
    case QEvent::ToolTip:
    case QEvent::Paint:
        if (!m_shown.isEmpty() && !stillShown()) {
            m_shown.clear();
            m_card->setToolTip(QString());
            return event->type() == QEvent::ToolTip;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
