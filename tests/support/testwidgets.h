// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "theme/stylesheet.h"

#include <QApplication>
#include <QPushButton>
#include <QWidget>

// The button (or check box) a user would click by its label; null when none shows that text.
template<typename Button = QPushButton>
inline Button *buttonWithText(QWidget &window, const QString &text)
{
    for (Button *button : window.findChildren<Button *>()) {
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
