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
    const CameraControlDefinition *definition = findCameraControl(id);
    return definition ? QString::fromUtf8(definition->sourceName) : QString();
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
