// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/controlspanel.h"

#include "controls/nativecameracontrols.h"
#include "window/layouthelpers.h"
#include "window/mainwindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

// The widest text any value from minimum to maximum can show as: fonts need not give every
// digit the same width, so each place holds the widest digit.
int widestValueAdvance(int minimum, int maximum, const QLocale &locale, const QFontMetrics &metrics)
{
    // Starts empty with a width of 0, so the first digit measured takes its place. The digits come
    // from the locale, which may write them with other characters than 0 to 9.
    QString widestDigit;
    for (int digit = 0; digit <= 9; ++digit) {
        const QString text = locale.toString(digit);
        if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widestDigit))
            widestDigit = text;
    }
    // The value is widened to 64 bits first, because the absolute value of the smallest int does
    // not fit an int.
    const auto digits = [](int value) { return QString::number(std::abs(qint64(value))).size(); };
    int widest = 0;
    // Only the two ends need measuring: no value between them has more digits than the end with
    // its sign. For -64 to 128 the candidates are three digits and a minus with two digits, and
    // the wider one wins. For -10 to -1 this step is skipped.
    if (maximum >= 0)
        widest = metrics.horizontalAdvance(widestDigit.repeated(digits(maximum)));
    if (minimum < 0) {
        widest = std::max(widest,
                          metrics.horizontalAdvance(locale.negativeSign()
                                                    + widestDigit.repeated(digits(minimum))));
    }
    return widest;
}

} // namespace

// The layout itself survives and can be filled again. As the widgets are deleted on the spot, this
// must not run from a signal of one of them.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        // A nested layout is its own item, so deleting the item below frees it too. It is emptied
        // first because a layout's destructor does not delete the widgets it arranges.
        if (QLayout *nested = item->layout())
            clearLayout(nested);
        // Null for spacers and nested layouts, where the delete does nothing.
        delete item->widget();
        delete item;
    }
}

QString controlDisplayName(const CameraControlInfo &control)
{
    const CameraControlDefinition *definition = findCameraControl(control.id);
    // Translated at the time of the call, with the "Controls" context, so the entries must be
    // listed under that context in the translation files.
    return definition ? QCoreApplication::translate("Controls", definition->sourceName)
                      : control.name;
}

bool isLensControl(int id)
{
    // An id without a definition counts as not a lens control, so its row goes to the image page.
    const CameraControlDefinition *definition = findCameraControl(id);
    return definition && definition->group == ControlGroup::Lens;
}

QList<CameraControlInfo> inPanelOrder(QList<CameraControlInfo> controls)
{
    // Controls without a definition all share one rank, kCameraControlCount.
    const auto order = [](const CameraControlInfo &control) {
        const CameraControlDefinition *definition = findCameraControl(control.id);
        return definition ? definition->panelOrder : kCameraControlCount;
    };
    // The sort must be stable: records of equal rank, such as those without a definition, keep the
    // order they came in.
    std::stable_sort(controls.begin(), controls.end(),
                     [&order](const CameraControlInfo &a, const CameraControlInfo &b) {
                         return order(a) < order(b);
                     });
    return controls;
}

// The parent owns the container and the container owns the rest, so the returned pointers are
// valid only as long as the container lives.
ControlRow createControlRow(const CameraControlInfo &control, const QString &displayName,
                            QWidget *parent)
{
    ControlRow row;
    row.container = new QWidget(parent);
    auto *column = new QVBoxLayout(row.container);
    column->setContentsMargins(0, 2, 0, 2);

    auto *topLine = new QHBoxLayout;
    topLine->addWidget(plainLabel(displayName, row.container));
    topLine->addStretch();

    row.spinBox = new QSpinBox(row.container);
    // The range goes before the value, because setValue() clamps to the current range: with the
    // default 0 to 99, a value of 128 would become 99.
    row.spinBox->setRange(control.minimum, control.maximum);
    row.spinBox->setSingleStep(control.step);
    row.spinBox->setValue(control.value);
    // Measured from the range, so it has to follow setRange().
    row.spinBox->setFixedWidth(valueFieldWidth(row.spinBox));
    // Typed digits are written once the user finishes: a camera that rounds to its step would
    // otherwise turn the "1" of "120" into 0 under the cursor.
    row.spinBox->setKeyboardTracking(false);
    const QString range = MainWindow::tr("范围：%1 ～ %2，初始值：%3")
                              .arg(control.minimum)
                              .arg(control.maximum)
                              .arg(control.initialValue);
    row.spinBox->setToolTip(range);
    row.spinBox->setAccessibleName(displayName);
    topLine->addWidget(row.spinBox);

    row.autoCheck = new QCheckBox(MainWindow::tr("自动"), row.container);
    // Hidden rather than left out: every row has an Auto box, and code using the row needs no null
    // check.
    row.autoCheck->setVisible(control.supportsAuto);
    row.autoCheck->setChecked(control.automatic);
    row.autoCheck->setAccessibleName(MainWindow::tr("%1：自动").arg(displayName));
    row.autoCheck->setAccessibleDescription(MainWindow::tr("勾选后由摄像头自动调节"));
    topLine->addWidget(row.autoCheck);

    row.slider = new QSlider(Qt::Horizontal, row.container);
    row.slider->setRange(control.minimum, control.maximum);
    row.slider->setSingleStep(control.step);
    row.slider->setPageStep(control.step);
    row.slider->setValue(control.value);
    row.slider->setAccessibleName(displayName);
    row.slider->setAccessibleDescription(range);

    row.hint = plainLabel(MainWindow::tr("自动调节中，关闭自动后可手动修改"), row.container);
    row.hint->setObjectName("secondaryText");
    row.hint->setWordWrap(true);
    // The line keeps its place while hidden, so the rows below stay under the cursor.
    if (control.supportsAuto) {
        // Rows without automatic mode skip this, so their hidden hint takes no space.
        QSizePolicy policy = row.hint->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        row.hint->setSizePolicy(policy);
    }
    showAutomaticMode(row, control.automatic);

    column->addLayout(topLine);
    column->addWidget(row.slider);
    column->addWidget(row.hint);
    return row;
}

