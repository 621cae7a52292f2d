// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/devicelistfilter.h"

// A fixed no: callers need not expect repeated cameras at startup.
bool backendRepeatsStartupCameras()
{
    return false;
}
