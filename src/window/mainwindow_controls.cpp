// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "app/logging.h"
#include "controls/nativecameracontrols.h"
#include "window/cameraadjustments.h"
#include "window/controlpresets.h"
#include "window/controlspanel.h"

#include <QCamera>
#include <QCheckBox>
#include <QLabel>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

bool listsHardwareZoom(const QList<CameraControlInfo> &controls)
{
    return std::any_of(controls.cbegin(), controls.cend(),
                       [](const CameraControlInfo &control) { return control.id == Zoom; });
}

} // namespace

void MainWindow::rebuildControlsPanel()
{
    if (!m_imageControlsLayout || !m_nativeControls)
        return;
    clearLayout(m_imageControlsLayout);
    clearLayout(m_lensControlsLayout);

    const QList<CameraControlInfo> controls = m_nativeControls->controls();
    m_presetBar->setEnabled(!controls.isEmpty());
    m_zoomSlider->parentWidget()->setVisible(!listsHardwareZoom(controls));

    auto *lensNote = new QLabel(tr("仅显示此摄像头支持的镜头参数。"));
    lensNote->setObjectName("secondaryText");
    lensNote->setWordWrap(true);
    m_lensControlsLayout->addWidget(lensNote);

    if (controls.isEmpty()) {
        qCWarning(lcControls) << "no hardware controls:" << m_nativeControls->lastError();
        auto *errorLabel = new QLabel(m_nativeControls->lastError());
        errorLabel->setWordWrap(true);
        m_imageControlsLayout->addWidget(errorLabel);
        return;
    }

    auto *countLabel
        = new QLabel(tr("已识别 %1 项可调参数，仅显示当前摄像头支持的项目。").arg(controls.size()));
    countLabel->setObjectName("secondaryText");
    countLabel->setWordWrap(true);
    m_imageControlsLayout->addWidget(countLabel);

    for (const CameraControlInfo &control : controls) {
        const int id = control.id;
        const QString name = controlDisplayName(control);
        const ControlRow row = createControlRow(control, name, this);

        connect(row.slider, &QAbstractSlider::valueChanged, this,
                [this, id, spinBox = row.spinBox, name](int value) {
                    if (m_nativeControls->setValue(id, value)) {
                        const QSignalBlocker blocker(spinBox);
                        spinBox->setValue(value);
                    } else {
                        qCWarning(lcControls) << "control" << id << "refused value" << value;
                        m_statusCard->setText(tr("%1设置失败，摄像头未接受该数值").arg(name));
                    }
                });
        connect(row.spinBox, &QSpinBox::valueChanged, this,
                [this, id, slider = row.slider, name](int value) {
                    if (m_nativeControls->setValue(id, value)) {
                        const QSignalBlocker blocker(slider);
                        slider->setValue(value);
                    } else {
                        qCWarning(lcControls) << "control" << id << "refused value" << value;
                        m_statusCard->setText(tr("%1设置失败，摄像头未接受该数值").arg(name));
                    }
                });
        connect(row.autoCheck, &QAbstractButton::toggled, this, [this, id, row, name](bool on) {
            if (m_nativeControls->setAutomatic(id, on)) {
                showAutomaticMode(row, on);
                return;
            }
            {
                const QSignalBlocker blocker(row.autoCheck);
                row.autoCheck->setChecked(!on);
            }
            qCWarning(lcControls) << "control" << id << "refused automatic mode" << on;
            m_statusCard->setText(tr("%1的自动模式切换失败").arg(name));
        });

        (isLensControl(id) ? m_lensControlsLayout : m_imageControlsLayout)
            ->addWidget(row.container);
    }
}

QString MainWindow::controlPresetGroup() const
{
    return presetGroupName(m_currentCameraName);
}

