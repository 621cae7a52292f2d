// SPDX-License-Identifier: GPL-3.0-or-later
#include "cameraproperties.h"

#include "v4l2abi.h"

#include <utility>

// Answers DirectShow property calls from an in-memory V4L2 control table. bind() turns an
// interface and property number into table entries, and range(), get() and set() work on what it
// returns. The three hold m_mutex for the whole call, because the entries are pointers into the
// shared m_table. A write changes that table only, so a later get() sees it.
CameraProperties::CameraProperties(V4l2ControlTable table)
    : m_table(std::move(table))
{ }

CameraProperties::Bound CameraProperties::bind(DirectShowInterface kind, long property) const
{
    Bound bound;
    // The callers must already hold m_mutex. The scan has no early exit, so a later matching
    // definition would win over an earlier one.
    for (const CameraControlDefinition &definition : kCameraControls) {
        if (definition.directShowInterface == kind && definition.directShowProperty == property)
            bound.definition = &definition;
    }
    if (!bound.definition)
        return bound;
    bound.value = m_table.control(bound.definition->v4l2Control);
    // A disabled control counts as absent, so callers need only test bound.value.
    if (bound.value && (bound.value->flags & v4l2abi::kCtrlFlagDisabled))
        bound.value = nullptr;
    if (bound.definition->v4l2AutoControl)
        bound.partner = m_table.control(bound.definition->v4l2AutoControl);
    return bound;
}

bool CameraProperties::isAutomatic(const Bound &bound)
{
    if (!bound.partner)
        return false;
    // An exposure menu has several automatic modes, so whatever differs from manual counts as
    // automatic; other partners are plain on/off switches.
    if (bound.definition->v4l2AutoKind == V4l2AutoKind::ExposureMenu)
        return bound.partner->value != v4l2abi::kExposureManual;
    return bound.partner->value != 0;
}

std::int32_t CameraProperties::range(DirectShowInterface kind, long property,
                                     CameraPropertyRange *range) const
{
    const std::lock_guard lock(m_mutex);
    const Bound bound = bind(kind, property);
    if (!bound.value)
        return kPropertyUnsupported;
    range->minimum = bound.value->minimum;
    range->maximum = bound.value->maximum;
    // A step of zero or less is reported as 1, the same grid that set() checks against.
    range->step = bound.value->step > 0 ? bound.value->step : 1;
    range->defaultValue = bound.value->defaultValue;
    // With a partner this gives 0x2 | 0x1 = 3, without one 2.
    range->capabilities = kPropertyManual | (bound.partner ? kPropertyAuto : 0);
    return kPropertyOk;
}

std::int32_t CameraProperties::get(DirectShowInterface kind, long property, long *value,
                                   long *flags) const
{
    const std::lock_guard lock(m_mutex);
    const Bound bound = bind(kind, property);
    if (!bound.value)
        return kPropertyUnsupported;
    if (bound.value->flags & v4l2abi::kCtrlFlagWriteOnly)
        return kPropertyAccessDenied;
    *value = bound.value->value;
    *flags = isAutomatic(bound) ? kPropertyAuto : kPropertyManual;
    return kPropertyOk;
}

std::int32_t CameraProperties::set(DirectShowInterface kind, long property, long value, long flags)
{
    const std::lock_guard lock(m_mutex);
    const Bound bound = bind(kind, property);
    if (!bound.value)
        return kPropertyUnsupported;
    if (flags != kPropertyAuto && flags != kPropertyManual)
        return kPropertyInvalidArgument;
    // The value argument is ignored on this path; only the partner entry changes.
    if (flags == kPropertyAuto) {
        if (!bound.partner)
            return kPropertyInvalidArgument;
        if (bound.partner->flags & v4l2abi::kCtrlFlagReadOnly)
            return kPropertyAccessDenied;
        if (bound.definition->v4l2AutoKind == V4l2AutoKind::ExposureMenu) {
            // The first automatic mode the camera offers (aperture priority on UVC cameras).
            for (const auto &[mode, name] : bound.partner->menu) {
                if (mode != v4l2abi::kExposureManual) {
                    bound.partner->value = mode;
                    return kPropertyOk;
                }
            }
            return kPropertyInvalidArgument;
        }
        bound.partner->value = 1;
        return kPropertyOk;
    }
    const long step = bound.value->step > 0 ? bound.value->step : 1;
    // The grid starts at the minimum, not at zero: with minimum 2 and step 3, 5 passes but 4
    // fails, as (4 - 2) % 3 is 2.
    if (value < bound.value->minimum || value > bound.value->maximum
        || (value - bound.value->minimum) % step != 0)
        return kPropertyInvalidArgument;
    if (bound.value->flags & v4l2abi::kCtrlFlagReadOnly)
        return kPropertyAccessDenied;
    // Both read-only checks come before the first assignment, so a refused write leaves value and
    // partner as they were.
    if (bound.partner && isAutomatic(bound)) {
        if (bound.partner->flags & v4l2abi::kCtrlFlagReadOnly)
            return kPropertyAccessDenied;
        bound.partner->value = bound.definition->v4l2AutoKind == V4l2AutoKind::ExposureMenu
            ? v4l2abi::kExposureManual
            : 0;
    }
    bound.value->value = int(value);
    return kPropertyOk;
}
