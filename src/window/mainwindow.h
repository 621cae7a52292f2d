// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "camera/cameraconnection.h"
#include "camera/cameralist.h"
#include "camera/connectionstatus.h"
#include "window/controlspanel.h"

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QStandardPaths>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class NativeCameraControls;
struct PresetOutcome;
class QCameraDevice;
class QCheckBox;
class QCloseEvent;
class QKeyEvent;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class MicrophoneLevel;
class QLabel;
class QLayout;
class QProgressBar;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QVideoFrame;
class Recording;
class SnapshotWriter;
enum class SnapshotOutcome;
class LastCaptureView;
class SavedFileCard;
class SnapshotTimer;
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

    // The objects under the window, whose state it shows.
    CameraList &cameraList() { return m_cameraList; }
    CameraConnection &cameraConnection() const { return *m_connection; }
    Recording &recording() const { return *m_recording; }
    SnapshotWriter &snapshotWriter() const { return *m_snapshotWriter; }
    // Null when the camera's hardware controls are not offered.
    NativeCameraControls *nativeControls() const { return m_nativeControls.get(); }

signals:
    // A message took the status card, whole (a saved file's path is not shortened here).
    void statusShown(const QString &text);
    // The header badge took a new text; state is its style state ("ready", "waiting", "error").
    void connectionShown(const QString &text, const QString &state);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void refreshDevices();
    void selectCamera(int index);
    void selectFormat(int index);
    void toggleCamera();
    void updateCameraState(CameraConnection::State state, const QString &detail);
    void takeSnapshot();
    void toggleRecording();
    void exportDiagnostics();

private:
    // Window frame, language selector and full screen (mainwindow.cpp).
    // What the user reads, each through this one route: the badge and the status card of a
    // connection status, and the status card's messages.
    void showConnection(const ConnectionStatus &status);
    void showStatus(const QString &text);
    void buildUi();
    QFrame *buildHeader(QWidget *parent);
    QGroupBox *buildCameraGroup(); // mainwindow_camera.cpp
    QWidget *buildControlsPage(); // mainwindow_controls.cpp
    QWidget *buildCapturePage(); // mainwindow_capture.cpp
    void changeLanguage(const QString &language);
    void toggleFullScreen(QFrame *headerBar, QFrame *sidePanel, QPushButton *collapseButton,
                          QPushButton *fullscreenButton);
    // The keys for snapshot, recording, preview, mirror and full screen, named in the tooltips.
    void installShortcuts(const std::function<void()> &toggleFullScreen,
                          QPushButton *fullscreenButton);

    // Devices, and the camera connection's state as the window shows it (mainwindow_camera.cpp).
    void requestCameraPermission();
    void prepareCamera(const QCameraDevice &device);
    void handleCameraStarted(const QCameraDevice &device);
    void populateFormats(const QCameraDevice &device);
    void showFrameRate(qreal framesPerSecond, qint64 droppedFrames);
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
    // The saved preset, when the user asked for it at every start of this camera.
    void applyControlPresetOnOpen();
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
    void showSnapshotWritten(const QString &path, SnapshotOutcome outcome);

    // Saved-file messages and the choice of output folders (mainwindow_outputs.cpp).
    // A message naming a file or folder: %1 is its path, shown whole in the card's tooltip.
    void showPathStatus(const QString &message, const QString &path);
    QLayout *buildOutputFolderRows();
    void addOutputFolderRow(QGridLayout *rows, QStandardPaths::StandardLocation location,
                            const QString &buttonText, const QString &label,
                            const std::function<void()> &open);
    // The snapshot timer: a countdown over the picture, then one snapshot or a burst.
    QLayout *buildSnapshotTimerRow();
    void startOrCancelSnapshot();
    bool cancelSnapshotTimer(); // true when there was a countdown or burst to cancel
    // The last snapshot or recording, opened by a click.
    QWidget *buildLastCaptureView();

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
    QString m_previewStatus; // the preview's message as last shown, which frame rates refresh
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
    QCheckBox *m_presetOnOpenCheck = nullptr;
    QLabel *m_recordingStatus = nullptr;
    SavedFileCard *m_savedFileCard = nullptr; // made with the first saved-file message
    SnapshotTimer *m_snapshotTimer = nullptr;
    LastCaptureView *m_lastCapture = nullptr;
    QComboBox *m_snapshotDelayCombo = nullptr;
    QComboBox *m_snapshotBurstCombo = nullptr;
    QComboBox *m_microphoneCombo = nullptr;
    QProgressBar *m_microphoneMeter = nullptr;
    QLabel *m_microphoneNote = nullptr;
    QByteArray m_lastDeviceId;
    QString m_requestedCamera; // --camera, until the first device refresh
    QHash<int, ControlRow> m_controlRows; // the panel's rows by control id
    // The camera the hardware controls were opened on; its presets go by this name.
    QString m_controlsCameraName;
};
