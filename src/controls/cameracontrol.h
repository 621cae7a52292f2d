// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <iterator>

// The twelve hardware controls. The value is the control's identifier in the control contract;
// where a control appears, in which group and under which preset key is its row's business.
enum CameraControlId : int {
    Brightness = 0,
    Contrast = 1,
    Hue = 2,
    Saturation = 3,
    Sharpness = 4,
    Gamma = 5,
    WhiteBalance = 6,
    BacklightCompensation = 7,
    Gain = 8,
    Zoom = 9,
    Exposure = 10,
    Focus = 11,
};

enum class ControlGroup { Image, Lens };

// How a V4L2 control's automatic mode is switched.
enum class V4l2AutoKind {
    None,
    Boolean, // a separate on/off control
    ExposureMenu, // V4L2_CID_EXPOSURE_AUTO's menu
};

enum class DirectShowInterface { VideoProcAmp, CameraControl };

// One hardware control, all that every part of the program needs to know of it. Adding a control
// is one row here and its name's entry in the catalogue.
struct CameraControlDefinition
{
    CameraControlId id;
    // Stored presets key the control as "<presetKey>/value"; a key is never reused or renumbered.
    int presetKey;
    ControlGroup group;
    int panelOrder; // rows are shown by ascending order within their group
    const char *sourceName; // untranslated; translated in the "Controls" context
    // Kernel ABI numbers (V4L2_CID_*); the V4L2 backend checks them against its headers.
    quint32 v4l2Control;
    quint32 v4l2AutoControl; // 0 when the control has no automatic mode
    V4l2AutoKind v4l2AutoKind;
    // The VideoProcAmpProperty or CameraControlProperty number; checked by the Windows backend.
    DirectShowInterface directShowInterface;
    long directShowProperty;
};

// clang-format off
inline constexpr CameraControlDefinition kCameraControls[] = {
    {Brightness,            0,  ControlGroup::Image, 0,  QT_TRANSLATE_NOOP("Controls", "亮度"),
     0x00980900, 0,          V4l2AutoKind::None,         DirectShowInterface::VideoProcAmp,  0},
    {Contrast,              1,  ControlGroup::Image, 1,  QT_TRANSLATE_NOOP("Controls", "对比度"),
     0x00980901, 0,          V4l2AutoKind::None,         DirectShowInterface::VideoProcAmp,  1},
    {Hue,                   2,  ControlGroup::Image, 2,  QT_TRANSLATE_NOOP("Controls", "色相"),
     0x00980903, 0x00980919, V4l2AutoKind::Boolean,      DirectShowInterface::VideoProcAmp,  2},
    {Saturation,            3,  ControlGroup::Image, 3,  QT_TRANSLATE_NOOP("Controls", "饱和度"),
     0x00980902, 0,          V4l2AutoKind::None,         DirectShowInterface::VideoProcAmp,  3},
    {Sharpness,             4,  ControlGroup::Image, 4,  QT_TRANSLATE_NOOP("Controls", "锐度"),
     0x0098091b, 0,          V4l2AutoKind::None,         DirectShowInterface::VideoProcAmp,  4},
    {Gamma,                 5,  ControlGroup::Image, 5,  "Gamma",
     0x00980910, 0,          V4l2AutoKind::None,         DirectShowInterface::VideoProcAmp,  5},
    {WhiteBalance,          6,  ControlGroup::Image, 6,  QT_TRANSLATE_NOOP("Controls", "白平衡"),
     0x0098091a, 0x0098090c, V4l2AutoKind::Boolean,      DirectShowInterface::VideoProcAmp,  7},
    {BacklightCompensation, 7,  ControlGroup::Image, 7,  QT_TRANSLATE_NOOP("Controls", "背光补偿"),
     0x0098091c, 0,          V4l2AutoKind::None,         DirectShowInterface::VideoProcAmp,  8},
    {Gain,                  8,  ControlGroup::Image, 8,  QT_TRANSLATE_NOOP("Controls", "增益"),
     0x00980913, 0x00980912, V4l2AutoKind::Boolean,      DirectShowInterface::VideoProcAmp,  9},
    {Zoom,                  9,  ControlGroup::Lens,  0,  QT_TRANSLATE_NOOP("Controls", "变焦"),
     0x009a090d, 0,          V4l2AutoKind::None,         DirectShowInterface::CameraControl, 3},
    {Exposure,              10, ControlGroup::Image, 9,  QT_TRANSLATE_NOOP("Controls", "曝光"),
     0x009a0902, 0x009a0901, V4l2AutoKind::ExposureMenu, DirectShowInterface::CameraControl, 4},
    {Focus,                 11, ControlGroup::Lens,  1,  QT_TRANSLATE_NOOP("Controls", "对焦"),
     0x009a090a, 0x009a090c, V4l2AutoKind::Boolean,      DirectShowInterface::CameraControl, 6},
};
// clang-format on

inline constexpr int kCameraControlCount = int(std::size(kCameraControls));

// The row of a control, or null for an id the table does not hold.
constexpr const CameraControlDefinition *findCameraControl(int id)
{
    for (const CameraControlDefinition &definition : kCameraControls) {
        if (definition.id == id)
            return &definition;
    }
    return nullptr;
}

// Each row sits at its id's index, so the backends list the controls in id order.
constexpr bool rowsFollowIds()
{
    for (int i = 0; i < kCameraControlCount; ++i) {
        if (kCameraControls[i].id != i)
            return false;
    }
    return true;
}
static_assert(rowsFollowIds());
