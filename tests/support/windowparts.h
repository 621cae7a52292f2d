// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settingskeys.h"
#include "capture/recording.h"
#include "preview/videopreviewwidget.h"
#include "window/mainwindow.h"

#include <QCamera>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMediaRecorder>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

// The window as a test drives it: its widgets found by object name, its state read through the
// public API of the objects under it.
struct WindowParts
{
    // Gives a test short names for the parts of one MainWindow. Widgets are found through named(),
    // while the state of the camera and the recording is read from the objects the window hands
    // out. Nothing is cached: each call looks again, so the answer fits the window as it is at
    // that moment. The struct holds only a reference, so the window must outlive it. The preset
    // helpers go through the buttons, so they act only when the window allows it.
    explicit WindowParts(MainWindow &window)
        : w(window)
    { }

    // Searches the whole tree under the window for an object of this type and name. A missing one
    // ends the test program with a message, so callers can use the result without a null check.
    template<typename Widget> Widget *named(const char *name) const
    {
        Widget *found = w.findChild<Widget *>(QLatin1String(name));
        if (!found)
            qFatal("the window has no %s named \"%s\"", Widget::staticMetaObject.className(), name);
        return found;
    }

    CameraList &cameraList() { return w.cameraList(); }
    CameraConnection &connection() const { return w.cameraConnection(); }
    QCamera *camera() const { return connection().camera(); }
    NativeCameraControls *nativeControls() const { return w.nativeControls(); }
    Recording &recording() const { return w.recording(); }
    // The recorder stays the recording's; the pointer is only for calls and signal spies.
    QMediaRecorder *recorder() const { return &recording().recorder(); }
    SnapshotWriter *snapshotWriter() const { return &w.snapshotWriter(); }
    // Found by type and not by name, so unlike the widgets from named() this one can be null.
    VideoPreviewWidget *preview() const { return w.findChild<VideoPreviewWidget *>(); }

    QComboBox *deviceCombo() const { return named<QComboBox>("deviceCombo"); }
    QComboBox *formatCombo() const { return named<QComboBox>("formatCombo"); }
    QPushButton *refreshButton() const { return named<QPushButton>("refreshButton"); }
    QPushButton *startButton() const { return named<QPushButton>("startButton"); }
    QPushButton *snapshotButton() const { return named<QPushButton>("snapshotButton"); }
    QPushButton *recordButton() const { return named<QPushButton>("recordButton"); }
    QLabel *statusCard() const { return named<QLabel>("statusCard"); }
    QLabel *connectionBadge() const { return named<QLabel>("connectionBadge"); }
    QCheckBox *mirrorCheck() const { return named<QCheckBox>("mirrorCheck"); }
    QCheckBox *flipCheck() const { return named<QCheckBox>("flipCheck"); }
    QComboBox *rotationCombo() const { return named<QComboBox>("rotationCombo"); }
    QSlider *exposureSlider() const { return named<QSlider>("exposureSlider"); }
    QLabel *exposureValueLabel() const { return named<QLabel>("exposureValue"); }
    QSlider *zoomSlider() const { return named<QSlider>("zoomSlider"); }
    QLabel *zoomValueLabel() const { return named<QLabel>("zoomValue"); }
    // A layout is a QObject too, so named() finds it by object name just as it finds a widget.
    QVBoxLayout *imageControlsLayout() const { return named<QVBoxLayout>("imageControls"); }
    QVBoxLayout *lensControlsLayout() const { return named<QVBoxLayout>("lensControls"); }
    QWidget *presetBar() const { return named<QWidget>("presetBar"); }
    QLabel *recordingStatus() const { return named<QLabel>("recordingStatus"); }
    QComboBox *microphoneCombo() const { return named<QComboBox>("microphoneCombo"); }
    QProgressBar *microphoneMeter() const { return named<QProgressBar>("microphoneMeter"); }
    QLabel *microphoneNote() const { return named<QLabel>("microphoneNote"); }

    // The preset bar's buttons, clicked as a user would: a disabled one does nothing.
    void saveControlPreset() const { named<QPushButton>("savePresetButton")->click(); }
    // click() emits its signals before it returns, so slots connected directly have already run by
    // then.
    void applyControlPreset() const { named<QPushButton>("applyPresetButton")->click(); }
    void restoreInitialControls() const { named<QPushButton>("restorePresetButton")->click(); }

    // The camera the window shows is the connection's.
    QString currentCameraName() const { return connection().device().description(); }
    // A null QCameraDevice has an empty id, so an empty result means that the connection has no
    // device.
    QByteArray currentCameraId() const { return connection().device().id(); }
    // The camera chosen last, as the next start reads it.
    QByteArray lastDeviceId() const { return readSetting(Settings::LastDeviceId); }
    bool frameReceived() const { return connection().frameReceived(); }
    bool wantCameraActive() const { return connection().wantsActive(); }
    // Read from the connection's count of restarts.
    int noFrameRetries() const { return connection().restarts(); }
    quint64 cameraGeneration() const { return connection().generation(); }

    // A reference member: the struct can be copied, and the copy drives the same window, but it
    // cannot be assigned to another one.
    MainWindow &w;
};
