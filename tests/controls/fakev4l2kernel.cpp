// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakev4l2kernel.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <linux/videodev2.h>

namespace {

// The automatic partner of a value control, and which partner values leave it manual.
struct Partnership
{
    quint32 value;
    quint32 partner;
    int manualMode;
};

constexpr Partnership kPartnerships[] = {
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, 0},
    {V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO, 0},
    {V4L2_CID_HUE, V4L2_CID_HUE_AUTO, 0},
    {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN, 0},
    {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL},
};

bool isInactive(FakeV4l2Camera &camera, quint32 id)
{
    for (const Partnership &p : kPartnerships) {
        if (p.value != id)
            continue;
        const FakeV4l2Control *partner = camera.control(p.partner);
        return partner && partner->value != p.manualMode;
    }
    return false;
}

quint32 typeFromName(const QString &name)
{
    if (name == QLatin1String("bool"))
        return V4L2_CTRL_TYPE_BOOLEAN;
    if (name == QLatin1String("menu"))
        return V4L2_CTRL_TYPE_MENU;
    return V4L2_CTRL_TYPE_INTEGER;
}

quint32 flagsFromText(const QString &text)
{
    quint32 flags = 0;
    for (const QString &flag : text.split(QLatin1Char(','))) {
        if (flag == QLatin1String("disabled"))
            flags |= V4L2_CTRL_FLAG_DISABLED;
        else if (flag == QLatin1String("read-only"))
            flags |= V4L2_CTRL_FLAG_READ_ONLY;
        else if (flag == QLatin1String("write-only"))
            flags |= V4L2_CTRL_FLAG_WRITE_ONLY;
    }
    return flags;
}

} // namespace

FakeV4l2Control *FakeV4l2Camera::control(quint32 id)
{
    for (FakeV4l2Control &c : controls) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

void FakeV4l2Camera::remove(quint32 id)
{
    controls.removeIf([id](const FakeV4l2Control &c) { return c.id == id; });
}

FakeV4l2Camera loadV4l2Fixture(const QString &path)
{
    FakeV4l2Camera camera;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return camera;

    static const QRegularExpression controlLine(
        QStringLiteral(R"(^\s*(\S+) (0x[0-9a-f]{8}) \((\w+)\)\s*:(.*)$)"));
    static const QRegularExpression menuLine(QStringLiteral(R"(^\s*(\d+): (.*)$)"));
    const auto headerValue = [](const QString &line, const QString &key) {
        return line.mid(key.size()).trimmed().section(QLatin1Char(' '), 0, 0);
    };

    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).chopped(1);
        if (line.startsWith(QLatin1String("# Card type: "))) {
            camera.card = line.mid(13).trimmed().toUtf8();
        } else if (line.startsWith(QLatin1String("# Capabilities: "))) {
            camera.capabilities = headerValue(line, "# Capabilities: ").toUInt(nullptr, 16);
        } else if (line.startsWith(QLatin1String("# Device Caps: "))) {
            camera.deviceCaps = headerValue(line, "# Device Caps: ").toUInt(nullptr, 16);
        } else if (const QRegularExpressionMatch m = controlLine.match(line); m.hasMatch()) {
            FakeV4l2Control control;
            control.name = m.captured(1);
            control.id = m.captured(2).toUInt(nullptr, 16);
            control.type = typeFromName(m.captured(3));
            if (control.type == V4L2_CTRL_TYPE_BOOLEAN)
                control.maximum = 1;
            for (const QString &field : m.captured(4).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QString key = field.section(QLatin1Char('='), 0, 0);
                const QString value = field.section(QLatin1Char('='), 1);
                if (key == QLatin1String("min"))
                    control.minimum = value.toInt();
                else if (key == QLatin1String("max"))
                    control.maximum = value.toInt();
                else if (key == QLatin1String("step"))
                    control.step = value.toInt();
                else if (key == QLatin1String("default"))
                    control.defaultValue = value.toInt();
                else if (key == QLatin1String("value"))
                    control.value = value.toInt();
                else if (key == QLatin1String("flags"))
                    control.flags = flagsFromText(value);
            }
            camera.controls.append(control);
        } else if (const QRegularExpressionMatch m = menuLine.match(line);
                   m.hasMatch() && !camera.controls.isEmpty()) {
            camera.controls.last().menu.insert(m.captured(1).toInt(), m.captured(2));
        }
    }
    return camera;
}

FakeV4l2Camera metadataNodeOf(const FakeV4l2Camera &camera)
{
    FakeV4l2Camera metadata = camera;
    metadata.deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    return metadata;
}

