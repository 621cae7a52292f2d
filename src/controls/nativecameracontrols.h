// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The twelve hardware controls, in the order a backend lists them and the panel shows them.
enum CameraControlId : int {
    Brightness = 0,
    Contrast = 1,
    Hue = 2,
    Saturation = 3,
    Sharpness = 4,
    Gamma = 5,
    WhiteBalance = 6,
    BacklightCompensation = 7,
    Gain = 8,
    Zoom = 9,
    Exposure = 10,
    Focus = 11,
};

constexpr int kCameraControlCount = 12;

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
    virtual QList<CameraControlInfo> controls() const = 0;
    virtual bool setValue(int id, int value) = 0;
    virtual bool setAutomatic(int id, bool automatic) = 0;
    virtual QString lastError() const = 0;
};

// The platform's backend, or null where there is none.
std::unique_ptr<NativeCameraControls> createNativeCameraControls();

// Tests hand the window a backend of their choice; an empty function restores the platform's.
using NativeCameraControlsFactory = std::function<std::unique_ptr<NativeCameraControls>()>;
void setNativeCameraControlsFactory(NativeCameraControlsFactory factory);
