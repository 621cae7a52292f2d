// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/cameramicrophone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Works out which audio input belongs to a camera, and which one a recording should use.
// usbCameraOfVideoNode follows sysfs links from the video node up to its USB device and reads the
// device's names and whether a sound card sits below it. cameraMicrophoneIndex matches that result
// against the inputs, or falls back to the camera's description when no USB device is known.
// chosenMicrophoneIndex applies the user's choice on top and asks for the camera's own microphone
// only when following it.
QString readLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine()).trimmed();
}

// The folder of the USB device above a device's sysfs folder: the first one up that has the
// device's vendor and product ids (the interfaces below it have none).
QString usbDeviceAbove(const QString &canonicalPath, const QString &canonicalRoot)
{
    QDir dir(canonicalPath);
    // The added slash limits the climb to folders below the root; the root itself is never tested.
    while (dir.absolutePath().startsWith(canonicalRoot + '/')) {
        if (QFileInfo::exists(dir.filePath("idVendor"))
            && QFileInfo::exists(dir.filePath("idProduct")))
            return dir.absolutePath();
        if (!dir.cdUp())
            break;
    }
    return QString();
}

// A monitor source carries what an output plays, so it must not pass for a microphone even if its
// id holds the camera's serial or product.
bool isMonitor(const AudioInput &input)
{
    return input.id.endsWith(".monitor");
}

} // namespace

UsbCamera usbCameraOfVideoNode(const QString &sysfsRoot, const QString &videoNode)
{
    UsbCamera camera;
    const QString root = QFileInfo(sysfsRoot).canonicalFilePath();
    const QString node = QFileInfo(videoNode).fileName();
    if (root.isEmpty() || node.isEmpty())
        return camera;
    // The class entry is a link; resolving it gives the place in the device tree, from which the
    // parents can be climbed. A missing node resolves to an empty path.
    const QString video
        = QFileInfo(QDir(root).filePath("class/video4linux/" + node)).canonicalFilePath();
    if (video.isEmpty())
        return camera;
    camera.devicePath = usbDeviceAbove(video, root);
    if (camera.devicePath.isEmpty())
        return camera;
    camera.product = readLine(camera.devicePath + "/product");
    camera.serial = readLine(camera.devicePath + "/serial");
    const QDir sound(QDir(root).filePath("class/sound"));
    // Accepts "card0" but not entries such as "controlC0" or "pcmC0D0c".
    static const QRegularExpression card(QStringLiteral("^card\\d+$"));
    for (const QString &entry : sound.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        if (!card.match(entry).hasMatch())
            continue;
        const QString path = QFileInfo(sound.filePath(entry)).canonicalFilePath();
        // The slash keeps a device folder ending in "1-1" from claiming a card below "1-10".
        if (path.startsWith(camera.devicePath + '/'))
            camera.hasSoundCard = true;
    }
    return camera;
}

int cameraMicrophoneIndex(const QList<AudioInput> &inputs, const QString &cameraDescription,
                          const UsbCamera &usb)
{
    const auto find = [&inputs](auto matches) {
        for (int i = 0; i < inputs.size(); ++i) {
            if (!isMonitor(inputs.at(i)) && matches(inputs.at(i)))
                return i;
        }
        return -1;
    };
    if (!usb.devicePath.isEmpty()) {
        // A known device without a sound card ends the search here; a match by description could
        // only pick another device's input.
        if (!usb.hasSoundCard)
            return -1;
        // PulseAudio and PipeWire name a USB card's source "alsa_input.usb-<vendor>_<product>_
        // <serial>-<interface>.<profile>", with the product's spaces as underscores.
        const QByteArray serial = usb.serial.toUtf8();
        const QByteArray product = QString(usb.product).replace(' ', '_').toUtf8();
        int found = -1;
        // The serial goes first because two cameras of one model share the product name; the
        // product is tried only when the serial is empty or matches nothing.
        if (!serial.isEmpty())
            found = find([&](const AudioInput &input) { return input.id.contains(serial); });
        if (found < 0 && !product.isEmpty())
            found = find([&](const AudioInput &input) {
                return input.id.contains(product)
                    || input.description.contains(usb.product, Qt::CaseInsensitive);
            });
        return found;
    }
    if (cameraDescription.trimmed().isEmpty())
        return -1;
    return find([&](const AudioInput &input) {
        return input.description.contains(cameraDescription.trimmed(), Qt::CaseInsensitive);
    });
}

int chosenMicrophoneIndex(const QByteArray &choice, const QList<AudioInput> &inputs,
                          const QString &cameraDescription, const UsbCamera &usb)
{
    if (choice == kNoMicrophone)
        return -1;
    if (choice.isEmpty() || choice == kFollowCameraMicrophone)
        return cameraMicrophoneIndex(inputs, cameraDescription, usb);
    // A chosen id must match exactly, and monitor sources are accepted here, unlike in the
    // automatic search.
    for (int i = 0; i < inputs.size(); ++i) {
        if (inputs.at(i).id == choice)
            return i;
    }
    return -1;
}
