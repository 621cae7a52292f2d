// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "app/logging.h"
#include "controls/cameraadjustments.h"
#include "controls/controlpresets.h"
#include "controls/nativecameracontrols.h"
#include "window/controlspanel.h"
#include "window/layouthelpers.h"

#include <QCamera>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

// Builds the camera controls page and keeps its widgets in step with the device. buildControlsPage
// creates the fixed widgets, tabs and connections, and rebuildControlsPanel can then fill the two
// row layouts from what m_nativeControls lists. An edit in a row goes to the device, and the value
// the device holds afterwards is read back into the row. Saving, applying and restoring work on
// m_nativeControls as a whole; the last two end in showPresetOutcome, which updates the rows
// through m_controlRows and reports on the status card. The exposure compensation slider and the
// fixed zoom slider go through m_connection instead.
bool listsHardwareZoom(const QList<CameraControlInfo> &controls)
{
    return std::any_of(controls.cbegin(), controls.cend(),
                       [](const CameraControlInfo &control) { return control.id == Zoom; });
}

} // namespace

// Replaces the old rows with new ones for the controls the device lists now. With an empty list
// the preset bar is disabled, the lens note still appears, and the image layout gets the error
// text in place of rows.
void MainWindow::rebuildControlsPanel()
{
    // The image layout is set in buildControlsPage, so a null pointer means the page does not
    // exist yet and the other widgets used below do not either.
    if (!m_imageControlsLayout || !m_nativeControls)
        return;
    clearControlsPanel();

    const QList<CameraControlInfo> controls = m_nativeControls->controls();
    m_presetBar->setEnabled(!controls.isEmpty());
    {
        // Showing the stored choice must not count as a click: without the blocker, setChecked
        // could emit toggled, and the handler in buildControlsPage would write the setting again.
        const QSignalBlocker blocker(m_presetOnOpenCheck);
        m_presetOnOpenCheck->setChecked(presetAppliedOnOpen(m_currentCameraName));
    }
    // A camera that lists Zoom gets a row for it below, so the fixed slider would be a second zoom
    // control. Hiding the parent, which is the group box, takes the title and the value label away
    // too.
    m_zoomSlider->parentWidget()->setVisible(!listsHardwareZoom(controls));

    auto *lensNote = plainLabel(tr("仅显示此摄像头支持的镜头参数。"));
    lensNote->setObjectName("secondaryText");
    lensNote->setWordWrap(true);
    m_lensControlsLayout->addWidget(lensNote);

    if (controls.isEmpty()) {
        qCWarning(lcControls) << "no hardware controls:" << m_nativeControls->lastError();
        auto *errorLabel = plainLabel(m_nativeControls->lastError());
        errorLabel->setWordWrap(true);
        m_imageControlsLayout->addWidget(errorLabel);
        return;
    }

    auto *countLabel
        = plainLabel(tr("已识别 %1 项可调参数，仅显示当前摄像头支持的项目。").arg(controls.size()));
    countLabel->setObjectName("secondaryText");
    countLabel->setWordWrap(true);
    m_imageControlsLayout->addWidget(countLabel);

    // Both lists start with the fixed slider because it stands above the generated rows on its
    // tab. The rows are appended in the order they are laid out, so Tab follows what the user
    // sees.
    QList<QWidget *> imageFocus {m_exposureSlider};
    QList<QWidget *> lensFocus {m_zoomSlider};
    for (const CameraControlInfo &control : inPanelOrder(controls)) {
        const int id = control.id;
        const QString name = controlDisplayName(control);
        // The handlers below run long after this loop pass has ended, so they capture id, name and
        // row by value and never the loop variable.
        const ControlRow row = createControlRow(control, name, this);

        // The row then shows what the camera took, which may be rounded to its step.
        const auto write = [this, id, row, name](int value) {
            if (!m_nativeControls->setValue(id, value)) {
                qCWarning(lcControls) << "control" << id << "refused value" << value;
                m_statusCard->setText(tr("%1设置失败，摄像头未接受该数值").arg(name));
                return;
            }
            // The list is read from the device again, since the one fetched at the start of the
            // rebuild still holds the values from before this write.
            for (const CameraControlInfo &record : m_nativeControls->controls()) {
                if (record.id == id)
                    showControlValue(row, record.value);
            }
        };
        // Slider and spin box share one handler, so either way of editing leads to the same write,
        // the same read-back and the same failure message.
        connect(row.slider, &QAbstractSlider::valueChanged, this, write);
        connect(row.spinBox, &QSpinBox::valueChanged, this, write);
        // The row changes its look after the device has agreed. On refusal the box goes back to
        // the opposite of what was asked: a refused switch to true ends as unchecked, and the rest
        // of the row is untouched.
        connect(row.autoCheck, &QAbstractButton::toggled, this, [this, id, row, name](bool on) {
            if (m_nativeControls->setAutomatic(id, on)) {
                showAutomaticMode(row, on);
                return;
            }
            {
                // Undoing the click changes the box again; unblocked, that would emit toggled and
                // send the device a second request nobody made.
                const QSignalBlocker blocker(row.autoCheck);
                row.autoCheck->setChecked(!on);
            }
            qCWarning(lcControls) << "control" << id << "refused automatic mode" << on;
            m_statusCard->setText(tr("%1的自动模式切换失败").arg(name));
        });

        (isLensControl(id) ? m_lensControlsLayout : m_imageControlsLayout)
            ->addWidget(row.container);
        (isLensControl(id) ? lensFocus : imageFocus) << focusOrder(row);
        // The id is the key by which refreshControlRows later finds the row for a record from the
        // device.
        m_controlRows.insert(id, row);
    }
    // Runs after the loop because it takes the finished rows of both tabs together.
    alignValueFields(m_controlRows.values());
    // Rows made after the rest of the window would otherwise come last in the Tab order.
    const QList<QPushButton *> presetButtons = m_presetBar->findChildren<QPushButton *>();
    // The order is image rows, lens rows, preset buttons, then the check box. The box is no
    // QPushButton, so findChildren does not return it and it is added by hand.
    chainFocus(imageFocus + lensFocus
               + QList<QWidget *>(presetButtons.cbegin(), presetButtons.cend())
               + QList<QWidget *> {m_presetOnOpenCheck});
}

