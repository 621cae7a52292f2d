// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "camera/cameraconnection.h"
#include "camera/cameralist.h"
#include "window/controlspanel.h"

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QString>
#include <QTimer>

#include <memory>

class NativeCameraControls;
struct PresetOutcome;
class QCameraDevice;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QFrame;
class QGroupBox;
class MicrophoneLevel;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QVideoFrame;
class Recording;
class SnapshotWriter;
class VideoPreviewWidget;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    // With the given hardware-controls backend instead of the platform's (null: none), starting
    // with the camera that requestedCamera names (--camera) instead of the remembered one, and
    // with the camera connection's waits in timings.
    explicit MainWindow(std::unique_ptr<NativeCameraControls> nativeControls,
                        const QString &requestedCamera = QString(),
                        const CameraTimings &timings = CameraTimings(), QWidget *parent = nullptr);
    ~MainWindow() override;

signals:
    // The connection badge took a new text; state is its style state ("ready", "waiting", ...).
    void connectionBadgeChanged(const QString &text, const QString &state);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void refreshDevices();
    void selectCamera(int index);
    void selectFormat(int index);
    void toggleCamera();
    void updateCameraState();
    void showCameraError();
    void takeSnapshot();
    void toggleRecording();
    void handleDeviceChange();
    void exportDiagnostics();

private:
    // Window frame, language selector and full screen (mainwindow.cpp).
    void buildUi();
    QFrame *buildHeader(QWidget *parent);
    QGroupBox *buildCameraGroup(); // mainwindow_camera.cpp
    QWidget *buildControlsPage(); // mainwindow_controls.cpp
    QWidget *buildCapturePage(); // mainwindow_capture.cpp
    void changeLanguage(const QString &language);
    void toggleFullScreen(QFrame *headerBar, QFrame *sidePanel, QPushButton *collapseButton,
                          QPushButton *fullscreenButton);

    // Devices, and the camera connection's state as the window shows it (mainwindow_camera.cpp).
    void requestCameraPermission();
    void leaveChangedCamera();
    void settleDeviceChange();
    void prepareCamera(const QCameraDevice &device);
    void handleCameraStarted(const QCameraDevice &device);
    void populateFormats(const QCameraDevice &device);
    void handleVideoFrame(const QVideoFrame &frame);
    void setConnectionBadge(const QString &text, const QString &state);
    int preferredDeviceIndex(const QList<QCameraDevice> &devices);

    // Hardware controls, presets, exposure compensation and zoom (mainwindow_controls.cpp).
    void rebuildControlsPanel();
    void clearControlsPanel();
    void refreshControlRows();
    void showPresetOutcome(const PresetOutcome &outcome, const QString &partlyFailed,
                           const QString &succeeded);
    QString controlPresetGroup() const;
    void saveControlPreset();
    void applyControlPreset();
    void restoreInitialControls();
    void refreshCameraAdjustments();

    // Output folders, snapshots and recording (mainwindow_capture.cpp).
    void openOutputFolder(const QString &path, const QString &label);
    void openPicturesFolder();
    void openVideosFolder();
    void connectRecording();
    QLayout *buildMicrophoneRow();
    void populateMicrophones();
    void updateMicrophone();
    void showRecordingWidgets(bool recording);
    void showSnapshotWritten(const QString &path, bool ok);

    CameraList m_cameraList;
    QMediaCaptureSession m_captureSession;
    std::unique_ptr<CameraConnection> m_connection;
    std::unique_ptr<NativeCameraControls> m_nativeControls;
    std::unique_ptr<Recording> m_recording;
    std::unique_ptr<MicrophoneLevel> m_microphoneLevel;
    QMediaDevices m_mediaDevices; // tells when the audio inputs change
    // Destroyed before the widgets, once the snapshots still queued are written.
    std::unique_ptr<SnapshotWriter> m_snapshotWriter;
    VideoPreviewWidget *m_preview = nullptr;
    QComboBox *m_deviceCombo = nullptr;
    QComboBox *m_formatCombo = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_snapshotButton = nullptr;
    QPushButton *m_recordButton = nullptr;
    QLabel *m_statusCard = nullptr;
    QLabel *m_connectionBadge = nullptr;
    QCheckBox *m_mirrorCheck = nullptr;
    QCheckBox *m_flipCheck = nullptr;
    QComboBox *m_rotationCombo = nullptr;
    QSlider *m_exposureSlider = nullptr;
    QLabel *m_exposureValueLabel = nullptr;
    QSlider *m_zoomSlider = nullptr;
    QLabel *m_zoomValueLabel = nullptr;
    QVBoxLayout *m_imageControlsLayout = nullptr;
    QVBoxLayout *m_lensControlsLayout = nullptr;
    QWidget *m_presetBar = nullptr;
    QLabel *m_recordingStatus = nullptr;
    QComboBox *m_microphoneCombo = nullptr;
    QProgressBar *m_microphoneMeter = nullptr;
    QLabel *m_microphoneNote = nullptr;
    QString m_currentCameraName;
    QByteArray m_currentCameraId;
    QByteArray m_lastDeviceId;
    QString m_requestedCamera; // --camera, until the first device refresh
    bool m_devicesChanging = false; // the list changed; the camera waits for it to settle
    QHash<int, ControlRow> m_controlRows; // the panel's rows by control id

    friend struct MainWindowProbe;
};
