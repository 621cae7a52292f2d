#pragma once

#include "window/devicelistfilter.h"

#include <QByteArray>
#include <QMainWindow>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QString>
#include <QTimer>

#include <memory>

class NativeCameraControls;
class QCamera;
class QCameraDevice;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMediaRecorder;
class QPushButton;
class QSlider;
class QVBoxLayout;
class QVideoFrame;
class VideoPreviewWidget;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

private slots:
    void refreshDevices();
    void selectCamera(int index);
    void selectFormat(int index);
    void toggleCamera();
    void updateCameraState();
    void showCameraError();
    void takeSnapshot();
    void toggleRecording();
    void updateRecorderState();
    void showRecorderError();
    void handleDeviceChange();
    void exportDiagnostics();

private:
    // Window frame, language selector and full screen (mainwindow.cpp).
    void buildUi();
    void changeLanguage(const QString &language);
    void toggleFullScreen(QFrame *headerBar, QFrame *sidePanel, QPushButton *collapseButton,
                          QPushButton *fullscreenButton);

    // Camera connection (mainwindow_camera.cpp).
    void requestCameraPermission();
    void prepareCamera(const QCameraDevice &device);
    void startCamera(const QCameraDevice &device, quint64 token, bool compatibleFormat);
    void stopCamera();
    void populateFormats(const QCameraDevice &device);
    void handleVideoFrame(const QVideoFrame &frame);
    void handleNoVideo(quint64 token);
    void setConnectionBadge(const QString &text, const QString &state);
    QList<QCameraDevice> videoInputs();

    // Hardware controls, presets, exposure compensation and zoom (mainwindow_controls.cpp).
    void rebuildControlsPanel();
    QString controlPresetGroup() const;
    void saveControlPreset();
    void applyControlPreset();
    void restoreInitialControls();
    void refreshCameraAdjustments();

    // Output folders, snapshots and recording (mainwindow_capture.cpp).
    void openOutputFolder(const QString &path, const QString &label);
    void openPicturesFolder();
    void openVideosFolder();
    void updateRecordingTime(qint64 durationMs);
    void stopRecording();
    void finishRecording();

    QMediaDevices m_mediaDevices;
    QTimer m_deviceRefreshTimer;
    QMediaCaptureSession m_captureSession;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<NativeCameraControls> m_nativeControls;
    std::unique_ptr<QMediaRecorder> m_recorder;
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
    QString m_recordingFolder;
    bool m_recordingOutOfSpace = false;
    bool m_recordingDiskFull = false;
    // The camera's frames while a recording runs, to compare with the frames its file keeps.
    bool m_countingRecordingFrames = false;
    qint64 m_recordingFramesDelivered = 0;
    QString m_currentCameraName;
    QByteArray m_currentCameraId;
    QByteArray m_lastDeviceId;
    bool m_frameReceived = false;
    bool m_wantCameraActive = true;
    qint32 m_noFrameRetries = 0;
    quint64 m_cameraGeneration = 0;
    DeviceListFilter m_deviceListFilter;

    friend struct MainWindowProbe;
};
