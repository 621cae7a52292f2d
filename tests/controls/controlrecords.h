// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/nativecameracontrols.h"

#include <QStringList>

#include <optional>

// "亮度 0..255/1 = 128", with " auto" when supported and "*" when automatic now: the controls
// tests compare whole listings as these lines.
inline QStringList describe(const QList<CameraControlInfo> &controls)
{
    // A line carries neither the id nor the opening value and mode, so listings that differ only
    // there compare equal. Tests that need those fields read the records themselves.
    QStringList lines;
    for (const CameraControlInfo &info : controls) {
        // Each arg() fills the lowest-numbered marker still left, so the calls must stay in marker
        // order: name, minimum, maximum, step, value.
        QString line = QStringLiteral("%1 %2..%3/%4 = %5")
                           .arg(info.name)
                           .arg(info.minimum)
                           .arg(info.maximum)
                           .arg(info.step)
                           .arg(info.value);
        if (info.supportsAuto)
            line += QStringLiteral(" auto");
        // Goes after " auto", which gives "auto*" for a supported mode that is on now.
        if (info.automatic)
            line += QStringLiteral("*");
        lines.append(line);
    }
    return lines;
}

// What every backend lists for the real cameras of tests/controls/data, in describe()'s lines.
inline const QStringList kBrioControls {"亮度 0..255/1 = 128",
                                        "对比度 0..255/1 = 128",
                                        "饱和度 0..255/1 = 128",
                                        "锐度 0..255/1 = 128",
                                        "白平衡 2000..7500/10 = 4450 auto*",
                                        "背光补偿 0..1/1 = 1",
                                        "增益 0..255/1 = 0",
                                        "变焦 100..500/1 = 100",
                                        "曝光 3..2047/1 = 312 auto*",
                                        "对焦 0..255/5 = 50 auto*"};
// No hue, gamma, zoom or focus here: controls the camera lacks are absent from the listing, not
// shown as empty lines.
inline const QStringList kC270Controls {"亮度 0..255/1 = 128",
                                        "对比度 0..255/1 = 32",
                                        "饱和度 0..255/1 = 32",
                                        "锐度 0..255/1 = 24",
                                        "白平衡 0..10000/10 = 1070 auto*",
                                        "背光补偿 0..1/1 = 0",
                                        "增益 0..255/1 = 192",
                                        "曝光 1..10000/1 = 5 auto*"};
// The hue line is the one range in these three listings that starts below zero.
inline const QStringList kThinkPadControls {"亮度 0..255/1 = 128",
                                            "对比度 0..255/1 = 32",
                                            "色相 -180..180/1 = 0",
                                            "饱和度 0..100/1 = 64",
                                            "锐度 0..7/1 = 0",
                                            "Gamma 90..150/1 = 120",
                                            "白平衡 2800..6500/10 = 4600 auto*",
                                            "背光补偿 0..2/1 = 1",
                                            "曝光 2..1250/1 = 156 auto*"};

// Gives a copy of the first record with this id, or nullopt when the backend lists no such
// control. Being a copy, it does not follow later writes: call it again after a write to see the
// new state.
inline std::optional<CameraControlInfo> recordOf(const NativeCameraControls &backend, int id)
{
    for (const CameraControlInfo &info : backend.controls()) {
        if (info.id == id)
            return info;
    }
    return std::nullopt;
}
