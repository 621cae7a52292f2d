// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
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

// The name a control row shows: the translated source name ("Gamma" has no entry), else the
// record's.
QString controlDisplayName(const CameraControlInfo &control);

// Whether the control's row belongs on the lens page rather than the image page.
bool isLensControl(int id);

// The records in the order their rows are shown within each group.
QList<CameraControlInfo> inPanelOrder(QList<CameraControlInfo> controls);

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

// The width at which a value field shows every value of its range whole, in its font and with
// the frame, padding and arrows its style gives it.
int valueFieldWidth(const QSpinBox *field);

// Every row's field gets the width the widest of them needs, so the fields line up.
void alignValueFields(const QList<ControlRow> &rows);

// The row's widgets in the order Tab visits them: the field, its Auto box, the slider.
QList<QWidget *> focusOrder(const ControlRow &row);

// Tab goes through the widgets in the order given.
void chainFocus(const QList<QWidget *> &widgets);

// Slider and spin box follow manual mode; the hint shows while the camera adjusts by itself.
void showAutomaticMode(const ControlRow &row, bool automatic);

// Slider and spin box show the value, without reporting it as a user's change.
void showControlValue(const ControlRow &row, int value);

// The row shows the record as it is now: value, automatic mode and its switch.
void showControlRecord(const ControlRow &row, const CameraControlInfo &control);
