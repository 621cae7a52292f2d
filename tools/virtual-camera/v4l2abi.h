// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The few V4L2 numbers a control table is written in, so that the table also loads where there
// is no linux/videodev2.h (the Windows test camera). Checked against the kernel's headers on Linux.
namespace v4l2abi {
// A control has exactly one of these types, so they are compared for equality, unlike the flags
// below.
inline constexpr std::uint32_t kCtrlTypeInteger = 1;
inline constexpr std::uint32_t kCtrlTypeBoolean = 2;
inline constexpr std::uint32_t kCtrlTypeMenu = 3;
// Each flag is a separate bit: they are combined with | and tested with &. A control that is both
// read-only and inactive carries 0x0004 | 0x0010 = 0x0014.
inline constexpr std::uint32_t kCtrlFlagDisabled = 0x0001;
inline constexpr std::uint32_t kCtrlFlagReadOnly = 0x0004;
inline constexpr std::uint32_t kCtrlFlagInactive = 0x0010;
inline constexpr std::uint32_t kCtrlFlagWriteOnly = 0x0040;
// Control ids are plain numbers whose order matters: enumeration walks a table from the smallest
// id upwards, so hue comes before gain, and the 0x0098 ids come before the 0x009a ones.
inline constexpr std::uint32_t kHue = 0x00980903;
inline constexpr std::uint32_t kAutoWhiteBalance = 0x0098090c;
inline constexpr std::uint32_t kAutoGain = 0x00980912;
inline constexpr std::uint32_t kGain = 0x00980913;
inline constexpr std::uint32_t kHueAuto = 0x00980919;
inline constexpr std::uint32_t kWhiteBalanceTemperature = 0x0098091a;
inline constexpr std::uint32_t kExposureAuto = 0x009a0901;
inline constexpr std::uint32_t kExposureAbsolute = 0x009a0902;
inline constexpr std::uint32_t kFocusAbsolute = 0x009a090a;
inline constexpr std::uint32_t kFocusAuto = 0x009a090c;
// A value of the kExposureAuto control rather than an id, hence the signed type that control
// values have.
inline constexpr int kExposureManual = 1;
} // namespace v4l2abi

#ifdef __linux__
#include <linux/videodev2.h>
// These checks cost nothing at run time, but they exist only in a Linux build: a mistyped number
// still compiles elsewhere. A constant added above needs its own line here to be covered.
static_assert(v4l2abi::kCtrlTypeInteger == V4L2_CTRL_TYPE_INTEGER);
static_assert(v4l2abi::kCtrlTypeBoolean == V4L2_CTRL_TYPE_BOOLEAN);
static_assert(v4l2abi::kCtrlTypeMenu == V4L2_CTRL_TYPE_MENU);
static_assert(v4l2abi::kCtrlFlagDisabled == V4L2_CTRL_FLAG_DISABLED);
static_assert(v4l2abi::kCtrlFlagReadOnly == V4L2_CTRL_FLAG_READ_ONLY);
static_assert(v4l2abi::kCtrlFlagInactive == V4L2_CTRL_FLAG_INACTIVE);
static_assert(v4l2abi::kCtrlFlagWriteOnly == V4L2_CTRL_FLAG_WRITE_ONLY);
// A wrong id would not fail visibly by itself, since a lookup would simply address another control
// or find none; comparing with the kernel macro turns that into a build error.
static_assert(v4l2abi::kHue == V4L2_CID_HUE);
static_assert(v4l2abi::kAutoWhiteBalance == V4L2_CID_AUTO_WHITE_BALANCE);
static_assert(v4l2abi::kAutoGain == V4L2_CID_AUTOGAIN);
static_assert(v4l2abi::kGain == V4L2_CID_GAIN);
static_assert(v4l2abi::kHueAuto == V4L2_CID_HUE_AUTO);
static_assert(v4l2abi::kWhiteBalanceTemperature == V4L2_CID_WHITE_BALANCE_TEMPERATURE);
static_assert(v4l2abi::kExposureAuto == V4L2_CID_EXPOSURE_AUTO);
static_assert(v4l2abi::kExposureAbsolute == V4L2_CID_EXPOSURE_ABSOLUTE);
static_assert(v4l2abi::kFocusAbsolute == V4L2_CID_FOCUS_ABSOLUTE);
static_assert(v4l2abi::kFocusAuto == V4L2_CID_FOCUS_AUTO);
static_assert(v4l2abi::kExposureManual == V4L2_EXPOSURE_MANUAL);
#endif
