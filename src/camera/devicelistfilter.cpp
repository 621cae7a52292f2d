// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/devicelistfilter.h"

#include <QCameraDevice>
#include <QDataStream>
#include <QIODevice>

// Reduces each camera to an id and a comparable identity, then decides which entries of a list to
// show. visibleDevices turns the devices into records and passes them to visibleIndices, whose
// results are positions in that same list, so the devices can be picked by index. The filter keeps
// its memory between calls: the first list is the baseline and later lists are judged against it.
// One instance must therefore see the lists in order, with readings of the same clock.
DeviceRecord deviceRecord(const QCameraDevice &device)
{
    QByteArray identity;
    QDataStream stream(&identity, QIODevice::WriteOnly);
    stream << device.description() << device.isDefault() << int(device.position());
    const QList<QCameraFormat> formats = device.videoFormats();
    stream << qint32(formats.size());
    for (const QCameraFormat &format : formats)
        stream << int(format.pixelFormat()) << format.resolution() << format.minFrameRate()
               << format.maxFrameRate();
    return {device.id(), identity};
}

DeviceListFilter::DeviceListFilter(bool expectStartupRepeat)
    : m_expectStartupRepeat(expectStartupRepeat)
{ }

// With the repeat expected and a first list {a}, a second list {a, b} of equal identities inside
// the time window gives {0}. If a is then unplugged, the list {b} gives nothing, because b stays
// hidden.
QList<int> DeviceListFilter::visibleIndices(const QList<DeviceRecord> &devices, qint64 nowMs)
{
    if (!m_haveFirstList) {
        m_haveFirstList = true;
        m_firstListMs = nowMs;
        for (const DeviceRecord &device : devices) {
            m_knownIds.insert(device.id);
            m_firstList.insert(device.id, device.identity);
            m_pendingIdentities.append(device.identity);
        }
        // An empty first list has nothing to repeat, so any camera that appears later is shown.
        m_awaitingRepeat = m_expectStartupRepeat && !m_pendingIdentities.isEmpty();
    }
    if (m_awaitingRepeat && nowMs - m_firstListMs > kStartupRepeatWindowMs)
        m_awaitingRepeat = false;

    // The originals a repeat may copy: those listed now, and those unplugged since the last read,
    // whose repeat this read may be the first to show.
    QSet<QByteArray> originals;
    QSet<QByteArray> listedIds;
    for (const DeviceRecord &device : devices) {
        listedIds.insert(device.id);
        if (const auto original = m_firstList.constFind(device.id); original != m_firstList.cend())
            originals.insert(*original);
    }
    for (const QByteArray &id : std::as_const(m_previousIds)) {
        if (const auto original = m_firstList.constFind(id); original != m_firstList.cend())
            originals.insert(*original);
    }
    // Replaced only after the originals are gathered; earlier, an original that vanished in this
    // very read would no longer count.
    m_previousIds = listedIds;

    QList<int> visible;
    for (int i = 0; i < devices.size(); ++i) {
        const DeviceRecord &device = devices.at(i);
        if (!m_knownIds.contains(device.id)) {
            m_knownIds.insert(device.id);
            // A copy whose original was gone already at the last read is a camera replugged.
            const int twin = m_awaitingRepeat && originals.contains(device.identity)
                ? m_pendingIdentities.indexOf(device.identity)
                : -1;
            if (twin >= 0) {
                // Each hidden copy uses up one entry: two identical cameras in the first list
                // allow two copies to be hidden, and a third is shown.
                m_pendingIdentities.removeAt(twin);
                m_hiddenIds.insert(device.id);
            } else {
                // Anything but a copy means the list really changed: the burst is over.
                m_awaitingRepeat = false;
            }
            if (m_pendingIdentities.isEmpty())
                m_awaitingRepeat = false;
        }
        if (!m_hiddenIds.contains(device.id))
            visible.append(i);
    }
    return visible;
}

QList<QCameraDevice> DeviceListFilter::visibleDevices(const QList<QCameraDevice> &devices,
                                                      qint64 nowMs)
{
    QList<DeviceRecord> records;
    records.reserve(devices.size());
    for (const QCameraDevice &device : devices)
        records.append(deviceRecord(device));
    QList<QCameraDevice> visible;
    for (int index : visibleIndices(records, nowMs))
        visible.append(devices.at(index));
    return visible;
}
