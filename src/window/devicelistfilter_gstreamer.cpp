// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/devicelistfilter.h"

#include <QtGlobal>

// Qt 6.4 is the last release whose GStreamer backend adds a device it already lists.
bool backendRepeatsStartupCameras()
{
    return QT_VERSION < QT_VERSION_CHECK(6, 5, 0);
}
