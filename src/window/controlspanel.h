// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct CameraControlInfo;
class QCheckBox;
class QLabel;
class QLayout;
class QSlider;
class QSpinBox;
class QWidget;

// Empties a layout: nested layouts first, widgets deleted at once (not deferred).
void clearLayout(QLayout *layout);

// The name a control row shows: the translated source name, "Gamma" as it is, else the record's.
QString controlDisplayName(const CameraControlInfo &control);

// Zoom and focus belong to the lens group; every other control to the image group.
bool isLensControl(int id);

// One control row, filled from the record and not yet connected to anything.
struct ControlRow
{
    QWidget *container = nullptr;
    QSpinBox *spinBox = nullptr;
    QCheckBox *autoCheck = nullptr;
    QSlider *slider = nullptr;
    QLabel *hint = nullptr;
};

ControlRow createControlRow(const CameraControlInfo &control, const QString &displayName,
                            QWidget *parent);

// Slider and spin box follow manual mode; the hint shows while the camera adjusts by itself.
void showAutomaticMode(const ControlRow &row, bool automatic);
