// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/cameracontrol.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// Source name of a control ("亮度", …, "Gamma"), untranslated; empty for an unknown id.
QString cameraControlSourceName(int id);

struct CameraControlInfo
{
    int id = 0;
    QString name;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int initialValue = 0;
    int value = 0;
    bool supportsAuto = false;
    bool automatic = false;
    bool initialAutomatic = false;
};

class NativeCameraControls
{
public:
    virtual ~NativeCameraControls() = default;
    virtual bool open(const QString &deviceName) = 0;
    // As open(), for the camera the multimedia layer lists under deviceId. Where a device answers
    // to that id as well as to the name (a node path on Linux), that very device is bound, so two
    // identical cameras get their own controls; otherwise the first device with the name.
    virtual bool openCamera(const QString &deviceName, const QByteArray &deviceId)
    {
        Q_UNUSED(deviceId);
        return open(deviceName);
    }
    virtual QList<CameraControlInfo> controls() const = 0;
    virtual bool setValue(int id, int value) = 0;
    virtual bool setAutomatic(int id, bool automatic) = 0;
    virtual QString lastError() const = 0;
};

// The platform's backend, or null where there is none.
std::unique_ptr<NativeCameraControls> createNativeCameraControls();
