// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class QCameraDevice;

// One entry of the multimedia layer's camera list: its id and everything else it reports.
struct DeviceRecord
{
    QByteArray id;
    QByteArray
        identity; // description, default flag and formats; equal for indistinguishable cameras
};

DeviceRecord deviceRecord(const QCameraDevice &device);

// Qt 6.4's GStreamer backend reports every camera present at start twice: once in its first
// list and again, under a new id, when the event loop starts. At unplug it drops only the first
// entry, so the repeat would stay behind as a ghost. The repeat comes as one early burst that
// copies the first list, listed next to the originals; its ids are hidden for good, which also
// hides the ghosts. An original unplugged soon after the start may vanish in the same read that
// first shows its repeat: that copy is the ghost too, never a camera to open.
class DeviceListFilter
{
public:
    // A repeat later than this after the first list is taken for a camera plugged in.
    static constexpr qint64 kStartupRepeatWindowMs = 5000;

    explicit DeviceListFilter(bool expectStartupRepeat);

    // Indices of the entries to show; nowMs is a monotonic clock reading.
    QList<int> visibleIndices(const QList<DeviceRecord> &devices, qint64 nowMs);
    QList<QCameraDevice> visibleDevices(const QList<QCameraDevice> &devices, qint64 nowMs);

private:
    bool m_expectStartupRepeat;
    bool m_haveFirstList = false;
    bool m_awaitingRepeat = false;
    qint64 m_firstListMs = 0;
    QHash<QByteArray, QByteArray> m_firstList; // id to identity
    QSet<QByteArray> m_previousIds; // listed at the last read
    QSet<QByteArray> m_knownIds;
    QList<QByteArray> m_pendingIdentities;
    QSet<QByteArray> m_hiddenIds;
};
