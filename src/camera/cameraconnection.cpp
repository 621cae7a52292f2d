// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/cameraconnection.h"

#include "app/logging.h"
#include "camera/cameraformats.h"
#include "camera/cameralist.h"
#include "camera/programuptime.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

qreal frameRateOf(const QVideoFrame &frame)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    return frame.surfaceFormat().streamFrameRate();
#else
    return frame.surfaceFormat().frameRate();
#endif
}

} // namespace

CameraTimings programTimings()
{
    CameraTimings timings;
    timings.programUptimeMs = programUptimeMs;
    return timings;
}

CameraConnection::CameraConnection(QMediaCaptureSession *session, QVideoSink *previewSink,
                                   DeviceLookup lookup, const CameraTimings &timings,
                                   QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_lookup(std::move(lookup))
    , m_timings(timings)
    , m_startWait(timings.timers->createCountdown())
    , m_noPictureWait(timings.timers->createCountdown())
    , m_formatCheckWait(timings.timers->createCountdown())
{
    // Shown before any camera joins: Qt 6.4 attaches a sink set after the camera to the running
    // stream, and now and then leaves it paused on the first frame, which stalls the camera.
    // The sink then stays with the session: detaching and attaching it again stalls this thread
    // for a second and the next camera shows no picture.
    m_session->setVideoSink(previewSink);
    connect(previewSink, &QVideoSink::videoFrameChanged, this, &CameraConnection::handleFrame);
    QTimer::singleShot(0, this, [this] { m_eventLoopRan = true; });
    m_clock.start();
    m_frameRateTimer.setInterval(m_timings.frameRateReadingMs);
    connect(&m_frameRateTimer, &QTimer::timeout, this, &CameraConnection::readFrameRate);
}

CameraConnection::~CameraConnection()
{
    closeCamera();
}

void CameraConnection::prepare(const QCameraDevice &device, const QCameraFormat &format)
{
    const quint64 token = ++m_generation;
    stopCamera();
    qCDebug(lcCamera) << "preparing" << device.description() << device.id();
    m_device = device;
    m_chosenFormat = format;
    m_restarts = 0;
    setState(State::Preparing, device.description());
    int delayMs = m_timings.startDelayMs;
    if (!m_eventLoopRan && m_timings.programUptimeMs)
        delayMs = int(qBound<qint64>(0, delayMs - m_timings.programUptimeMs(), qint64(delayMs)));
    m_startWait->wait(delayMs, [this, device, token] { start(device, token, false); });
}

void CameraConnection::followDevices(CameraList &list)
{
    m_list = &list;
    connect(&list, &CameraList::changeNoticed, this, &CameraConnection::handleDeviceChange);
    connect(&list, &CameraList::devicesChanged, this, &CameraConnection::settleDeviceChange);
}

void CameraConnection::handleDeviceChange()
{
    // Qt 6.4's start-up repeat, or a device that isn't a camera: nothing the user would see.
    if (!m_devicesChanging && !sameCameras(m_list->devices(), m_list->devicesNow()))
        leaveChangedCamera();
}

void CameraConnection::leaveChangedCamera()
{
    qCDebug(lcCamera) << "video inputs changed";
    m_devicesChanging = true;
    // Told before the camera closes, so that a recording of it ends first.
    setState(State::DevicesChanging);
    ++m_generation;
    stopCamera();
    m_device = QCameraDevice();
}

void CameraConnection::settleDeviceChange()
{
    const QList<QCameraDevice> shown = m_list->devices();
    m_list->update();
    // A camera in trouble starts again: it may have been replugged within the settling time.
    if (!m_devicesChanging && !hasFailed() && sameCameras(shown, m_list->devices()))
        return;
    if (!m_devicesChanging)
        leaveChangedCamera();
    m_devicesChanging = false;
    emit devicesSettled();
}

void CameraConnection::release()
{
    ++m_generation;
    stopCamera();
    m_device = QCameraDevice();
    m_state = State::Idle;
}

void CameraConnection::cancelPending()
{
    ++m_generation;
}

void CameraConnection::start(const QCameraDevice &device, quint64 token, bool compatibleFormat)
{
    if (token != m_generation)
        return;
    m_format = compatibleFormat ? ::compatibleFormat(device.videoFormats()) : m_chosenFormat;
    m_exposureCompensation = 0.0f;
    m_zoomFactor = 1.0f;
    m_started = true;
    m_frameReceived = false;
    // Created only when it is to run: an open camera holds the device.
    if (m_wantActive)
        openCamera();
    emit cameraStarted(device);
    setState(compatibleFormat ? State::StartingCompatible : State::Starting, device.description());
    if (m_camera)
        m_camera->setActive(true);

    m_noPictureWait->wait(m_timings.noPictureMs, [this, token] {
        if (token == m_generation && m_camera && m_wantActive && !m_frameReceived)
            handleNoVideo(token);
    });
}

void CameraConnection::openCamera()
{
    m_camera = std::make_unique<QCamera>(m_device);
    connect(m_camera.get(), &QCamera::activeChanged, this, &CameraConnection::handleActiveChanged);
    connect(m_camera.get(), &QCamera::errorOccurred, this, &CameraConnection::handleCameraError);
    m_camera->setCameraFormat(m_format);
    if (m_exposureCompensation != 0.0f)
        m_camera->setExposureCompensation(m_exposureCompensation);
    if (m_zoomFactor != 1.0f)
        m_camera->setZoomFactor(m_zoomFactor);
    // Formatted before it joins the session: Qt 6.4 streams a camera as soon as it joins, and a
    // format set then renegotiates the running stream, which now and then stalls the preview.
    m_session->setCamera(m_camera.get());
}

void CameraConnection::closeCamera()
{
    if (m_camera) {
        // The caller reports this stop, not the camera's own signals.
        disconnect(m_camera.get(), nullptr, this, nullptr);
        m_camera->setActive(false);
    }
    m_session->setCamera(nullptr);
    m_camera.reset();
    m_frameReceived = false;
    m_frameRateTimer.stop();
}

void CameraConnection::stopCamera()
{
    const bool hadCamera = m_started || m_camera;
    closeCamera();
    m_started = false;
    if (hadCamera)
        emit cameraReleased();
}

void CameraConnection::setRunning(bool running)
{
    if (!m_started)
        return;
    m_wantActive = running;
    if (running == (m_camera != nullptr))
        return;
    if (running)
        resumeCamera();
    else
        pauseCamera();
}

void CameraConnection::pauseCamera()
{
    closeCamera();
    // A frame still shown holds a buffer of the camera's, and with it the device.
    emit cameraReleased();
    emit activeChanged(false);
    setState(State::Stopped);
}

void CameraConnection::resumeCamera()
{
    // A picture of its own: frames still queued from before the stop are no proof.
    m_frameReceived = false;
    openCamera();
    m_camera->setActive(true);
}

void CameraConnection::setFormat(const QCameraFormat &format)
{
    m_frameReceived = false;
    m_format = format;
    m_chosenFormat = format;
    if (m_camera && m_camera->isActive()) {
        // A running camera restarts as a new one, formatted before it joins the session: given
        // another format in place, Qt 6.4's live pipeline renegotiates and now and then stalls
        // for good ("Internal data stream error").
        pauseCamera();
        resumeCamera();
    } else if (m_camera) {
        m_camera->setCameraFormat(format);
    }
    const quint64 token = m_generation;
    m_formatCheckWait->wait(m_timings.formatCheckMs, [this, token] {
        if (token == m_generation && m_camera && m_camera->isActive() && !m_frameReceived)
            setState(State::FormatWithoutPicture);
    });
}

void CameraConnection::setExposureCompensation(float compensation)
{
    m_exposureCompensation = compensation;
    if (m_camera)
        m_camera->setExposureCompensation(compensation);
}

void CameraConnection::zoomTo(float factor, float rate)
{
    m_zoomFactor = factor;
    if (m_camera)
        m_camera->zoomTo(factor, rate);
}

bool CameraConnection::isActive() const
{
    return m_camera && m_camera->isActive();
}

void CameraConnection::handleFrame(const QVideoFrame &frame)
{
    // Qt 6.4 keeps an inactive camera's pipeline streaming; its frames are no picture to report.
    if (!frame.isValid() || !isActive())
        return;
    if (m_frameReceived) {
        m_frameRateMeter.addFrame(m_clock.nsecsElapsed() / 1000, frame.startTime());
        return;
    }
    // Frames still queued from before a format change would claim the new format works.
    if (!m_format.isNull() && frame.size() != m_format.resolution())
        return;
    m_frameReceived = true;
    m_frameRateMeter.reset();
    m_frameRateMeter.addFrame(m_clock.nsecsElapsed() / 1000, frame.startTime());
    m_frameRateTimer.start();
    m_pictureSize = frame.size();
    // A frame that does not say has the rate of the format chosen, if one was.
    const qreal rate = frameRateOf(frame);
    m_frameRate = rate > 0 ? rate : m_format.maxFrameRate();
    setState(State::Previewing);
}

void CameraConnection::handleNoVideo(quint64 token)
{
    if (token != m_generation || m_device.isNull())
        return;
    const QCameraDevice device = m_lookup(m_device.id());
    if (device.isNull()) {
        qCWarning(lcCamera) << "no picture: the camera is no longer listed";
        setState(State::Disconnected);
        return;
    }
    if (m_restarts >= kMaximumRestarts) {
        qCWarning(lcCamera) << "no picture after" << m_restarts << "restarts from"
                            << device.description();
        setState(State::NoVideo);
        return;
    }
    ++m_restarts;
    const bool compatible = m_restarts >= kMaximumRestarts;
    qCWarning(lcCamera) << "no picture from" << device.description() << "- restart" << m_restarts
                        << (compatible ? "with the compatible format" : "");
    setState(State::Retrying, QString::number(m_restarts));
    stopCamera();
    m_startWait->wait(m_timings.retryDelayMs,
                      [this, device, token, compatible] { start(device, token, compatible); });
}

void CameraConnection::handleActiveChanged()
{
    const bool active = m_camera->isActive();
    emit activeChanged(active);
    // FFmpeg reports a busy device before it reports the camera active; the error stands.
    if (m_camera->error() != QCamera::NoError)
        return;
    if (!active)
        setState(State::Stopped);
    else
        setState(m_frameReceived ? State::Running : State::WaitingForPicture);
}

void CameraConnection::handleCameraError()
{
    if (m_camera->error() == QCamera::NoError)
        return;
    qCWarning(lcCamera) << "camera error" << m_camera->error() << m_camera->errorString();
    setState(State::Error, m_camera->errorString());
}

void CameraConnection::readFrameRate()
{
    if (const std::optional<qreal> rate
        = m_frameRateMeter.framesPerSecond(m_clock.nsecsElapsed() / 1000))
        emit frameRateMeasured(*rate, m_frameRateMeter.droppedFrames());
}

void CameraConnection::setState(State state, const QString &detail)
{
    m_state = state;
    emit stateChanged(state, detail);
}
