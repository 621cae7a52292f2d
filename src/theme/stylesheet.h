// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// The application-wide sheet, laid over the Fusion style before any window exists.
QString applicationStyleSheet();

// Dynamic-property selectors only follow a property change after the widget is re-polished.
void repolish(QWidget *widget);
