// SPDX-License-Identifier: GPL-3.0-or-later
#include "v4l2controltable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include <linux/videodev2.h>

namespace {

// The automatic partner of a value control, and which partner value leaves it manual.
struct Partnership
{
    std::uint32_t value;
    std::uint32_t partner;
    // Four of the partners are switches, where 0 means manual. Exposure is a menu in which manual
    // is 1 and 0 is automatic, so a plain test for zero would be wrong there.
    int manualMode;
};

constexpr Partnership kPartnerships[] = {
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, 0},
    {V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO, 0},
    {V4L2_CID_HUE, V4L2_CID_HUE_AUTO, 0},
    {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN, 0},
    {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL},
};

// Every other name, "int" among them, is treated as an integer.
std::uint32_t typeFromName(const std::string &name)
{
    if (name == "bool")
        return V4L2_CTRL_TYPE_BOOLEAN;
    if (name == "menu")
        return V4L2_CTRL_TYPE_MENU;
    return V4L2_CTRL_TYPE_INTEGER;
}

// Unknown words are skipped. That includes "inactive", which queryControl() works out from the
// partner's current value instead.
std::uint32_t flagsFromText(const std::string &text)
{
    std::uint32_t flags = 0;
    std::istringstream stream(text);
    std::string flag;
    while (std::getline(stream, flag, ',')) {
        if (flag == "disabled")
            flags |= V4L2_CTRL_FLAG_DISABLED;
        else if (flag == "read-only")
            flags |= V4L2_CTRL_FLAG_READ_ONLY;
        else if (flag == "write-only")
            flags |= V4L2_CTRL_FLAG_WRITE_ONLY;
    }
    return flags;
}

std::string trimmed(const std::string &text)
{
    // Blank text has to return early, since substr() throws when given npos as its start. For " ab
    // " first is 1 and the last match is 2, which gives a length of 2.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The caller has already matched the key, so the offset lies within the line. strtoul() accepts
// the 0x prefix, and text without a number gives 0.
std::uint32_t hexHeader(const std::string &line, std::size_t keyLength)
{
    return static_cast<std::uint32_t>(std::strtoul(line.c_str() + keyLength, nullptr, 16));
}

// Copies at most size - 1 bytes into a zeroed field, so the name always ends in a zero byte. A
// 40-character name in a 32-byte field keeps its first 31. The size must be at least 1.
void copyName(const std::string &name, __u8 *field, std::size_t size)
{
    std::memset(field, 0, size);
    std::memcpy(field, name.data(), std::min(name.size(), size - 1));
}

// The control with the smallest id above `id`, or nothing.
const V4l2ControlEntry *nextControl(const V4l2ControlTable &camera, std::uint32_t id)
{
    // The table keeps file order, so the whole list is searched. This makes enumeration go up by
    // id even when the file is not sorted.
    const V4l2ControlEntry *next = nullptr;
    for (const V4l2ControlEntry &c : camera.controls) {
        if (c.id > id && (!next || c.id < next->id))
            next = &c;
    }
    return next;
}

int queryControl(const V4l2ControlTable &camera, v4l2_queryctrl *query)
{
    // The NEXT flags share the id field and must be masked off before comparing. Id 0 with
    // NEXT_CTRL finds the smallest control, and passing each result back with the flag walks the
    // table until EINVAL.
    const std::uint32_t id = query->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    const V4l2ControlEntry *control
        = (query->id & V4L2_CTRL_FLAG_NEXT_CTRL) ? nextControl(camera, id) : camera.control(id);
    if (!control)
        return EINVAL;
    // This wipes the requested id too, so the lookup has to be done by now. A failed lookup
    // returns earlier and leaves the query untouched.
    std::memset(query, 0, sizeof *query);
    query->id = control->id;
    query->type = control->type;
    copyName(control->name, query->name, sizeof query->name);
    query->minimum = control->minimum;
    query->maximum = control->maximum;
    query->step = control->type == V4L2_CTRL_TYPE_MENU ? 1 : control->step;
    query->default_value = control->defaultValue;
    query->flags = control->flags
        | (isV4l2ControlInactive(camera, control->id) ? V4L2_CTRL_FLAG_INACTIVE : 0);
    return 0;
}

// The checks run in a fixed order: a missing or disabled control gives EINVAL, a read-only or
// inactive one EACCES. On success the value actually applied goes back into the request, as it may
// differ from the one asked for.
int setControl(V4l2ControlTable &camera, v4l2_control *request)
{
    V4l2ControlEntry *control = camera.control(request->id);
    if (!control || (control->flags & V4L2_CTRL_FLAG_DISABLED))
        return EINVAL;
    // Current kernels refuse a value while its automatic partner is on.
    if ((control->flags & V4L2_CTRL_FLAG_READ_ONLY) || isV4l2ControlInactive(camera, control->id))
        return EACCES;
    int value = request->value;
    if (control->type == V4L2_CTRL_TYPE_MENU) {
        // Menu indices may have gaps, so the value must be a listed entry and not merely lie
        // within the range.
        if (!control->menu.count(value))
            return EINVAL;
    } else if (control->type == V4L2_CTRL_TYPE_BOOLEAN) {
        value = value ? 1 : 0;
    } else {
        // uvcvideo clamps to the range and rounds to the step.
        const int step = control->step > 0 ? control->step : 1;
        // std::clamp needs its upper bound to be no lower than its lower one. If the maximum is
        // below the minimum, max() makes both equal.
        value = std::clamp(value, control->minimum, std::max(control->minimum, control->maximum));
        // Steps are counted from the minimum. With minimum 2800 and step 10, 3004 gives 209 / 10 =
        // 20 steps and so 3000, while 3005 gives 21 steps and 3010.
        value = control->minimum + (value - control->minimum + step / 2) / step * step;
        // Rounding up can overshoot when the range is no multiple of the step: with 0 to 10 and
        // step 4, a value of 10 becomes 12 and is brought back to 8.
        if (value > control->maximum)
            value -= step;
    }
    control->value = value;
    request->value = value;
    return 0;
}

} // namespace

