// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/layouthelpers.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

// Helpers for tabbed pages: titles get their '&' doubled, so "A & B" is passed on as "A && B" and
// shown as written, and scrolling pages are handed back as a layout to fill.
QString literalTitle(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QScrollArea *scrollingPage(QWidget *content)
{
    auto *scrollArea = new QScrollArea;
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // Tab goes to the page's controls; the area scrolls to each one as it gets the focus.
    scrollArea->setFocusPolicy(Qt::NoFocus);
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    scrollArea->setWidget(content);
    return scrollArea;
}

QVBoxLayout *addScrollPage(QTabWidget *tabs, const QString &title)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 4, 0);
    tabs->addTab(scrollingPage(content), literalTitle(title));
    return layout;
}

void reserveTextLines(QLabel *label, int lines)
{
    // Measured on the label itself, with the style sheet's padding and border applied; the
    // Chinese glyph brings in the fallback font, whose lines are taller than the Latin ones.
    label->ensurePolished();
    const QString text = label->text();
    label->setText(QStringList(lines, QStringLiteral("Mg\u56fe")).join(QLatin1Char('\n')));
    label->setMinimumHeight(label->sizeHint().height());
    label->setText(text);
}
