// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripteddevices.h"

#include <utility>

namespace {

// Plays a set of cameras from a script that the test holds: the system hands out a list, the list
// steps through the devices, and binding one gives an object that reads and writes its controls.
// All of them share the same DeviceScript, so the test can change the answers at any time and read
// there what was asked. Devices are addressed by index, so the script's list must not shrink or be
// reordered while they are in use.
class ScriptedControlDevice : public CameraControlDevice
{
public:
    ScriptedControlDevice(std::shared_ptr<DeviceScript> script, int index)
        : m_script(std::move(script))
        , m_index(index)
    {
        ++m_script->boundDevices;
        m_script->lastBound = m_index;
    }
    // Undoes the count from the constructor, so boundDevices is the number of devices alive now
    // and returns to 0 when all are released.
    ~ScriptedControlDevice() override { --m_script->boundDevices; }

    std::optional<CameraControlReading> readControl(int id) override
    {
        // Looked up afresh on each call, so a changed script shows at once. Writes do not alter
        // the readings.
        const ScriptedDevice &device = m_script->devices.at(m_index);
        const auto it = device.readings.constFind(id);
        if (it == device.readings.constEnd())
            return std::nullopt;
        return *it;
    }

    bool writeValue(int id, int value) override
    {
        // The first flag tells a plain value from a write made through writeAutomatic; the second
        // is the automatic state and stays false here.
        return write({m_index, id, false, false, value});
    }

    bool writeAutomatic(int id, bool automatic, int value) override
    {
        return write({m_index, id, true, automatic, value});
    }

private:
    bool write(const ScriptedWrite &entry)
    {
        const ScriptedDevice &device = m_script->devices.at(m_index);
        // Two kinds of failure: a write that does not reach the device leaves no record, while one
        // with a refused id is recorded and still returns false.
        if (!device.writesReachDevice)
            return false;
        m_script->writes.append(entry);
        return !device.refusedIds.contains(entry.id);
    }

    std::shared_ptr<DeviceScript> m_script;
    int m_index;
};

class ScriptedDeviceList : public CameraDeviceList
{
public:
    explicit ScriptedDeviceList(std::shared_ptr<DeviceScript> script)
        : m_script(std::move(script))
    { }

    // Starts before the first device, so next must return true before name or bind is called. With
    // two devices it gives true for 0 and 1, then false.
    bool next() override { return ++m_current < m_script->devices.size(); }

    std::optional<QString> name() override
    {
        m_script->namesRead.append(m_current);
        return m_script->devices.at(m_current).name;
    }

    std::unique_ptr<CameraControlDevice> bind() override
    {
        // Noted before the failure check, so failed attempts count too.
        m_script->bindAttempts.append(m_current);
        if (m_script->devices.at(m_current).bindFails)
            return nullptr;
        return std::make_unique<ScriptedControlDevice>(m_script, m_current);
    }

private:
    std::shared_ptr<DeviceScript> m_script;
    int m_current = -1;
};

class ScriptedSystem : public CameraDeviceSystem
{
public:
    explicit ScriptedSystem(std::shared_ptr<DeviceScript> script)
        : m_script(std::move(script))
    { }

    CameraDeviceListing listDevices() override
    {
        CameraDeviceListing listing;
        listing.status = m_script->status;
        // In any other status the device list stays null. Each successful call starts a new list
        // from the first device.
        if (listing.status == CameraDeviceListStatus::Listed)
            listing.devices = std::make_unique<ScriptedDeviceList>(m_script);
        return listing;
    }

private:
    std::shared_ptr<DeviceScript> m_script;
};

} // namespace

// The caller keeps its own pointer to the script in order to steer the devices and look at the
// records.
std::unique_ptr<CameraDeviceSystem> makeScriptedSystem(std::shared_ptr<DeviceScript> script)
{
    return std::make_unique<ScriptedSystem>(std::move(script));
}

// Each text is different, so a test can tell which one was used. The third has a %1 placeholder to
// be filled in.
CameraControlErrorTexts scriptedErrorTexts()
{
    return {QStringLiteral("text 1"), QStringLiteral("text 2"), QStringLiteral("text 3: %1"),
            QStringLiteral("text 4")};
}
