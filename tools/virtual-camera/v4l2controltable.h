// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The controls of a UVC camera as a v4l2-ctl listing describes them, and the rules uvcvideo
// applies to them. Shared by the in-process fake kernel of the controls tests and the virtual
// V4L2 camera, so both answer exactly alike.
struct V4l2ControlEntry
{
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t type = 0; // V4L2_CTRL_TYPE_*
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    std::uint32_t flags = 0; // static flags; "inactive" follows the automatic partner instead
    std::map<int, std::string> menu; // the entries the camera supports
};

struct V4l2ControlTable
{
    std::string card; // at most 32 bytes reach the caller, as in the kernel's struct
    std::uint32_t capabilities = 0;
    std::uint32_t deviceCaps = 0;
    std::vector<V4l2ControlEntry> controls;

    V4l2ControlEntry *control(std::uint32_t id);
    const V4l2ControlEntry *control(std::uint32_t id) const;
    void remove(std::uint32_t id);
};

// Reads a v4l2-ctl listing with its "# Card type", "# Capabilities" and "# Device Caps" header.
// A file that cannot be read gives an empty table.
V4l2ControlTable loadV4l2ControlTable(const std::string &path);

// The metadata node a UVC camera exposes beside its capture node.
V4l2ControlTable metadataNodeOf(const V4l2ControlTable &camera);

// Whether uvcvideo reports the control inactive: its automatic partner is on.
bool isV4l2ControlInactive(const V4l2ControlTable &camera, std::uint32_t id);

// Whether the request is one answerV4l2ControlRequest() handles.
bool isV4l2ControlRequest(unsigned long request);

// VIDIOC_QUERYCTRL (with V4L2_CTRL_FLAG_NEXT_CTRL), VIDIOC_QUERYMENU, VIDIOC_G_CTRL and
// VIDIOC_S_CTRL as uvcvideo answers them: 0, or the errno of the failed call.
int answerV4l2ControlRequest(V4l2ControlTable &camera, unsigned long request, void *argument);
