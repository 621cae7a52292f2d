// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/cameramicrophone.h"

// A V4L2 camera's id is its node, which sysfs ties to its USB device.
UsbCamera usbCameraOfCamera(const QByteArray &cameraId)
{
    return usbCameraOfVideoNode(QStringLiteral("/sys"), QString::fromUtf8(cameraId));
}
