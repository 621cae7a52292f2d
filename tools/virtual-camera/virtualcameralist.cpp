// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualcameralist.h"

#include <cstdlib>
#include <map>
#include <sstream>

namespace VirtualCamera {

namespace {

// Turns a one-line description of cameras into CameraSpec values, starting from three preset
// format tables. The text is cut by nested separators: commas part cameras, colons part the fields
// of a camera, and plus signs part its formats. The first field of an entry picks the preset, and
// the remaining ones override it from left to right, so a later option wins over an earlier one.
// The first unreadable piece ends the parse with an empty list and a reason. Unnamed cameras are
// numbered only after the whole list is read.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    // getline yields nothing after a trailing separator, so the empty last field is added by hand:
    // "720p," gives "720p" and "", and the empty preset is then refused.
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Nine digits at most keep the value within an int, so atoi cannot overflow. On failure *value may
// still have changed: "000" stores 0 and returns false.
bool parsePositive(const std::string &text, int *value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos
        || text.size() > 9)
        return false;
    *value = std::atoi(text.c_str());
    return *value > 0;
}

// Locates the three separators, then reads the pieces between them. "mjpeg-1280x720@30000/1001"
// has its dash at 5, cross at 10 and at sign at 14. A false return can leave *format partly
// filled.
bool parseFormat(const std::string &text, Format *format)
{
    const auto dash = text.find('-');
    // The search starts at the dash, so an "x" inside the kind is not taken for the one between
    // width and height.
    const auto cross = text.find('x', dash == std::string::npos ? 0 : dash);
    const auto at = text.find('@');
    if (dash == std::string::npos || cross == std::string::npos || at == std::string::npos
        || !(dash < cross && cross < at))
        return false;
    const std::string kind = text.substr(0, dash);
    if (kind == "yuy2")
        format->pixelFormat = PixelFormat::YUY2;
    else if (kind == "mjpeg")
        format->pixelFormat = PixelFormat::MJPEG;
    else
        return false;
    if (!parsePositive(text.substr(dash + 1, cross - dash - 1), &format->width)
        || !parsePositive(text.substr(cross + 1, at - cross - 1), &format->height))
        return false;
    const std::string rate = text.substr(at + 1);
    const auto slash = rate.find('/');
    if (slash == std::string::npos) {
        format->fpsDenominator = 1;
        return parsePositive(rate, &format->fpsNumerator);
    }
    return parsePositive(rate.substr(0, slash), &format->fpsNumerator)
        && parsePositive(rate.substr(slash + 1), &format->fpsDenominator);
}

} // namespace

// Order matters: a V4L2 camera set up without formats takes this list and starts in its first
// entry, YUY2 640x480.
std::vector<Format> typicalUvcFormats()
{
    using P = PixelFormat;
    return {
        {P::YUY2, 640, 480, 30, 1},  {P::YUY2, 320, 240, 30, 1},    {P::YUY2, 1280, 720, 10, 1},
        {P::YUY2, 1920, 1080, 5, 1}, {P::MJPEG, 1920, 1080, 30, 1}, {P::MJPEG, 1280, 720, 30, 1},
        {P::MJPEG, 640, 480, 30, 1}, {P::MJPEG, 320, 240, 30, 1},
    };
}

std::vector<Format> fourKFormats()
{
    using P = PixelFormat;
    return {
        {P::YUY2, 640, 480, 30, 1},    {P::YUY2, 1280, 720, 10, 1},   {P::YUY2, 1920, 1080, 5, 1},
        {P::MJPEG, 3840, 2160, 30, 1}, {P::MJPEG, 2560, 1440, 30, 1}, {P::MJPEG, 1920, 1080, 60, 1},
        {P::MJPEG, 1280, 720, 60, 1},  {P::MJPEG, 640, 480, 30, 1},
    };
}