// Lets the style lay out a box 1000 px wide and takes what the edit field does not get as the cost
// of frame, padding and arrows. If the edit field gets 955 px, that cost is 45; with a 1 px cursor
// the margins add 6, and 30 px of text give a width of 81.
int valueFieldWidth(const QSpinBox *field)
{
    // Before polishing, the font and padding of the style sheet may not be in effect and the
    // measurement would be wrong.
    field->ensurePolished();
    QStyleOptionSpinBox option;
    option.initFrom(field);
    option.rect = QRect(QPoint(), QSize(1000, field->sizeHint().height()));
    option.frame = field->hasFrame();
    option.buttonSymbols = field->buttonSymbols();
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    if (field->buttonSymbols() != QAbstractSpinBox::NoButtons)
        option.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    const QRect editField = field->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                           QStyle::SC_SpinBoxEditField, field);
    // The line edit keeps 2 px of margin on either side of its text and room for the cursor; a
    // pixel more covers the rounding of the text's width.
    const int lineEditMargins
        = 2 * 2 + field->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, field) + 1;
    return option.rect.width() - editField.width() + lineEditMargins
        + widestValueAdvance(field->minimum(), field->maximum(), field->locale(),
                             field->fontMetrics());
}

void alignValueFields(const QList<ControlRow> &rows)
{
    // Reads the width createControlRow() fixed, since setFixedWidth() also sets the minimum.
    // Fields of 80, 96 and 88 all become 96; a later call never makes them narrower.
    int widest = 0;
    for (const ControlRow &row : rows)
        widest = std::max(widest, row.spinBox->minimumWidth());
    for (const ControlRow &row : rows)
        row.spinBox->setFixedWidth(widest);
}

QList<QWidget *> focusOrder(const ControlRow &row)
{
    return {row.spinBox, row.autoCheck, row.slider};
}

void chainFocus(const QList<QWidget *> &widgets)
{
    // Links neighbours pairwise: A, B, C gives A to B, then B to C. A list of none or one changes
    // nothing.
    for (qsizetype i = 1; i < widgets.size(); ++i)
        QWidget::setTabOrder(widgets[i - 1], widgets[i]);
}

void showAutomaticMode(const ControlRow &row, bool automatic)
{
    row.slider->setEnabled(!automatic);
    row.spinBox->setEnabled(!automatic);
    row.hint->setVisible(automatic);
}

void showControlValue(const ControlRow &row, int value)
{
    // Both are blocked before either changes, so handlers connected to them do not take the new
    // value for user input. The blocks end with the function.
    const QSignalBlocker sliderBlocker(row.slider);
    const QSignalBlocker spinBoxBlocker(row.spinBox);
    row.slider->setValue(value);
    row.spinBox->setValue(value);
}

void showControlRecord(const ControlRow &row, const CameraControlInfo &control)
{
    showControlValue(row, control.value);
    {
        // The narrow scope lifts the block straight after the change. With the box's signal held
        // back no handler can react to it, so showAutomaticMode() is called directly below.
        const QSignalBlocker blocker(row.autoCheck);
        row.autoCheck->setChecked(control.automatic);
    }
    showAutomaticMode(row, control.automatic);
}
