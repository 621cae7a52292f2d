// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// The path of a drawing of the theme ("spin-up", "check", ...). Windows has no SVG image plugin;
// its build compiles in PNGs rendered from the same drawings.
QString themeIcon(const QString &name);

// The application-wide sheet, laid over the Fusion style before any window exists.
QString applicationStyleSheet();

// The sheets set on a widget of their own: the preview's frame, the preview in full screen, and
// the recording status line while a recording runs (empty otherwise).
QString previewFrameStyleSheet();
QString previewEdgeToEdgeStyleSheet();
QString recordingStatusStyleSheet(bool recording);

// Dynamic-property selectors only follow a property change after the widget is re-polished.
void repolish(QWidget *widget);