void MainWindow::clearControlsPanel()
{
    // The rows refer to widgets in the two layouts, so the map is emptied first and no entry is
    // left pointing at a widget that has been cleared away.
    m_controlRows.clear();
    clearLayout(m_imageControlsLayout);
    clearLayout(m_lensControlsLayout);
}

// Reads the device's list and copies each record into the row with the same id. A record without a
// row is skipped, and a row whose id is no longer listed keeps what it showed. m_nativeControls
// must not be null here; the callers of showPresetOutcome test it beforehand.
void MainWindow::refreshControlRows()
{
    for (const CameraControlInfo &control : m_nativeControls->controls()) {
        const auto row = m_controlRows.constFind(control.id);
        if (row != m_controlRows.cend())
            showControlRecord(*row, control);
    }
}

// Saving, applying and applying on open all take the group from here, so they meet in the same
// place in the settings.
QString MainWindow::controlPresetGroup() const
{
    return presetGroupName(m_currentCameraName);
}

void MainWindow::saveControlPreset()
{
    // The camera name selects the group and is stored with the preset, so nothing can be saved
    // without one.
    if (!m_nativeControls || m_currentCameraName.isEmpty())
        return;
    QSettings settings;
    settings.beginGroup(controlPresetGroup());
    storeControlPreset(settings, m_currentCameraName, m_nativeControls->controls());
    settings.endGroup();
    // QSettings may delay its writing. Syncing now makes the status below reflect the real write;
    // otherwise success could be announced before a failure shows up.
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
    // The match is tested before anything reaches the device, so a camera without a preset of its
    // own keeps its current values and the user just gets a message.
    if (!presetBelongsTo(settings, m_currentCameraName)) {
        settings.endGroup();
        m_statusCard->setText(tr("当前摄像头还没有已保存的设置"));
        return;
    }
    const PresetOutcome outcome = applyStoredPreset(*m_nativeControls, settings);
    settings.endGroup();
    // The two texts number their markers differently: in the first, %1 takes the failed names and
    // %2 the count of successes, while in the second %1 is the count.
    showPresetOutcome(outcome, tr("部分参数未应用：%1（成功 %2 项）"),
                      tr("应用成功：已更新 %1 项参数"));
}

// Does its own check for a stored preset, because applyControlPreset would answer a missing one
// with a message, which is out of place when the user pressed no button.
void MainWindow::applyControlPresetOnOpen()
{
    if (m_currentCameraName.isEmpty() || !presetAppliedOnOpen(m_currentCameraName))
        return;
    QSettings settings;
    settings.beginGroup(controlPresetGroup());
    if (presetBelongsTo(settings, m_currentCameraName))
        applyControlPreset();
}

