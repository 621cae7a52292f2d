// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "capture/recording.h"
#include "window/mainwindow.h"

#include <QCamera>
#include <QMediaRecorder>
#include <QProgressBar>

// Reaches the window's private members, so tests can check state that no widget shows.
struct MainWindowProbe
{
    // Forwards each call straight to the window's private members and methods, which takes a
    // friend declaration in MainWindow. Nothing is cached, so each call gives the window's present
    // state. The window keeps ownership of what is returned and must outlive the probe.
    explicit MainWindowProbe(MainWindow &window)
        : w(window)
    { }

    CameraList &cameraList() { return w.m_cameraList; }
    QMediaCaptureSession &captureSession() { return w.m_captureSession; }
    CameraConnection &connection() { return *w.m_connection; }
    QCamera *camera() { return w.m_connection->camera(); }
    // Null while the window holds no native controls, so check before use. The accessors that
    // return references, such as connection() and recording(), dereference instead and need their
    // object to exist.
    NativeCameraControls *nativeControls() { return w.m_nativeControls.get(); }
    Recording &recording() { return *w.m_recording; }
    QMediaRecorder *recorder() { return &w.m_recording->recorder(); }
    SnapshotWriter *snapshotWriter() { return w.m_snapshotWriter.get(); }
    VideoPreviewWidget *preview() { return w.m_preview; }
    QComboBox *deviceCombo() { return w.m_deviceCombo; }
    QComboBox *formatCombo() { return w.m_formatCombo; }
    QPushButton *startButton() { return w.m_startButton; }
    QPushButton *snapshotButton() { return w.m_snapshotButton; }
    QPushButton *recordButton() { return w.m_recordButton; }
    QLabel *statusCard() { return w.m_statusCard; }
    QLabel *connectionBadge() { return w.m_connectionBadge; }
    QCheckBox *mirrorCheck() { return w.m_mirrorCheck; }
    QCheckBox *flipCheck() { return w.m_flipCheck; }
    QComboBox *rotationCombo() { return w.m_rotationCombo; }
    QSlider *exposureSlider() { return w.m_exposureSlider; }
    QLabel *exposureValueLabel() { return w.m_exposureValueLabel; }
    QSlider *zoomSlider() { return w.m_zoomSlider; }
    QLabel *zoomValueLabel() { return w.m_zoomValueLabel; }
    QVBoxLayout *imageControlsLayout() { return w.m_imageControlsLayout; }
    QVBoxLayout *lensControlsLayout() { return w.m_lensControlsLayout; }
    QWidget *presetBar() { return w.m_presetBar; }
    QLabel *recordingStatus() { return w.m_recordingStatus; }
    QComboBox *microphoneCombo() { return w.m_microphoneCombo; }
    QProgressBar *microphoneMeter() { return w.m_microphoneMeter; }
    QLabel *microphoneNote() { return w.m_microphoneNote; }
    // A reference to the window's own field, as with the two ids below: it follows later changes.
    // Copy the value to compare before and after.
    const QString &currentCameraName() const { return w.m_currentCameraName; }
    const QByteArray &currentCameraId() const { return w.m_currentCameraId; }
    const QByteArray &lastDeviceId() const { return w.m_lastDeviceId; }
    bool frameReceived() const { return w.m_connection->frameReceived(); }
    // This and the next two go by other names in the connection: wantsActive(), restarts() and
    // generation().
    bool wantCameraActive() const { return w.m_connection->wantsActive(); }
    int noFrameRetries() const { return w.m_connection->restarts(); }
    quint64 cameraGeneration() const { return w.m_connection->generation(); }

    // Writes the stored name only; the camera id and the connection stay as they were.
    void setCurrentCameraName(const QString &name) { w.m_currentCameraName = name; }
    // From here on the window's own private methods run directly, without a click or signal to set
    // them off.
    void rebuildControlsPanel() { w.rebuildControlsPanel(); }
    QString controlPresetGroup() const { return w.controlPresetGroup(); }
    void saveControlPreset() { w.saveControlPreset(); }
    void applyControlPreset() { w.applyControlPreset(); }
    void restoreInitialControls() { w.restoreInitialControls(); }
    void refreshCameraAdjustments() { w.refreshCameraAdjustments(); }

    MainWindow &w;
};
