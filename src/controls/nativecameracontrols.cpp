// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/nativecameracontrols.h"

#include "controls/platformcameracontrols.h"

// Looks up control names in the shared table and passes on the platform's backend, including a
// null one.
QString cameraControlSourceName(int id)
{
    const CameraControlDefinition *definition = findCameraControl(id);
    return definition ? QString::fromUtf8(definition->sourceName) : QString();
}

std::unique_ptr<NativeCameraControls> createNativeCameraControls()
{
    return createPlatformCameraControls();
}