void MainWindow::restoreInitialControls()
{
    if (!m_nativeControls)
        return;
    // Unlike the preset functions this needs no camera name, as it opens no settings group.
    const PresetOutcome outcome = restoreInitialSettings(*m_nativeControls);
    showPresetOutcome(outcome, tr("部分参数未恢复：%1（成功 %2 项）"),
                      tr("恢复成功：已恢复 %1 项初始设置"));
}

// The rows show what the device took; the status card what failed, or how many succeeded.
void MainWindow::showPresetOutcome(const PresetOutcome &outcome, const QString &partlyFailed,
                                   const QString &succeeded)
{
    // Comes before the choice of message because a partly failed run has still changed some
    // controls, and their rows must show it.
    refreshControlRows();
    if (!outcome.failedNames.isEmpty()) {
        qCWarning(lcControls) << "not written:" << outcome.failedNames;
        // Both values go into one arg() call, so a percent marker inside a control name is not
        // filled in by the count.
        m_statusCard->setText(partlyFailed.arg(joinedControlNames(outcome.failedNames),
                                               QString::number(outcome.succeeded)));
    } else {
        m_statusCard->setText(succeeded.arg(outcome.succeeded));
    }
}

// Copies the state of the QCamera into the exposure and zoom sliders. Without a camera the default
// CameraAdjustments decides on labels, enabling and visibility.
void MainWindow::refreshCameraAdjustments()
{
    // Both blockers last until the function returns. setRange and setValue can each emit
    // valueChanged, and the handlers would then send the camera's own state back to it as a new
    // request.
    const QSignalBlocker exposureBlocker(m_exposureSlider);
    const QSignalBlocker zoomBlocker(m_zoomSlider);

    CameraAdjustments adjustments;
    if (const QCamera *camera = m_connection->camera()) {
        CameraAdjustmentInputs inputs;
        inputs.exposureCompensationSupported
            = camera->supportedFeatures().testFlag(QCamera::Feature::ExposureCompensation);
        inputs.exposureCompensation = camera->exposureCompensation();
        inputs.minimumZoomFactor = camera->minimumZoomFactor();
        inputs.maximumZoomFactor = camera->maximumZoomFactor();
        inputs.zoomFactor = camera->zoomFactor();
        // Uses the same test as rebuildControlsPanel, which also shows or hides the zoom group.
        inputs.hasHardwareZoom
            = m_nativeControls && listsHardwareZoom(m_nativeControls->controls());
        adjustments = cameraAdjustments(inputs);
    }

    // The range goes first, so the slider does not clamp the value to its old range.
    if (adjustments.exposureEnabled) {
        m_exposureSlider->setRange(adjustments.exposureMinimum, adjustments.exposureMaximum);
        m_exposureSlider->setValue(adjustments.exposureValue);
    }
    // Set in both cases: a slider that is not enabled keeps its earlier range and position, while
    // its label and visibility are still updated.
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

QWidget *MainWindow::buildControlsPage()
{
    auto *parameterPage = new QWidget;
    auto *parameterLayout = new QVBoxLayout(parameterPage);
    parameterLayout->setContentsMargins(0, 8, 0, 0);
    auto *parameterTabs = new QTabWidget;
    parameterTabs->setObjectName("parameterTabs");
    parameterLayout->addWidget(parameterTabs, 1);

    QVBoxLayout *exposurePage = addScrollPage(parameterTabs, tr("曝光与色彩"));
    exposurePage->setSpacing(8);
    auto *exposureGroup = new QGroupBox(literalTitle(tr("曝光补偿")));
    auto *exposureLayout = new QVBoxLayout(exposureGroup);
    // Slider and label are taken as references to pointers, so the call below stores the new
    // widgets in the members themselves.
    const auto addSliderRow
        = [exposureGroup, exposureLayout](const QString &title, QSlider *&slider, QLabel *&value) {
              auto *row = new QHBoxLayout;
              row->addWidget(plainLabel(title, exposureGroup));
              row->addStretch();
              value = plainLabel(QStringLiteral("--"), exposureGroup);
              row->addWidget(value);
              // The group box must be the direct parent, since refreshCameraAdjustments reaches it
              // through parentWidget() to hide the whole group.
              slider = new QSlider(Qt::Horizontal, exposureGroup);
              slider->setAccessibleName(title);
              exposureLayout->addLayout(row);
              exposureLayout->addWidget(slider);
          };
    addSliderRow(tr("曝光补偿"), m_exposureSlider, m_exposureValueLabel);
    exposurePage->addWidget(exposureGroup);
    auto *imageGroup = new QGroupBox(literalTitle(tr("色彩与曝光")));
    m_imageControlsLayout = new QVBoxLayout(imageGroup);
    m_imageControlsLayout->addWidget(plainLabel(tr("选择摄像头后读取硬件参数")));
    // Decided once, here, so m_nativeControls has to be set before the page is built.
    imageGroup->setVisible(m_nativeControls != nullptr);
    exposurePage->addWidget(imageGroup);
    exposurePage->addStretch();

    QVBoxLayout *lensPage = addScrollPage(parameterTabs, tr("对焦与变焦"));
    auto *zoomGroup = new QGroupBox(literalTitle(tr("变焦")));
    auto *zoomLayout = new QVBoxLayout(zoomGroup);
    m_zoomValueLabel = plainLabel(QStringLiteral("--"), zoomGroup);
    // As with exposure, parentWidget() has to lead to the group box, for both functions that show
    // or hide it.
    m_zoomSlider = new QSlider(Qt::Horizontal, zoomGroup);
    m_zoomSlider->setAccessibleName(tr("变焦"));
    zoomLayout->addWidget(m_zoomValueLabel);
    zoomLayout->addWidget(m_zoomSlider);
    lensPage->addWidget(zoomGroup);
    auto *lensGroup = new QGroupBox(literalTitle(tr("镜头控制")));
    m_lensControlsLayout = new QVBoxLayout(lensGroup);
    lensPage->addWidget(lensGroup);
    lensPage->addStretch();

    m_presetBar = new QWidget;
    // Stays disabled until rebuildControlsPanel finds at least one control.
    m_presetBar->setEnabled(false);
    auto *presetLayout = new QGridLayout(m_presetBar);
    presetLayout->setContentsMargins(0, 4, 0, 0);
    auto *saveParametersButton = new QPushButton(tr("保存参数"));
    saveParametersButton->setToolTip(tr("保存当前摄像头的参数"));
    auto *applyParametersButton = new QPushButton(tr("应用参数"));
    applyParametersButton->setToolTip(tr("应用之前保存的参数"));
    auto *restoreParametersButton = new QPushButton(tr("恢复初始设置"));
    restoreParametersButton->setToolTip(tr("恢复本次打开摄像头时的参数和自动模式"));
    presetLayout->addWidget(saveParametersButton, 0, 0);
    presetLayout->addWidget(applyParametersButton, 0, 1);
    presetLayout->addWidget(restoreParametersButton, 1, 0, 1, 2);
    m_presetOnOpenCheck = new QCheckBox(tr("打开摄像头时应用已保存的参数"));
    m_presetOnOpenCheck->setToolTip(tr("每次打开此摄像头时，自动应用之前为它保存的参数"));
    presetLayout->addWidget(m_presetOnOpenCheck, 2, 0, 1, 2);
    parameterLayout->addWidget(m_presetBar);

    connect(saveParametersButton, &QPushButton::clicked, this, [this] { saveControlPreset(); });
    connect(applyParametersButton, &QPushButton::clicked, this, [this] { applyControlPreset(); });
    connect(restoreParametersButton, &QPushButton::clicked, this,
            [this] { restoreInitialControls(); });
    // The choice is stored per camera name; with no name there is nothing to store it under, so
    // the click is ignored.
    connect(m_presetOnOpenCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_currentCameraName.isEmpty())
            setPresetAppliedOnOpen(m_currentCameraName, on);
    });

    // The label takes its text from the request, not from a value read back, so it follows the
    // slider at once.
    connect(m_exposureSlider, &QSlider::valueChanged, this, [this](int value) {
        const ExposureRequest request = exposureRequestForSliderValue(value);
        m_connection->setExposureCompensation(request.compensation);
        m_exposureValueLabel->setText(request.label);
    });
    connect(m_zoomSlider, &QSlider::valueChanged, this, [this](int value) {
        const ZoomRequest request = zoomRequestForSliderValue(value);
        m_connection->zoomTo(request.factor, request.rate);
        m_zoomValueLabel->setText(request.label);
    });
    return parameterPage;
}