void MainWindow::saveControlPreset()
{
    if (!m_nativeControls || m_currentCameraName.isEmpty())
        return;
    QSettings settings;
    settings.beginGroup(controlPresetGroup());
    storeControlPreset(settings, m_currentCameraName, m_nativeControls->controls());
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        qCWarning(lcControls) << "preset not saved, settings status" << settings.status();
        m_statusCard->setText(tr("保存失败：无法写入本机设置"));
        return;
    }
    // One arg() call: a name holding "%2" must stay as it is.
    m_statusCard->setText(
        tr("保存成功：已保存“%1”的 %2 项参数")
            .arg(m_currentCameraName, QString::number(m_nativeControls->controls().size())));
}

void MainWindow::applyControlPreset()
{
    if (!m_nativeControls || m_currentCameraName.isEmpty())
        return;
    QSettings settings;
    settings.beginGroup(controlPresetGroup());
    if (!presetBelongsTo(settings, m_currentCameraName)) {
        settings.endGroup();
        m_statusCard->setText(tr("当前摄像头还没有已保存的设置"));
        return;
    }
    const PresetOutcome outcome = applyStoredPreset(*m_nativeControls, settings);
    settings.endGroup();
    rebuildControlsPanel();
    if (!outcome.failedNames.isEmpty()) {
        qCWarning(lcControls) << "not applied:" << outcome.failedNames;
        m_statusCard->setText(
            tr("部分参数未应用：%1（成功 %2 项）")
                .arg(joinedControlNames(outcome.failedNames), QString::number(outcome.succeeded)));
    } else {
        m_statusCard->setText(tr("应用成功：已更新 %1 项参数").arg(outcome.succeeded));
    }
}

void MainWindow::restoreInitialControls()
{
    if (!m_nativeControls)
        return;
    const PresetOutcome outcome = restoreInitialSettings(*m_nativeControls);
    rebuildControlsPanel();
    if (!outcome.failedNames.isEmpty()) {
        qCWarning(lcControls) << "not restored:" << outcome.failedNames;
        m_statusCard->setText(
            tr("部分参数未恢复：%1（成功 %2 项）")
                .arg(joinedControlNames(outcome.failedNames), QString::number(outcome.succeeded)));
    } else {
        m_statusCard->setText(tr("恢复成功：已恢复 %1 项初始设置").arg(outcome.succeeded));
    }
}

void MainWindow::refreshCameraAdjustments()
{
    const QSignalBlocker exposureBlocker(m_exposureSlider);
    const QSignalBlocker zoomBlocker(m_zoomSlider);

    CameraAdjustments adjustments;
    if (m_camera) {
        CameraAdjustmentInputs inputs;
        inputs.exposureCompensationSupported
            = m_camera->supportedFeatures().testFlag(QCamera::Feature::ExposureCompensation);
        inputs.exposureCompensation = m_camera->exposureCompensation();
        inputs.minimumZoomFactor = m_camera->minimumZoomFactor();
        inputs.maximumZoomFactor = m_camera->maximumZoomFactor();
        inputs.zoomFactor = m_camera->zoomFactor();
        inputs.hasHardwareZoom
            = m_nativeControls && listsHardwareZoom(m_nativeControls->controls());
        adjustments = cameraAdjustments(inputs);
    }

    // The range goes first, so the slider does not clamp the value to its old range.
    if (adjustments.exposureEnabled) {
        m_exposureSlider->setRange(adjustments.exposureMinimum, adjustments.exposureMaximum);
        m_exposureSlider->setValue(adjustments.exposureValue);
    }
    m_exposureSlider->setEnabled(adjustments.exposureEnabled);
    m_exposureValueLabel->setText(adjustments.exposureLabel);
    m_exposureSlider->parentWidget()->setVisible(adjustments.exposureGroupVisible);

    if (adjustments.zoomEnabled) {
        m_zoomSlider->setRange(adjustments.zoomMinimum, adjustments.zoomMaximum);
        m_zoomSlider->setValue(adjustments.zoomValue);
    }
    m_zoomSlider->setEnabled(adjustments.zoomEnabled);
    m_zoomValueLabel->setText(adjustments.zoomLabel);
    m_zoomSlider->parentWidget()->setVisible(adjustments.zoomGroupVisible);
}
