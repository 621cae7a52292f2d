// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/cameramicrophone.h"

// Without sysfs the camera's microphone is found by its name alone.
UsbCamera usbCameraOfCamera(const QByteArray &)
{
    return {};
}
