// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QTabWidget;
class QVBoxLayout;

// Tab and group titles read '&' as a mnemonic marker; our English titles mean the character.
QString literalTitle(const QString &text);

// A scrolling page of a tab widget whose content follows the panel's width.
QVBoxLayout *addScrollPage(QTabWidget *tabs, const QString &title);
