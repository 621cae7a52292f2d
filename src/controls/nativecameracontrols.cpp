// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/nativecameracontrols.h"

#include "controls/platformcameracontrols.h"

#include <utility>

namespace {

NativeCameraControlsFactory &factoryOverride()
{
    static NativeCameraControlsFactory factory;
    return factory;
}

} // namespace

QString cameraControlSourceName(int id)
{
    switch (id) {
    case Brightness:
        return QStringLiteral("亮度");
    case Contrast:
        return QStringLiteral("对比度");
    case Hue:
        return QStringLiteral("色相");
    case Saturation:
        return QStringLiteral("饱和度");
    case Sharpness:
        return QStringLiteral("锐度");
    case Gamma:
        return QStringLiteral("Gamma");
    case WhiteBalance:
        return QStringLiteral("白平衡");
    case BacklightCompensation:
        return QStringLiteral("背光补偿");
    case Gain:
        return QStringLiteral("增益");
    case Zoom:
        return QStringLiteral("变焦");
    case Exposure:
        return QStringLiteral("曝光");
    case Focus:
        return QStringLiteral("对焦");
    }
    return {};
}

std::unique_ptr<NativeCameraControls> createNativeCameraControls()
{
    if (const NativeCameraControlsFactory &factory = factoryOverride())
        return factory();
    return createPlatformCameraControls();
}

void setNativeCameraControlsFactory(NativeCameraControlsFactory factory)
{
    factoryOverride() = std::move(factory);
}
