// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A camera's USB device as sysfs shows it: the folder of the device that holds the video node,
// what the device calls itself, and whether a sound card hangs off the same device.
struct UsbCamera
{
    QString devicePath; // empty: the node is not a USB device's, or sysfs does not know it
    QString product;
    QString serial;
    bool hasSoundCard = false;
};

// The USB device of a V4L2 node such as /dev/video0, read from the sysfs tree at sysfsRoot
// ("/sys" on Linux; a folder of the same shape in tests).
UsbCamera usbCameraOfVideoNode(const QString &sysfsRoot, const QString &videoNode);
// The USB device of the camera with this id as this system shows it; empty where it does not.
UsbCamera usbCameraOfCamera(const QByteArray &cameraId);

struct AudioInput
{
    QByteArray id;
    QString description;
};

// The camera's own microphone among inputs: where sysfs knows the camera's USB device, the input
// of that device's sound card (the sound server names it after the device: serial or product in
// its id, the product in its description), none when the device has no sound card; otherwise the
// input whose description names the camera. -1 when there is none.
int cameraMicrophoneIndex(const QList<AudioInput> &inputs, const QString &cameraDescription,
                          const UsbCamera &usb);

// What a recording records: a microphone choice is "follow" (the camera's own), "none", or an
// input's id. Returns the index into inputs, -1 for no sound; a chosen input no longer listed
// gives no sound. The choice is remembered as Settings::RecordingMicrophone.
inline const QByteArray kFollowCameraMicrophone = QByteArrayLiteral("follow");
inline const QByteArray kNoMicrophone = QByteArrayLiteral("none");
int chosenMicrophoneIndex(const QByteArray &choice, const QList<AudioInput> &inputs,
                          const QString &cameraDescription, const UsbCamera &usb);
