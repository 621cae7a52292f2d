// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakev4l2kernel.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <linux/videodev2.h>

// Stands in for the V4L2 side of the kernel: it lists, opens, queries and closes camera nodes that
// exist only in memory. All state lives in a FakeV4l2State shared with the test, which can set up
// nodes and errors there and read back the ioctls made. openNode hands out a descriptor that maps
// to an index in the node list, ioctl finds the node through it, and closeNode drops it. Nodes
// must therefore not be removed or reordered while a descriptor is open.
FakeV4l2Camera loadV4l2Fixture(const QString &path)
{
    return loadV4l2ControlTable(QFile::encodeName(path).toStdString());
}

// The pointer leads into the list itself, so adding or removing nodes can invalidate it. An
// unknown name gives null.
FakeV4l2Node *FakeV4l2State::node(const QString &name)
{
    for (FakeV4l2Node &n : nodes) {
        if (n.name == name)
            return &n;
    }
    return nullptr;
}

// Failed writes are listed too, since ioctl records a call before it decides on the answer.
QStringList FakeV4l2State::writes() const
{
    QStringList written;
    for (const FakeIoctl &call : calls) {
        if (call.request == VIDIOC_S_CTRL)
            written.append(QStringLiteral("0x%1=%2")
                               .arg(call.control, 8, 16, QLatin1Char('0'))
                               .arg(call.value));
    }
    return written;
}

// ioctl refuses these requests with ENOTTY but records them first, so even an attempt shows up
// here.
bool FakeV4l2State::usedExtendedControls() const
{
    for (const FakeIoctl &call : calls) {
        if (call.request == VIDIOC_S_EXT_CTRLS || call.request == VIDIOC_TRY_EXT_CTRLS)
            return true;
    }
    return false;
}

FakeV4l2Kernel::FakeV4l2Kernel(std::shared_ptr<FakeV4l2State> state)
    : m_state(std::move(state))
{ }

std::optional<QStringList> FakeV4l2Kernel::listFolder(const QString &path)
{
    // No value means that the folder cannot be read, which differs from an empty list.
    if (!m_state->folderListable || path != QLatin1String("/dev"))
        return std::nullopt;
    QStringList entries = m_state->otherEntries;
    for (const FakeV4l2Node &node : std::as_const(m_state->nodes))
        entries.append(node.name);
    return entries;
}

int FakeV4l2Kernel::openNode(const QString &path, int flags)
{
    for (int i = 0; i < m_state->nodes.size(); ++i) {
        FakeV4l2Node &node = m_state->nodes[i];
        if (QLatin1String("/dev/") + node.name != path)
            continue;
        // Recorded before the checks below, so failed opens leave their flags as well.
        m_state->openFlags.append(flags);
        // A limit of 0 fails with openError, or with EACCES if none is set. A negative limit fails
        // only if there is an error. With a limit of 2 and EBUSY, two opens succeed and the third
        // returns -EBUSY.
        if (node.opensAllowed == 0 || (node.openError && node.opensAllowed < 0))
            return -(node.openError ? node.openError : EACCES);
        if (node.opensAllowed > 0)
            --node.opensAllowed;
        // Numbers are never reused, so a closed descriptor stays invalid and later use of it is
        // noticed.
        const int fd = m_state->nextFd++;
        m_state->openFds.insert(fd, i);
        return fd;
    }
    return -ENOENT;
}

// Returns 0 or a positive errno, unlike openNode, whose errors are negative. Calls on a descriptor
// that is not open are not recorded.
int FakeV4l2Kernel::ioctl(int fd, unsigned long request, void *argument)
{
    if (!m_state->openFds.contains(fd))
        return EBADF;
    FakeV4l2Node &node = m_state->nodes[m_state->openFds.value(fd)];
    FakeV4l2Camera &camera = node.camera;
    FakeIoctl call;
    call.node = node.name;
    call.request = request;

    switch (request) {
    case VIDIOC_QUERYCAP: {
        m_state->calls.append(call);
        if (node.queryCapError)
            return node.queryCapError;
        auto *cap = static_cast<v4l2_capability *>(argument);
        // The zeros end the shorter texts copied below; the size limits keep longer ones from
        // running past their fields.
        std::memset(cap, 0, sizeof *cap);
        std::memcpy(cap->card, camera.card.data(),
                    std::min<std::size_t>(camera.card.size(), sizeof cap->card));
        std::memcpy(cap->driver, "uvcvideo", 8);
        std::memcpy(cap->bus_info, node.busInfo.constData(),
                    std::min<std::size_t>(node.busInfo.size(), sizeof cap->bus_info));
        cap->capabilities = camera.capabilities;
        cap->device_caps = camera.deviceCaps;
        return 0;
    }
    case VIDIOC_QUERYCTRL:
        // The id is taken before the answer, which may overwrite the argument.
        call.control = static_cast<v4l2_queryctrl *>(argument)->id;
        m_state->calls.append(call);
        return answerV4l2ControlRequest(camera, request, argument);
    case VIDIOC_QUERYMENU: {
        const auto *entry = static_cast<v4l2_querymenu *>(argument);
        call.control = entry->id;
        // A menu query has no value of its own, so the record keeps the index asked for.
        call.value = int(entry->index);
        m_state->calls.append(call);
        return answerV4l2ControlRequest(camera, request, argument);
    }
    case VIDIOC_G_CTRL: {
        auto *current = static_cast<v4l2_control *>(argument);
        call.control = current->id;
        m_state->calls.append(call);
        const int result = answerV4l2ControlRequest(camera, request, argument);
        // The set error replaces only a success, so an error from the control table itself comes
        // first.
        if (const int error = node.readErrors.value(current->id); error && result == 0)
            return error;
        return result;
    }
    case VIDIOC_S_CTRL: {
        auto *write = static_cast<v4l2_control *>(argument);
        call.control = write->id;
        call.value = write->value;
        m_state->calls.append(call);
        const FakeV4l2Control *control = camera.control(write->id);
        // A set error applies only to a control that exists and is not disabled; the table answers
        // for the others. When it applies, the table is not asked and the value stays as it was.
        if (control && !(control->flags & V4L2_CTRL_FLAG_DISABLED))
            if (const int error = node.writeErrors.value(write->id))
                return error;
        return answerV4l2ControlRequest(camera, request, argument);
    }
    default:
        m_state->calls.append(call);
        return ENOTTY;
    }
}

void FakeV4l2Kernel::closeNode(int fd)
{
    // A second close, or one of an unknown descriptor, is counted for the test to check.
    if (m_state->openFds.remove(fd) == 0)
        ++m_state->badCloses;
}