std::vector<Format> hd720Formats()
{
    using P = PixelFormat;
    return {
        {P::YUY2, 640, 480, 30, 1},  {P::YUY2, 1280, 720, 10, 1}, {P::MJPEG, 1280, 720, 30, 1},
        {P::MJPEG, 640, 480, 30, 1}, {P::MJPEG, 320, 240, 30, 1},
    };
}

std::vector<CameraSpec> parseCameraList(const std::string &text, std::string *error)
{
    auto fail = [error](const std::string &why) {
        if (error)
            *error = why;
        return std::vector<CameraSpec>();
    };
    if (error)
        error->clear();
    std::vector<CameraSpec> cameras;
    std::vector<bool> named;
    // A blank list is not a failure: it returns no cameras and leaves *error empty, which is how
    // callers tell the two apart.
    if (trimmed(text).empty())
        return cameras;
    for (const std::string &rawEntry : split(text, ',')) {
        const std::vector<std::string> fields = split(trimmed(rawEntry), ':');
        const std::string preset = fields.empty() ? std::string() : trimmed(fields.front());
        CameraSpec setup;
        if (preset == "720p") {
            setup.formats = hd720Formats();
            setup.displayName = "Virtual 720p Camera";
        } else if (preset == "1080p") {
            setup.formats = typicalUvcFormats();
            setup.displayName = "Virtual 1080p Camera";
        } else if (preset == "4k") {
            setup.formats = fourKFormats();
            setup.displayName = "Virtual 4K Camera";
        } else {
            return fail("unknown camera preset '" + preset + "' (use 720p, 1080p or 4k)");
        }
        bool hasName = false;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            const std::string option = trimmed(fields[i]);
            const auto equals = option.find('=');
            // Without an equals sign, substr(0, npos) gives the whole option, so a bare "default"
            // is its own key. The flags also demand that no sign is present, hence "default=1" is
            // refused.
            const std::string key = option.substr(0, equals);
            const std::string value
                = equals == std::string::npos ? std::string() : trimmed(option.substr(equals + 1));
            if (key == "name" && !value.empty()) {
                setup.displayName = value;
                hasName = true;
            } else if (key == "default" && equals == std::string::npos) {
                setup.isDefault = true;
            } else if (key == "silent" && equals == std::string::npos) {
                setup.behaviour = Behaviour::Silent;
            } else if (key == "failing" && equals == std::string::npos) {
                setup.behaviour = Behaviour::Failing;
            } else if (key == "delay"
                       && (value == "0" || parsePositive(value, &setup.firstFrameDelayMs))) {
                // parsePositive rejects zero, so "0" is let through by its own test above, which
                // skips the parse, and has to be stored here.
                if (value == "0")
                    setup.firstFrameDelayMs = 0;
            } else if (key == "picture" && (value == "pattern" || value == "scene")) {
                setup.picture = value == "scene" ? Picture::Scene : Picture::Pattern;
            } else if (key == "controls" && !value.empty()) {
                setup.controlTable = value;
            } else if (key == "formats" && !value.empty()) {
                // The option replaces the preset's formats instead of extending them. Its value is
                // not empty, so at least one item is parsed and the list cannot end up empty.
                setup.formats.clear();
                for (const std::string &item : split(value, '+')) {
                    Format format;
                    if (!parseFormat(trimmed(item), &format))
                        return fail("unreadable format '" + item + "'");
                    setup.formats.push_back(format);
                }
            } else {
                return fail("unknown camera option '" + option + "'");
            }
        }
        cameras.push_back(setup);
        named.push_back(hasName);
    }
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        if (named[i])
            continue;
        // Two plain "720p" entries become "Virtual 720p Camera" and "Virtual 720p Camera 2".
        // Cameras with a name option are neither counted nor renamed.
        const int count = ++seen[cameras[i].displayName];
        if (count > 1)
            cameras[i].displayName += " " + std::to_string(count);
    }
    return cameras;
}

} // namespace VirtualCamera
