// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/v4l2cameracontrols.h"
#include "v4l2controltable.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

// The fake camera's controls follow the same table and rules as the virtual V4L2 camera.
using FakeV4l2Control = V4l2ControlEntry;
using FakeV4l2Camera = V4l2ControlTable;

// Reads a v4l2-ctl listing with its "# Card type", "# Capabilities" and "# Device Caps" header.
FakeV4l2Camera loadV4l2Fixture(const QString &path);

struct FakeV4l2Node
{
    QString name; // "video0"
    FakeV4l2Camera camera;
    QByteArray busInfo = "usb-0000:00:14.0-1";
    int openError = 0; // errno every open fails with
    int opensAllowed = -1; // opens that succeed before openError applies; -1: no limit
    int queryCapError = 0;
    QMap<quint32, int> readErrors; // VIDIOC_G_CTRL errno per control
    QMap<quint32, int> writeErrors; // VIDIOC_S_CTRL errno per control
};

struct FakeIoctl
{
    QString node;
    unsigned long request = 0;
    quint32 control = 0;
    int value = 0;
};

struct FakeV4l2State
{
    bool folderListable = true;
    QStringList otherEntries = {"null", "vbi0", "video", "videodev", "v4l-subdev0"};
    QList<FakeV4l2Node> nodes;

    QMap<int, int> openFds; // fd -> index into nodes
    QList<int> openFlags;
    QList<FakeIoctl> calls;
    int nextFd = 3;
    int badCloses = 0; // closes of a descriptor that was not open

    FakeV4l2Node *node(const QString &name);
    // "0x009a0901=1" for each VIDIOC_S_CTRL, in call order.
    QStringList writes() const;
    bool usedExtendedControls() const;
};

class FakeV4l2Kernel : public V4l2Kernel
{
public:
    explicit FakeV4l2Kernel(std::shared_ptr<FakeV4l2State> state);

    std::optional<QStringList> listFolder(const QString &path) override;
    int openNode(const QString &path, int flags) override;
    int ioctl(int fd, unsigned long request, void *argument) override;
    void closeNode(int fd) override;

private:
    std::shared_ptr<FakeV4l2State> m_state;
};
