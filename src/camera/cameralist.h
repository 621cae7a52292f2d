// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/timersource.h"
#include "camera/devicelistfilter.h"

#include <QByteArray>
#include <QCameraDevice>
#include <QList>
#include <QMediaDevices>
#include <QObject>

#include <memory>

// Whether two lists show the same cameras, in the same order and under the same names.
bool sameCameras(const QList<QCameraDevice> &first, const QList<QCameraDevice> &second);

// The cameras the window lists: the multimedia layer's video inputs without the backend's
// start-up repeats, read once per change. A burst of change notifications settles into one
// devicesChanged, the debounce after the last of them.
class CameraList : public QObject
{
    Q_OBJECT

public:
    explicit CameraList(bool expectStartupRepeat, int debounceMs = 700,
                        TimerSource &timers = systemTimerSource(), QObject *parent = nullptr);

    // Reads the multimedia layer's list again; devices() holds it until the next update.
    void update();
    const QList<QCameraDevice> &devices() const { return m_devices; }
    // The list as update() would read it now, leaving devices() and the filter as they are: in
    // the middle of a burst a replugged camera may look like a start-up repeat, and only the
    // read after it has settled may decide what to hide.
    QList<QCameraDevice> devicesNow() const;
    // The listed camera with this id; a null device when none is listed under it.
    QCameraDevice device(const QByteArray &id) const;

signals:
    void changeNoticed(); // at once, for every notification of the multimedia layer
    void devicesChanged(); // once a burst of notifications has settled

private:
    void handleNotification();

    QMediaDevices m_mediaDevices;
    int m_debounceMs;
    std::unique_ptr<CountdownClock> m_debounce;
    DeviceListFilter m_filter;
    QList<QCameraDevice> m_devices;
};
