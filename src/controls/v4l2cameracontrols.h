// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/nativecameracontrols.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The few kernel calls the V4L2 backend makes. Tests replace them with a fake device.
class V4l2Kernel
{
public:
    virtual ~V4l2Kernel() = default;
    // The names in a folder; nothing when it cannot be listed.
    virtual std::optional<QStringList> listFolder(const QString &path) = 0;
    // A file descriptor, or a negative errno.
    virtual int openNode(const QString &path, int flags) = 0;
    // 0, or the errno of the failed call.
    virtual int ioctl(int fd, unsigned long request, void *argument) = 0;
    virtual void closeNode(int fd) = 0;
};

std::unique_ptr<NativeCameraControls> createV4l2CameraControls(std::unique_ptr<V4l2Kernel> kernel);

// The "videoN" entries of the device folder, in node-number order (video2 before video10).
QStringList v4l2VideoNodes(const QStringList &entries);

// Whether a node with these VIDIOC_QUERYCAP fields captures video.
bool isV4l2CaptureNode(quint32 capabilities, quint32 deviceCaps);

// The card name of VIDIOC_QUERYCAP's fixed field: up to the first zero byte, without the incomplete
// UTF-8 sequence a cut at the field's end may leave.
QString v4l2CardName(const QByteArray &card);

// Whether the camera name the multimedia layer reports is this card, ignoring letter case.
bool v4l2CardMatches(const QString &requested, const QString &card);