// Returns the first match. The pointer refers into the vector, so adding or removing controls
// invalidates it.
V4l2ControlEntry *V4l2ControlTable::control(std::uint32_t id)
{
    for (V4l2ControlEntry &c : controls) {
        if (c.id == id)
            return &c;
    }
    return nullptr;
}

const V4l2ControlEntry *V4l2ControlTable::control(std::uint32_t id) const
{
    // The cast is sound because the other overload only searches, and the result becomes const
    // again here.
    return const_cast<V4l2ControlTable *>(this)->control(id);
}

// Erases every entry with this id and does nothing if there is none. Removing an automatic partner
// also leaves its value control permanently active.
void V4l2ControlTable::remove(std::uint32_t id)
{
    controls.erase(std::remove_if(controls.begin(), controls.end(),
                                  [id](const V4l2ControlEntry &c) { return c.id == id; }),
                   controls.end());
}

// Reads a text dump line by line and skips lines it does not recognise. A file that can't be
// opened gives a default table, not an error.
V4l2ControlTable loadV4l2ControlTable(const std::string &path)
{
    V4l2ControlTable camera;
    std::ifstream file(path);
    if (!file)
        return camera;

    // A line such as "brightness 0x00980900 (int) : min=0 max=255" yields name, id, type and the
    // remaining fields. The id must have eight lowercase hex digits, or the line is skipped.
    static const std::regex controlLine(R"(^\s*(\S+) (0x[0-9a-f]{8}) \((\w+)\)\s*:(.*)$)");
    static const std::regex menuLine(R"(^\s*(\d+): (.*)$)");
    const std::string cardKey = "# Card type: ";
    const std::string capsKey = "# Capabilities: ";
    const std::string deviceCapsKey = "# Device Caps: ";

    std::string line;
    std::smatch m;
    while (std::getline(file, line)) {
        // The dot in these patterns does not match a carriage return, so lines with Windows
        // endings would not match without this.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(cardKey, 0) == 0) {
            camera.card = trimmed(line.substr(cardKey.size()));
        } else if (line.rfind(capsKey, 0) == 0) {
            camera.capabilities = hexHeader(line, capsKey.size());
        } else if (line.rfind(deviceCapsKey, 0) == 0) {
            camera.deviceCaps = hexHeader(line, deviceCapsKey.size());
        } else if (std::regex_match(line, m, controlLine)) {
            V4l2ControlEntry control;
            control.name = m[1];
            control.id = static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16));
            control.type = typeFromName(m[3]);
            // Set before the fields are read, so a maximum given on the line still wins.
            if (control.type == V4L2_CTRL_TYPE_BOOLEAN)
                control.maximum = 1;
            std::istringstream fields(m[4]);
            std::string field;
            while (fields >> field) {
                // A word without "=" becomes a key with an empty value and matches nothing below.
                // This drops the menu label in "value=1 (Manual Mode)".
                const auto equals = field.find('=');
                const std::string key = field.substr(0, equals);
                const std::string value
                    = equals == std::string::npos ? std::string() : field.substr(equals + 1);
                const int number = std::atoi(value.c_str());
                if (key == "min")
                    control.minimum = number;
                else if (key == "max")
                    control.maximum = number;
                else if (key == "step")
                    control.step = number;
                else if (key == "default")
                    control.defaultValue = number;
                else if (key == "value")
                    control.value = number;
                else if (key == "flags")
                    control.flags = flagsFromText(value);
            }
            camera.controls.push_back(control);
        } else if (std::regex_match(line, m, menuLine) && !camera.controls.empty()) {
            // Menu entries belong to the control read last, so they must follow its line. A
            // repeated index replaces the earlier text.
            camera.controls.back().menu[std::stoi(m[1])] = m[2];
        }
    }
    return camera;
}