FakeV4l2Node *FakeV4l2State::node(const QString &name)
{
    for (FakeV4l2Node &n : nodes) {
        if (n.name == name)
            return &n;
    }
    return nullptr;
}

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
        m_state->openFlags.append(flags);
        if (node.opensAllowed == 0 || (node.openError && node.opensAllowed < 0))
            return -(node.openError ? node.openError : EACCES);
        if (node.opensAllowed > 0)
            --node.opensAllowed;
        const int fd = m_state->nextFd++;
        m_state->openFds.insert(fd, i);
        return fd;
    }
    return -ENOENT;
}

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
        std::memset(cap, 0, sizeof *cap);
        std::memcpy(cap->card, camera.card.constData(),
                    std::min<std::size_t>(camera.card.size(), sizeof cap->card));
        std::memcpy(cap->driver, "uvcvideo", 8);
        cap->capabilities = camera.capabilities;
        cap->device_caps = camera.deviceCaps;
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto *query = static_cast<v4l2_queryctrl *>(argument);
        call.control = query->id;
        m_state->calls.append(call);
        const FakeV4l2Control *control = camera.control(query->id);
        if (!control)
            return EINVAL;
        std::memset(query, 0, sizeof *query);
        query->id = control->id;
        query->type = control->type;
        std::strncpy(reinterpret_cast<char *>(query->name), control->name.toUtf8().constData(),
                     sizeof query->name - 1);
        query->minimum = control->minimum;
        query->maximum = control->maximum;
        query->step = control->type == V4L2_CTRL_TYPE_MENU ? 1 : control->step;
        query->default_value = control->defaultValue;
        query->flags
            = control->flags | (isInactive(camera, control->id) ? V4L2_CTRL_FLAG_INACTIVE : 0);
        return 0;
    }
    case VIDIOC_QUERYMENU: {
        auto *entry = static_cast<v4l2_querymenu *>(argument);
        call.control = entry->id;
        call.value = int(entry->index);
        m_state->calls.append(call);
        const FakeV4l2Control *control = camera.control(entry->id);
        if (!control || control->type != V4L2_CTRL_TYPE_MENU
            || !control->menu.contains(int(entry->index)))
            return EINVAL;
        std::strncpy(reinterpret_cast<char *>(entry->name),
                     control->menu.value(int(entry->index)).toUtf8().constData(),
                     sizeof entry->name - 1);
        return 0;
    }
    case VIDIOC_G_CTRL: {
        auto *current = static_cast<v4l2_control *>(argument);
        call.control = current->id;
        m_state->calls.append(call);
        const FakeV4l2Control *control = camera.control(current->id);
        if (!control || (control->flags & V4L2_CTRL_FLAG_DISABLED))
            return EINVAL;
        if (control->flags & V4L2_CTRL_FLAG_WRITE_ONLY)
            return EACCES;
        if (const int error = node.readErrors.value(current->id))
            return error;
        current->value = control->value;
        return 0;
    }
    case VIDIOC_S_CTRL: {
        auto *request = static_cast<v4l2_control *>(argument);
        call.control = request->id;
        call.value = request->value;
        m_state->calls.append(call);
        FakeV4l2Control *control = camera.control(request->id);
        if (!control || (control->flags & V4L2_CTRL_FLAG_DISABLED))
            return EINVAL;
        if (const int error = node.writeErrors.value(request->id))
            return error;
        // Current kernels refuse a value while its automatic partner is on.
        if ((control->flags & V4L2_CTRL_FLAG_READ_ONLY) || isInactive(camera, control->id))
            return EACCES;
        int value = request->value;
        if (control->type == V4L2_CTRL_TYPE_MENU) {
            if (!control->menu.contains(value))
                return EINVAL;
        } else if (control->type == V4L2_CTRL_TYPE_BOOLEAN) {
            value = value ? 1 : 0;
        } else {
            // uvcvideo clamps to the range and rounds to the step.
            const int step = control->step > 0 ? control->step : 1;
            value
                = std::clamp(value, control->minimum, std::max(control->minimum, control->maximum));
            value = control->minimum + (value - control->minimum + step / 2) / step * step;
            if (value > control->maximum)
                value -= step;
        }
        control->value = value;
        request->value = value;
        return 0;
    }
    default:
        m_state->calls.append(call);
        return ENOTTY;
    }
}

void FakeV4l2Kernel::closeNode(int fd)
{
    if (m_state->openFds.remove(fd) == 0)
        ++m_state->badCloses;
}
