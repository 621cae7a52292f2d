// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// hh:mm:ss of whole seconds; the hours do not wrap at 24 and may take more digits.
QString recordingTimeText(qint64 durationMs);
