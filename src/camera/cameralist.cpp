#include "camera/cameralist.h"

#include <QDeadlineTimer>

#include <algorithm>

namespace {

bool sameDevices(const QList<QCameraDevice> &a, const QList<QCameraDevice> &b)
{
    const auto same = [](const QCameraDevice &x, const QCameraDevice &y) {
        const DeviceRecord left = deviceRecord(x);
        const DeviceRecord right = deviceRecord(y);
        return left.id == right.id && left.identity == right.identity;
    };
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), same);
}

} // namespace

CameraList::CameraList(bool expectStartupRepeat, int debounceMs, QObject *parent)
    : QObject(parent)
    , m_filter(expectStartupRepeat)
{
    m_debounce.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, before the last change of a burst has settled.
    m_debounce.setTimerType(Qt::PreciseTimer);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &CameraList::devicesChanged);
    connect(&m_mediaDevices, &QMediaDevices::videoInputsChanged, this,
            &CameraList::handleNotification);
}

void CameraList::handleNotification()
{
    const QList<QCameraDevice> now = m_filter.visibleDevices(QMediaDevices::videoInputs(),
                                                             QDeadlineTimer::current().deadline());
    // Within a burst every notification counts, even one that returns to the shown list.
    if (!m_debounce.isActive() && sameDevices(now, m_devices))
        return;
    m_debounce.start();
    emit changeNoticed();
}

void CameraList::update()
{
    m_devices = m_filter.visibleDevices(QMediaDevices::videoInputs(),
                                        QDeadlineTimer::current().deadline());
}

QCameraDevice CameraList::device(const QByteArray &id) const
{
    const auto listed
        = std::find_if(m_devices.cbegin(), m_devices.cend(),
                       [&id](const QCameraDevice &device) { return device.id() == id; });
    return listed == m_devices.cend() ? QCameraDevice() : *listed;
}
