// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/nativecameracontrols.h"

#include <memory>

// The platform's own backend, or null where there is none. Defined once in each platform's file;
// CMake picks the file.
std::unique_ptr<NativeCameraControls> createPlatformCameraControls();
