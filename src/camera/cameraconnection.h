// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/timersource.h"
#include "camera/framerate.h"

#include <QByteArray>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QElapsedTimer>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class CameraList;
class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// How long the camera connection waits at each step, in milliseconds.
struct CameraTimings
{
    int startDelayMs = 500; // preparation to start, so a burst of selections starts one camera
    int noPictureMs = 3500; // start to the restart of a camera that delivered no picture
    int retryDelayMs = 800; // stop to start of such a restart
    int formatCheckMs = 3000; // format change to the hint that the format gave no picture
    int deviceSettleMs = 700; // last device-list notification to reading the list
    int frameRateReadingMs = 500; // between two readings of the delivered frame rate
    // When set, how long the program has been running. The start of a camera prepared before the
    // event loop runs, while the window is still being built, then counts its delay from the
    // program's start: no burst of selections can come before there is a window to select in.
    std::function<qint64()> programUptimeMs;
    // Runs every wait above; a test's runs them in simulated time.
    TimerSource *timers = &systemTimerSource();
};

// The timings of the program itself: the first start counts from the program's start.
CameraTimings programTimings();

// The QCamera of the chosen device, its place in the capture session, and the watchdog for a
// camera that opens but delivers no picture: restarted twice, the second time with a format that
// most cameras deliver, then reported. It reads the preview's frames itself, and follows the
// list the devices come from when given one. Every delayed step carries the generation that was
// current when it was scheduled and drops out once a newer preparation or release came.
//
// A camera that the user stops is closed, not only paused, so the device is free and its light
// goes out; starting it again opens it anew with the format and adjustments chosen before.
class CameraConnection : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Idle, // no device
        Preparing, // a device was chosen; detail: its description
        Starting, // the camera was created; detail: the device's description
        StartingCompatible, // as Starting, on the last restart with the compatible format
        WaitingForPicture, // active, no picture yet
        Running, // active again, a picture had already come
        Previewing, // the first picture came; pictureSize() has its size
        Stopped, // inactive: stopped by the user, or by the camera itself
        Error, // detail: the camera's error text
        Retrying, // no picture; a restart is scheduled; detail: the restart's number
        Disconnected, // no picture, and the device is no longer listed
        NoVideo, // no picture after the last restart
        FormatWithoutPicture, // the format chosen last has given no picture
        DevicesChanging, // the list of cameras changed; the camera waits for it to settle
    };
    Q_ENUM(State)

    static constexpr int kMaximumRestarts = 2;

    // The device listed now under an id, or a null device; read when the watchdog fires, since
    // the notification of a removal may still be on its way.
    using DeviceLookup = std::function<QCameraDevice(const QByteArray &id)>;

    CameraConnection(QMediaCaptureSession *session, QVideoSink *previewSink, DeviceLookup lookup,
                     const CameraTimings &timings = {}, QObject *parent = nullptr);
    ~CameraConnection() override;

    // A new device: the restart count starts again, and the camera starts after the delay with
    // the given format (null: the automatic choice).
    void prepare(const QCameraDevice &device, const QCameraFormat &format = QCameraFormat());
    // No device any more; whatever was scheduled is void.
    void release();
    // Voids what was scheduled and keeps the camera as it is (the window is closing).
    void cancelPending();
    // The user's start and stop; starting also serves a recording asked for while stopped.
    void setRunning(bool running);
    void setFormat(const QCameraFormat &format);
    void setExposureCompensation(float compensation);
    void zoomTo(float factor, float rate);
    // Follows the changes of the list the devices come from: a change that shows closes the
    // camera at once, and devicesSettled() asks for a choice from the list once it has settled.
    void followDevices(CameraList &list);

    // The current device has been started (its camera may be closed: stopped by the user).
    bool isStarted() const { return m_started; }
    bool isActive() const;
    bool wantsActive() const { return m_wantActive; }
    bool frameReceived() const { return m_frameReceived; }
    QCamera *camera() const { return m_camera.get(); }
    const QCameraDevice &device() const { return m_device; }
    QCameraFormat format() const { return m_format; }
    State state() const { return m_state; }
    // The camera reported an error, vanished or gave no picture after its restarts.
    bool hasFailed() const
    {
        return m_state == State::Error || m_state == State::Disconnected
            || m_state == State::NoVideo;
    }
    QSize pictureSize() const { return m_pictureSize; }
    // Frames per second of the picture, as the camera gives it; 0 when it does not say.
    qreal frameRate() const { return m_frameRate; }
    int restarts() const { return m_restarts; }
    quint64 generation() const { return m_generation; }

signals:
    void stateChanged(CameraConnection::State state, const QString &detail);
    // The camera of the device was created (or would have been, were the preview not stopped):
    // formats, hardware controls and adjustments can be read now. Its format is format().
    void cameraStarted(const QCameraDevice &device);
    // The camera was closed: the picture shown is stale, and a frame kept holds the device.
    void cameraReleased();
    void activeChanged(bool active);
    // A few times a second while pictures come: the rate the camera delivers over the last
    // second, and the frames it dropped since its picture came.
    void frameRateMeasured(qreal framesPerSecond, qint64 droppedFrames);
    // The list changed, or a camera in trouble may have been replugged within the settling time:
    // a camera is to be chosen from the list again.
    void devicesSettled();

private:
    void start(const QCameraDevice &device, quint64 token, bool compatibleFormat);
    // Every frame that reaches the preview.
    void handleFrame(const QVideoFrame &frame);
    void handleDeviceChange();
    void leaveChangedCamera();
    void settleDeviceChange();
    void openCamera();
    void closeCamera();
    void stopCamera();
    // The user's stop and start: the camera closes, and opens again with what was chosen.
    void pauseCamera();
    void resumeCamera();
    void handleNoVideo(quint64 token);
    void handleActiveChanged();
    void handleCameraError();
    void setState(State state, const QString &detail = QString());
    void readFrameRate();

    QMediaCaptureSession *m_session;
    DeviceLookup m_lookup;
    CameraTimings m_timings;
    CameraList *m_list = nullptr;
    std::unique_ptr<CountdownClock> m_startWait; // the start after a preparation or a restart
    std::unique_ptr<CountdownClock> m_noPictureWait;
    std::unique_ptr<CountdownClock> m_formatCheckWait;
    std::unique_ptr<QCamera> m_camera;
    QCameraDevice m_device;
    QCameraFormat m_format;
    QCameraFormat m_chosenFormat; // what a start uses, unless it is the compatible restart
    float m_exposureCompensation = 0.0f;
    float m_zoomFactor = 1.0f;
    State m_state = State::Idle;
    QSize m_pictureSize;
    qreal m_frameRate = 0;
    quint64 m_generation = 0;
    int m_restarts = 0;
    bool m_started = false;
    bool m_wantActive = true;
    bool m_frameReceived = false;
    bool m_eventLoopRan = false;
    bool m_devicesChanging = false; // the list changed and has not settled yet
    // The rate of frames as they really come, so on real time.
    FrameRateMeter m_frameRateMeter;
    QElapsedTimer m_clock;
    QTimer m_frameRateTimer;
};
