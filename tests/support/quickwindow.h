// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/nativecameracontrols.h"
#include "window/mainwindow.h"

#include <memory>

// A window on the program's waits, except that a camera starts as soon as it is chosen: for the
// tests that are not about the start delay, which would add half a second to each window.
inline std::unique_ptr<MainWindow> quickWindow(std::unique_ptr<NativeCameraControls> controls
                                               = createNativeCameraControls())
{
    CameraTimings timings;
    timings.startDelayMs = 0;
    return std::make_unique<MainWindow>(std::move(controls), QString(), timings);
}