V4l2ControlTable metadataNodeOf(const V4l2ControlTable &camera)
{
    V4l2ControlTable metadata = camera;
    // Only the capabilities of this node change. The card name, the device-wide capabilities and
    // the controls are copied, and later changes to one table do not reach the other.
    metadata.deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    return metadata;
}

bool isV4l2ControlInactive(const V4l2ControlTable &camera, std::uint32_t id)
{
    for (const Partnership &p : kPartnerships) {
        if (p.value != id)
            continue;
        // The partner's value is read on every call, so switching it takes effect at once. Without
        // a partner in the table the control counts as active.
        const V4l2ControlEntry *partner = camera.control(p.partner);
        return partner && partner->value != p.manualMode;
    }
    return false;
}

bool isV4l2ControlRequest(unsigned long request)
{
    // Keep this list in step with the switch in answerV4l2ControlRequest(), which answers ENOTTY
    // for anything else.
    return request == VIDIOC_QUERYCTRL || request == VIDIOC_QUERYMENU || request == VIDIOC_G_CTRL
        || request == VIDIOC_S_CTRL;
}

// Returns 0 or a positive errno value and leaves errno itself alone. The argument must point to
// the structure that belongs to the request.
int answerV4l2ControlRequest(V4l2ControlTable &camera, unsigned long request, void *argument)
{
    switch (request) {
    case VIDIOC_QUERYCTRL:
        return queryControl(camera, static_cast<v4l2_queryctrl *>(argument));
    case VIDIOC_QUERYMENU: {
        auto *entry = static_cast<v4l2_querymenu *>(argument);
        const V4l2ControlEntry *control = camera.control(entry->id);
        // The count() check also ensures that at() below can't throw.
        if (!control || control->type != V4L2_CTRL_TYPE_MENU
            || !control->menu.count(int(entry->index)))
            return EINVAL;
        copyName(control->menu.at(int(entry->index)), entry->name, sizeof entry->name);
        return 0;
    }
    case VIDIOC_G_CTRL: {
        auto *current = static_cast<v4l2_control *>(argument);
        const V4l2ControlEntry *control = camera.control(current->id);
        // An inactive control can still be read; only setting it is refused.
        if (!control || (control->flags & V4L2_CTRL_FLAG_DISABLED))
            return EINVAL;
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
