// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/platformcameracontrols.h"

// This platform has no hardware control backend; the program runs without the controls panel.
std::unique_ptr<NativeCameraControls> createPlatformCameraControls()
{
    return nullptr;
}
