// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "controls/nativecameracontrols.h"

#include <QStringList>

#include <optional>

// "亮度 0..255/1 = 128", with " auto" when supported and "*" when automatic now: the controls
// tests compare whole listings as these lines.
inline QStringList describe(const QList<CameraControlInfo> &controls)
{
    QStringList lines;
    for (const CameraControlInfo &info : controls) {
        QString line = QStringLiteral("%1 %2..%3/%4 = %5")
                           .arg(info.name)
                           .arg(info.minimum)
                           .arg(info.maximum)
                           .arg(info.step)
                           .arg(info.value);
        if (info.supportsAuto)
            line += QStringLiteral(" auto");
        if (info.automatic)
            line += QStringLiteral("*");
        lines.append(line);
    }
    return lines;
}

inline std::optional<CameraControlInfo> recordOf(const NativeCameraControls &backend, int id)
{
    for (const CameraControlInfo &info : backend.controls()) {
        if (info.id == id)
            return info;
    }
    return std::nullopt;
}
