// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/cameracontroldevice.h"
#include "controls/nativecameracontrols.h"

#include <memory>

// The control contract shared by every platform: the order of the `open` checks, the record
// bookkeeping and the skip rules. A platform supplies only the device layer and its texts.
class DeviceCameraControls : public NativeCameraControls
{
public:
    DeviceCameraControls(std::unique_ptr<CameraDeviceSystem> system,
                         CameraControlErrorTexts errorTexts);
    ~DeviceCameraControls() override;

    bool open(const QString &deviceName) override;
    bool openCamera(const QString &deviceName, const QByteArray &deviceId) override;
    QList<CameraControlInfo> controls() const override;
    bool setValue(int id, int value) override;
    bool setAutomatic(int id, bool automatic) override;
    QString lastError() const override;

private:
    void readControls();
    CameraControlInfo *findControl(int id);

    // Declared first so that the bound device is released before the system goes away.
    std::unique_ptr<CameraDeviceSystem> m_system;
    CameraControlErrorTexts m_errorTexts;
    QString m_lastError;
    QList<CameraControlInfo> m_controls;
    std::unique_ptr<CameraControlDevice> m_device;
};

// The record for one reading, or nothing when the control must not be listed.
std::optional<CameraControlInfo> makeCameraControlInfo(int id, const CameraControlReading &reading);
