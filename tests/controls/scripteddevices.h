// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/cameracontroldevice.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// A scripted device layer: the test fills a DeviceScript, the backend walks it, and the script
// records what reached the devices.
struct ScriptedDevice
{
    std::optional<QString> name;
    bool bindFails = false;
    QMap<int, CameraControlReading> readings; // a missing id is a failed read
    bool writesReachDevice = true; // false: like a filter without the interface that serves it
    QSet<int> refusedIds; // writes the device refuses
};

struct ScriptedWrite
{
    int device = -1;
    int id = -1;
    bool modeWrite = false;
    bool automatic = false;
    int value = 0;

    bool operator==(const ScriptedWrite &other) const
    {
        return device == other.device && id == other.id && modeWrite == other.modeWrite
            && automatic == other.automatic && value == other.value;
    }
};

struct DeviceScript
{
    CameraDeviceListStatus status = CameraDeviceListStatus::Listed;
    QList<ScriptedDevice> devices;

    QList<ScriptedWrite> writes;
    QList<int> namesRead;
    QList<int> bindAttempts;
    int boundDevices = 0; // bound device objects still alive
    int lastBound = -1;
};

std::unique_ptr<CameraDeviceSystem> makeScriptedSystem(std::shared_ptr<DeviceScript> script);

// The texts the scripted platform reports, so tests can tell the four failures apart.
CameraControlErrorTexts scriptedErrorTexts();
