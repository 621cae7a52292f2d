// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/cameracontrol.h"
#include "v4l2controltable.h"

#include <cstdint>
#include <mutex>

// What a UVC camera's DirectShow driver answers through IAMVideoProcAmp and IAMCameraControl,
// worked out from a real camera's V4L2 control table: the same numbers, and the automatic modes
// of the value controls that have an automatic partner. No COM here, so the rules are plain code.
struct CameraPropertyRange
{
    long minimum = 0;
    long maximum = 0;
    long step = 1;
    long defaultValue = 0;
    long capabilities = 0; // kPropertyAuto | kPropertyManual
};

inline constexpr long kPropertyAuto = 0x1; // VideoProcAmp_Flags_Auto, CameraControl_Flags_Auto
inline constexpr long kPropertyManual = 0x2;

// The HRESULTs the driver answers with, as plain numbers (winerror.h, vfwmsgs.h).
inline constexpr std::int32_t kPropertyOk = 0;
inline constexpr std::int32_t kPropertyUnsupported
    = std::int32_t(0x80070490); // E_PROP_ID_UNSUPPORTED
inline constexpr std::int32_t kPropertyInvalidArgument = std::int32_t(0x80070057); // E_INVALIDARG
inline constexpr std::int32_t kPropertyAccessDenied = std::int32_t(0x80070005); // E_ACCESSDENIED

class CameraProperties
{
public:
    explicit CameraProperties(V4l2ControlTable table);

    std::int32_t range(DirectShowInterface kind, long property, CameraPropertyRange *range) const;
    std::int32_t get(DirectShowInterface kind, long property, long *value, long *flags) const;
    // Manual writes switch the automatic partner off first and take only values on the range's
    // grid; an automatic write leaves the value alone.
    std::int32_t set(DirectShowInterface kind, long property, long value, long flags);

private:
    struct Bound
    {
        const CameraControlDefinition *definition = nullptr;
        V4l2ControlEntry *value = nullptr;
        V4l2ControlEntry *partner = nullptr; // null without an automatic mode
    };
    Bound bind(DirectShowInterface kind, long property) const;
    static bool isAutomatic(const Bound &bound);

    mutable std::mutex m_mutex;
    mutable V4l2ControlTable m_table;
};
