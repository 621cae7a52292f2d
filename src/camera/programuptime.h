// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Milliseconds since this process started; -1 when the system does not say.
qint64 programUptimeMs();
