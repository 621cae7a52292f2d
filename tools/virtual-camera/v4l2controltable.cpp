// SPDX-License-Identifier: GPL-3.0-or-later
#include "v4l2controltable.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "v4l2abi.h"

namespace {

// The automatic partner of a value control, and which partner value leaves it manual.
struct Partnership
{
    std::uint32_t value;
    std::uint32_t partner;
    int manualMode;
};

// The first four partners count as manual at 0. Exposure is the exception: its partner is manual
// at kExposureManual, so its row carries that value instead of 0. isV4l2ControlInactive() stops at
// the first row whose value matches, so a value control can have only one partner here.
constexpr Partnership kPartnerships[] = {
    {v4l2abi::kWhiteBalanceTemperature, v4l2abi::kAutoWhiteBalance, 0},
    {v4l2abi::kFocusAbsolute, v4l2abi::kFocusAuto, 0},
    {v4l2abi::kHue, v4l2abi::kHueAuto, 0},
    {v4l2abi::kGain, v4l2abi::kAutoGain, 0},
    {v4l2abi::kExposureAbsolute, v4l2abi::kExposureAuto, v4l2abi::kExposureManual},
};

// Any name other than bool and menu, "int" included, ends up as an integer control.
std::uint32_t typeFromName(const std::string &name)
{
    if (name == "bool")
        return v4l2abi::kCtrlTypeBoolean;
    if (name == "menu")
        return v4l2abi::kCtrlTypeMenu;
    return v4l2abi::kCtrlTypeInteger;
}

// Flags outside these three are dropped. "inactive,read-only" gives just the read-only bit,
// because the inactive state is worked out from the partner's current value in
// isV4l2ControlInactive().
std::uint32_t flagsFromText(const std::string &text)
{
    std::uint32_t flags = 0;
    std::istringstream stream(text);
    std::string flag;
    while (std::getline(stream, flag, ',')) {
        if (flag == "disabled")
            flags |= v4l2abi::kCtrlFlagDisabled;
        else if (flag == "read-only")
            flags |= v4l2abi::kCtrlFlagReadOnly;
        else if (flag == "write-only")
            flags |= v4l2abi::kCtrlFlagWriteOnly;
    }
    return flags;
}

std::string trimmed(const std::string &text)
{
    // Text of nothing but blanks has no first character to keep, so it must return here, before
    // the length below is computed from npos.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    // For " ab " the first kept character is at 1 and the last at 2, which gives a length of 2 - 1
    // + 1 = 2.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::uint32_t hexHeader(const std::string &line, std::size_t keyLength)
{
    // strtoul skips leading blanks, accepts an optional 0x and stops at the first character that
    // is no hex digit. A header without a number gives 0.
    return static_cast<std::uint32_t>(std::strtoul(line.c_str() + keyLength, nullptr, 16));
}

} // namespace

// The pointer leads into the controls vector, so adding or removing a control can invalidate it.
// An unknown id gives nullptr.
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
    // Casting const away is sound because the lookup itself changes nothing, and the result
    // becomes const again on return.
    return const_cast<V4l2ControlTable *>(this)->control(id);
}

// An id that is not in the table leaves it unchanged.
void V4l2ControlTable::remove(std::uint32_t id)
{
    controls.erase(std::remove_if(controls.begin(), controls.end(),
                                  [id](const V4l2ControlEntry &c) { return c.id == id; }),
                   controls.end());
}

V4l2ControlTable loadV4l2ControlTable(const std::string &path)
{
    V4l2ControlTable camera;
    std::ifstream file(path);
    if (!file)
        return camera;

    // The groups are name, id, type and the remaining fields, as in "brightness 0x00980900 (int) :
    // min=0 max=255". The id must have exactly eight hex digits, in lower case.
    static const std::regex controlLine(R"(^\s*(\S+) (0x[0-9a-f]{8}) \((\w+)\)\s*:(.*)$)");
    static const std::regex menuLine(R"(^\s*(\d+): (.*)$)");
    const std::string cardKey = "# Card type: ";
    const std::string capsKey = "# Capabilities: ";
    const std::string deviceCapsKey = "# Device Caps: ";

    std::string line;
    std::smatch m;
    while (std::getline(file, line)) {
        // The dot in these patterns does not match a carriage return, so a listing with Windows
        // line ends would match neither of them.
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
            // This is set before the fields are read, so a boolean without a max field still gets
            // the range 0 to 1, while an explicit max replaces it.
            if (control.type == v4l2abi::kCtrlTypeBoolean)
                control.maximum = 1;
            std::istringstream fields(m[4]);
            std::string field;
            // Fields are split at blanks. In "value=3 (Some Mode)" the pieces "(Some" and "Mode)"
            // have no equals sign, so each becomes a key that matches nothing and is skipped.
            while (fields >> field) {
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
            // A menu entry carries no control id, so it belongs to the control read last. Entries
            // before the first control are ignored, and a repeated index replaces the earlier
            // text.
            camera.controls.back().menu[std::stoi(m[1])] = m[2];
        }
    }
    return camera;
}

bool isV4l2ControlInactive(const V4l2ControlTable &camera, std::uint32_t id)
{
    for (const Partnership &p : kPartnerships) {
        if (p.value != id)
            continue;
        const V4l2ControlEntry *partner = camera.control(p.partner);
        // A camera without the partner control has no automatic mode, so the value control stays
        // active. With kAutoGain at 1, kGain is inactive, since 1 differs from its manual value 0.
        return partner && partner->value != p.manualMode;
    }
    return false;
}
