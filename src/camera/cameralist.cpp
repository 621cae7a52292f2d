// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/cameralist.h"

#include <QDeadlineTimer>

#include <algorithm>

// Turns the multimedia layer's change notifications into an immediate signal and a settled one,
// and holds the filtered list of cameras. Neither signal refreshes that list: devices() and
// device() answer from the last update(), and find nothing before the first. The filter carries
// state from one reading to the next, so only update() runs it in place.
CameraList::CameraList(bool expectStartupRepeat, int debounceMs, TimerSource &timers,
                       QObject *parent)
    : QObject(parent)
    , m_debounceMs(debounceMs)
    , m_debounce(timers.createCountdown())
    , m_filter(expectStartupRepeat)
{
    connect(&m_mediaDevices, &QMediaDevices::videoInputsChanged, this,
            &CameraList::handleNotification);
}

void CameraList::handleNotification()
{
    // The list is read when the burst has settled: read in the middle of one, a camera replugged
    // at once may pass for the start-up repeat of its own old entry.
    m_debounce->wait(m_debounceMs, [this] { emit devicesChanged(); });
    emit changeNoticed();
}

void CameraList::update()
{
    m_devices = m_filter.visibleDevices(QMediaDevices::videoInputs(),
                                        QDeadlineTimer::current().deadline());
}

QList<QCameraDevice> CameraList::devicesNow() const
{
    // The filter runs on a copy, so whatever this reading makes it remember is dropped with the
    // copy.
    DeviceListFilter filter = m_filter;
    return filter.visibleDevices(QMediaDevices::videoInputs(),
                                 QDeadlineTimer::current().deadline());
}

QCameraDevice CameraList::device(const QByteArray &id) const
{
    const auto listed
        = std::find_if(m_devices.cbegin(), m_devices.cend(),
                       [&id](const QCameraDevice &device) { return device.id() == id; });
    return listed == m_devices.cend() ? QCameraDevice() : *listed;
}

bool sameCameras(const QList<QCameraDevice> &first, const QList<QCameraDevice> &second)
{
    // Passing both ends makes lists of different length unequal instead of reading past the
    // shorter one. The same two cameras in swapped order also count as different.
    return std::equal(first.cbegin(), first.cend(), second.cbegin(), second.cend(),
                      [](const QCameraDevice &a, const QCameraDevice &b) {
                          return a.id() == b.id() && a.description() == b.description();
                      });
}
