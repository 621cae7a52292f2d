// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/controlspanel.h"

#include "controls/nativecameracontrols.h"
#include "window/mainwindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *nested = item->layout())
            clearLayout(nested);
        delete item->widget();
        delete item;
    }
}

QString controlDisplayName(const CameraControlInfo &control)
{
    switch (control.id) {
    case Brightness:
        return MainWindow::tr("亮度");
    case Contrast:
        return MainWindow::tr("对比度");
    case Hue:
        return MainWindow::tr("色相");
    case Saturation:
        return MainWindow::tr("饱和度");
    case Sharpness:
        return MainWindow::tr("锐度");
    case Gamma:
        return QStringLiteral("Gamma");
    case WhiteBalance:
        return MainWindow::tr("白平衡");
    case BacklightCompensation:
        return MainWindow::tr("背光补偿");
    case Gain:
        return MainWindow::tr("增益");
    case Zoom:
        return MainWindow::tr("变焦");
    case Exposure:
        return MainWindow::tr("曝光");
    case Focus:
        return MainWindow::tr("对焦");
    }
    return control.name;
}

bool isLensControl(int id)
{
    return id == Zoom || id == Focus;
}

ControlRow createControlRow(const CameraControlInfo &control, const QString &displayName,
                            QWidget *parent)
{
    ControlRow row;
    row.container = new QWidget(parent);
    auto *column = new QVBoxLayout(row.container);
    column->setContentsMargins(0, 2, 0, 2);

    auto *topLine = new QHBoxLayout;
    topLine->addWidget(new QLabel(displayName, row.container));
    topLine->addStretch();

    row.spinBox = new QSpinBox(row.container);
    row.spinBox->setRange(control.minimum, control.maximum);
    row.spinBox->setSingleStep(control.step);
    row.spinBox->setValue(control.value);
    row.spinBox->setMaximumWidth(92);
    row.spinBox->setToolTip(MainWindow::tr("范围：%1 ～ %2，初始值：%3")
                                .arg(control.minimum)
                                .arg(control.maximum)
                                .arg(control.initialValue));
    topLine->addWidget(row.spinBox);

    row.autoCheck = new QCheckBox(MainWindow::tr("自动"), row.container);
    row.autoCheck->setVisible(control.supportsAuto);
    row.autoCheck->setChecked(control.automatic);
    topLine->addWidget(row.autoCheck);

    row.slider = new QSlider(Qt::Horizontal, row.container);
    row.slider->setRange(control.minimum, control.maximum);
    row.slider->setSingleStep(control.step);
    row.slider->setPageStep(control.step);
    row.slider->setValue(control.value);

    row.hint = new QLabel(MainWindow::tr("自动调节中，关闭自动后可手动修改"), row.container);
    row.hint->setObjectName("secondaryText");
    row.hint->setWordWrap(true);
    showAutomaticMode(row, control.automatic);

    column->addLayout(topLine);
    column->addWidget(row.slider);
    column->addWidget(row.hint);
    return row;
}

void showAutomaticMode(const ControlRow &row, bool automatic)
{
    row.slider->setEnabled(!automatic);
    row.spinBox->setEnabled(!automatic);
    row.hint->setVisible(automatic);
}
