// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QLabel;
class QScrollArea;
class QTabWidget;
class QVBoxLayout;
class QWidget;

// Tab and group titles read '&' as a mnemonic marker; our English titles mean the character.
QString literalTitle(const QString &text);

// A label that shows its text as it stands: camera names, paths and error texts come from
// outside and may look like markup.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);

// A page that scrolls vertically when the panel is shorter than content, which follows the
// panel's width.
QScrollArea *scrollingPage(QWidget *content);

// A scrolling page of a tab widget whose content follows the panel's width.
QVBoxLayout *addScrollPage(QTabWidget *tabs, const QString &title);

// The label is at least as tall as `lines` lines of its text, so that a message growing up to
// that many lines moves nothing below or above it.
void reserveTextLines(QLabel *label, int lines);
