// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// The thin device layer under DeviceCameraControls. Each platform implements it over its own
// device interface; tests replace it with a scripted fake.

// One control as the device reports it, before the shared rules (range check, step floor) apply.
struct CameraControlReading
{
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int value = 0;
    bool supportsAuto = false;
    bool automatic = false;
};

// A device bound for control access. Controls are addressed by CameraControlId.
class CameraControlDevice
{
public:
    virtual ~CameraControlDevice() = default;
    // Nothing when the device does not offer the control or a read of it failed.
    virtual std::optional<CameraControlReading> readControl(int id) = 0;
    // Writes the value in manual mode; true when the device accepted it.
    virtual bool writeValue(int id, int value) = 0;
    // The value the device holds after a write of `requested`: a device that rounds or clamps
    // reports its own; one that reports nothing back keeps the request.
    virtual int valueAfterWrite(int id, int requested)
    {
        Q_UNUSED(id);
        return requested;
    }
    // Switches the mode; `value` is the last value the backend knows, for layers that write it
    // together with the mode.
    virtual bool writeAutomatic(int id, bool automatic, int value) = 0;
};

// One walk over the platform's video input devices, in the platform's order.
class CameraDeviceList
{
public:
    virtual ~CameraDeviceList() = default;
    // Moves to the next device; false once there is none.
    virtual bool next() = 0;
    // The current device's display name; nothing when it has none that can be read.
    virtual std::optional<QString> name() = 0;
    // The id under which the multimedia layer may list the current device; empty when unknown.
    virtual QByteArray deviceId() { return {}; }
    // Binds the current device; null when that fails.
    virtual std::unique_ptr<CameraControlDevice> bind() = 0;
};

enum class CameraDeviceListStatus {
    Listed,
    ListingFailed, // the device enumerator or folder could not be reached
    NoDevices, // the platform reported no video input device
};

struct CameraDeviceListing
{
    CameraDeviceListStatus status = CameraDeviceListStatus::ListingFailed;
    std::unique_ptr<CameraDeviceList> devices; // set when Listed
};

class CameraDeviceSystem
{
public:
    virtual ~CameraDeviceSystem() = default;
    virtual CameraDeviceListing listDevices() = 0;
    // Whether a device's display name is the camera the caller asked for.
    virtual bool nameMatches(const QString &requested, const QString &deviceName) const
    {
        return QString::compare(requested, deviceName, Qt::CaseInsensitive) == 0;
    }
};

// The platform's four `open` failure texts, untranslated. `noMatch` carries %1 for the name.
struct CameraControlErrorTexts
{
    QString listingFailed;
    QString noDevices;
    QString noMatch;
    QString noControls;
};
