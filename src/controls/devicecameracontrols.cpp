// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/devicecameracontrols.h"

#include <utility>

namespace {

// Binds one camera chosen by name or id and keeps a record for each control it can read, on top of
// a device layer that does the actual I/O. Opening clears the previous state, walks the device
// list, binds a match and fills the records from its readings. Writes go to the device first and
// change a record only once they succeed, so the records follow what the device accepted. A failed
// open leaves its reason in m_lastError, while failed writes only return false.
bool isControlId(int id)
{
    return findCameraControl(id) != nullptr;
}

} // namespace

std::optional<CameraControlInfo> makeCameraControlInfo(int id, const CameraControlReading &reading)
{
    // Equal limits pass, so a control with a single possible value is still listed; only a
    // reversed range is refused.
    if (reading.maximum < reading.minimum)
        return std::nullopt;
    CameraControlInfo info;
    info.id = id;
    info.name = cameraControlSourceName(id);
    info.minimum = reading.minimum;
    info.maximum = reading.maximum;
    // A reported step of 0 or less becomes 1, so users of the record can rely on a positive step.
    info.step = reading.step < 1 ? 1 : reading.step;
    // Both values start from the same reading; later writes change only `value`, leaving
    // `initialValue` for restoreInitialSettings().
    info.initialValue = reading.value;
    info.value = reading.value;
    info.supportsAuto = reading.supportsAuto;
    info.automatic = reading.automatic;
    info.initialAutomatic = reading.automatic;
    return info;
}

DeviceCameraControls::DeviceCameraControls(std::unique_ptr<CameraDeviceSystem> system,
                                           CameraControlErrorTexts errorTexts)
    : m_system(std::move(system))
    , m_errorTexts(std::move(errorTexts))
{ }

DeviceCameraControls::~DeviceCameraControls()
{
    m_device.reset();
}

bool DeviceCameraControls::open(const QString &deviceName)
{
    return openCamera(deviceName, QByteArray());
}

bool DeviceCameraControls::openCamera(const QString &deviceName, const QByteArray &deviceId)
{
    m_lastError.clear();
    m_controls.clear();
    // The old camera is let go before the new listing, so a failed open leaves neither its device
    // nor its records behind.
    m_device.reset();

    CameraDeviceListing listing = m_system->listDevices();
    if (listing.status == CameraDeviceListStatus::NoDevices) {
        m_lastError = m_errorTexts.noDevices;
        return false;
    }
    if (listing.status != CameraDeviceListStatus::Listed || !listing.devices) {
        m_lastError = m_errorTexts.listingFailed;
        return false;
    }

    // The device the id names wins; failing that, the first with the name, even when that one
    // cannot be bound.
    std::unique_ptr<CameraControlDevice> firstByName;
    bool nameMatched = false;
    while (listing.devices->next()) {
        const std::optional<QString> name = listing.devices->name();
        if (!name || !m_system->nameMatches(deviceName, *name))
            continue;
        if (!deviceId.isEmpty() && listing.devices->deviceId() == deviceId) {
            // If this bind gives null, the walk still ends, and the first name match met earlier,
            // if there was one, is used instead.
            m_device = listing.devices->bind();
            break;
        }
        // A separate flag is needed because bind() may return null: with two cameras of one name,
        // testing firstByName would let the second replace a first that could not be bound.
        if (!nameMatched) {
            nameMatched = true;
            firstByName = listing.devices->bind();
        }
        if (deviceId.isEmpty())
            break;
    }
    if (!m_device)
        m_device = std::move(firstByName);
    // An unused fallback device and the list are released before the controls of the chosen device
    // are read.
    firstByName.reset();
    listing.devices.reset();

    if (!m_device) {
        m_lastError = m_errorTexts.noMatch.arg(deviceName);
        return false;
    }
    readControls();
    if (m_controls.isEmpty()) {
        m_lastError = m_errorTexts.noControls;
        return false;
    }
    return true;
}

void DeviceCameraControls::readControls()
{
    for (const CameraControlDefinition &definition : kCameraControls) {
        const int id = definition.id;
        // A control the device cannot read is skipped, so the records keep the table's order
        // without gaps.
        const std::optional<CameraControlReading> reading = m_device->readControl(id);
        if (!reading)
            continue;
        if (std::optional<CameraControlInfo> info = makeCameraControlInfo(id, *reading))
            m_controls.append(*info);
    }
}

CameraControlInfo *DeviceCameraControls::findControl(int id)
{
    for (CameraControlInfo &info : m_controls) {
        if (info.id == id)
            return &info;
    }
    return nullptr;
}

QList<CameraControlInfo> DeviceCameraControls::controls() const
{
    return m_controls;
}

bool DeviceCameraControls::setValue(int id, int value)
{
    if (!isControlId(id) || !m_device)
        return false;
    // No record is needed to write: only the bookkeeping below needs one.
    if (!m_device->writeValue(id, value))
        return false;
    if (CameraControlInfo *info = findControl(id)) {
        // The device may have adjusted the number, so the record takes what it reports, not what
        // was asked for.
        info->value = m_device->valueAfterWrite(id, value);
        info->automatic = false;
    }
    return true;
}

bool DeviceCameraControls::setAutomatic(int id, bool automatic)
{
    if (!isControlId(id))
        return false;
    CameraControlInfo *info = findControl(id);
    // A record is required here, unlike in setValue(), because its current value is passed along:
    // the V4L2 device writes that value again when switching to manual.
    if (!info || !m_device)
        return false;
    if (!m_device->writeAutomatic(id, automatic, info->value))
        return false;
    info->automatic = automatic;
    return true;
}

QString DeviceCameraControls::lastError() const
{
    return m_lastError;
}
