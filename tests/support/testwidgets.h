// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "theme/stylesheet.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

// The button a user would click by its label; null when no button shows that text.
inline QPushButton *buttonWithText(QWidget &window, const QString &text)
{
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The program's own style sheet on the application while it lives; tests otherwise run without.
class ProgramStyleSheet
{
public:
    ProgramStyleSheet()
        : m_before(qApp->styleSheet())
    {
        qApp->setStyleSheet(applicationStyleSheet());
    }
    ~ProgramStyleSheet() { qApp->setStyleSheet(m_before); }
    ProgramStyleSheet(const ProgramStyleSheet &) = delete;
    ProgramStyleSheet &operator=(const ProgramStyleSheet &) = delete;

private:
    QString m_before;
};
