// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/recordingtime.h"

// Cuts the duration to whole seconds, then splits them into zero-padded fields: 3661999 ms gives
// 01:01:01.
QString recordingTimeText(qint64 durationMs)
{
    const qint64 seconds = durationMs / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
