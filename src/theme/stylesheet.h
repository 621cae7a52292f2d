// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// The spin boxes' arrows. Windows has no SVG image plugin; its build compiles in PNGs rendered
// from the same drawings.
QString spinArrowIcon(bool up);

// The application-wide sheet, laid over the Fusion style before any window exists.
QString applicationStyleSheet();

// The two sheets set on a widget of their own: the preview's frame, and the recording status
// line while a recording runs (empty otherwise).
QString previewFrameStyleSheet();
QString recordingStatusStyleSheet(bool recording);

// Dynamic-property selectors only follow a property change after the widget is re-polished.
void repolish(QWidget *widget);
