// SPDX-License-Identifier: GPL-3.0-or-later
// The ioctl side of the control table: the requests uvcvideo answers, on Linux only.
#include "v4l2controltable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <linux/videodev2.h>

namespace {

// Cuts the name to size - 1 bytes, so the zeroed field always keeps a terminator. In a 32-byte
// field, a 40-byte name keeps its first 31 bytes.
void copyName(const std::string &name, __u8 *field, std::size_t size)
{
    std::memset(field, 0, size);
    std::memcpy(field, name.data(), std::min(name.size(), size - 1));
}

// The control with the smallest id above `id`, or nothing.
const V4l2ControlEntry *nextControl(const V4l2ControlTable &camera, std::uint32_t id)
{
    // Keeps the best candidate so far over a full scan, so the table does not have to be sorted.
    // With ids 5, 2 and 9 and `id` 2, it settles on 5.
    const V4l2ControlEntry *next = nullptr;
    for (const V4l2ControlEntry &c : camera.controls) {
        if (c.id > id && (!next || c.id < next->id))
            next = &c;
    }
    return next;
}

int queryControl(const V4l2ControlTable &camera, v4l2_queryctrl *query)
{
    // The caller may put enumeration flags in the high bits of the id; the bare id is needed for
    // the lookup. Starting from 0 with NEXT_CTRL and passing each returned id back with the flag
    // visits the controls in ascending order, until EINVAL marks the end.
    const std::uint32_t id = query->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    const V4l2ControlEntry *control
        = (query->id & V4L2_CTRL_FLAG_NEXT_CTRL) ? nextControl(camera, id) : camera.control(id);
    if (!control)
        return EINVAL;
    // Wipes the caller's id as well, so it must come after the lookup. The reserved fields end up
    // zero.
    std::memset(query, 0, sizeof *query);
    query->id = control->id;
    query->type = control->type;
    copyName(control->name, query->name, sizeof query->name);
    query->minimum = control->minimum;
    query->maximum = control->maximum;
    query->step = control->type == V4L2_CTRL_TYPE_MENU ? 1 : control->step;
    query->default_value = control->defaultValue;
    // The inactive bit is worked out at query time from the table's current state, so it follows
    // changes to other controls.
    query->flags = control->flags
        | (isV4l2ControlInactive(camera, control->id) ? V4L2_CTRL_FLAG_INACTIVE : 0);
    return 0;
}

int setControl(V4l2ControlTable &camera, v4l2_control *request)
{
    V4l2ControlEntry *control = camera.control(request->id);
    // Checked ahead of the access rules, so a disabled control reports EINVAL, like an unknown
    // one, even if it is also read-only.
    if (!control || (control->flags & V4L2_CTRL_FLAG_DISABLED))
        return EINVAL;
    // Current kernels refuse a value while its automatic partner is on.
    if ((control->flags & V4L2_CTRL_FLAG_READ_ONLY) || isV4l2ControlInactive(camera, control->id))
        return EACCES;
    int value = request->value;
    if (control->type == V4L2_CTRL_TYPE_MENU) {
        // Menu values may have gaps, so membership is tested instead of a range.
        if (!control->menu.count(value))
            return EINVAL;
    } else if (control->type == V4L2_CTRL_TYPE_BOOLEAN) {
        value = value ? 1 : 0;
    } else {
        // uvcvideo clamps to the range and rounds to the step.
        const int step = control->step > 0 ? control->step : 1;
        // std::clamp is undefined when the upper bound is below the lower one; the inner max rules
        // that out for an inverted range.
        value = std::clamp(value, control->minimum, std::max(control->minimum, control->maximum));
        // Steps count from the minimum, not from zero. For 0 to 255 in steps of 10, 14 becomes 10
        // and 15 becomes 20, while 255 rounds up to 260 and is pulled back to 250 below.
        value = control->minimum + (value - control->minimum + step / 2) / step * step;
        if (value > control->maximum)
            value -= step;
    }
    control->value = value;
    // The caller gets the adjusted value back, as it may differ from the one asked for.
    request->value = value;
    return 0;
}

} // namespace

V4l2ControlTable metadataNodeOf(const V4l2ControlTable &camera)
{
    V4l2ControlTable metadata = camera;
    // Replaces the capabilities instead of adding to them, so the copy no longer announces video
    // capture.
    metadata.deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    return metadata;
}

// Has to list the same requests as the switch in answerV4l2ControlRequest, where one without a
// case ends in ENOTTY.
bool isV4l2ControlRequest(unsigned long request)
{
    return request == VIDIOC_QUERYCTRL || request == VIDIOC_QUERYMENU || request == VIDIOC_G_CTRL
        || request == VIDIOC_S_CTRL;
}

// Returns 0 or a positive errno value; it does not set errno itself. `argument` must point to the
// structure that belongs to the request, since it is cast unchecked.
int answerV4l2ControlRequest(V4l2ControlTable &camera, unsigned long request, void *argument)
{
    switch (request) {
    case VIDIOC_QUERYCTRL:
        return queryControl(camera, static_cast<v4l2_queryctrl *>(argument));
    case VIDIOC_QUERYMENU: {
        auto *entry = static_cast<v4l2_querymenu *>(argument);
        const V4l2ControlEntry *control = camera.control(entry->id);
        if (!control || control->type != V4L2_CTRL_TYPE_MENU
            || !control->menu.count(int(entry->index)))
            return EINVAL;
        copyName(control->menu.at(int(entry->index)), entry->name, sizeof entry->name);
        return 0;
    }
    case VIDIOC_G_CTRL: {
        auto *current = static_cast<v4l2_control *>(argument);
        const V4l2ControlEntry *control = camera.control(current->id);
        if (!control || (control->flags & V4L2_CTRL_FLAG_DISABLED))
            return EINVAL;
        // An inactive control can still be read; only setting it is refused.
        if (control->flags & V4L2_CTRL_FLAG_WRITE_ONLY)
            return EACCES;
        current->value = control->value;
        return 0;
    }
    case VIDIOC_S_CTRL:
        return setControl(camera, static_cast<v4l2_control *>(argument));
    default:
        return ENOTTY;
    }
}
