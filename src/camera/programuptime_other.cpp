// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/programuptime.h"

#include <QElapsedTimer>

namespace {

// Started while the program is loaded, before main runs.
const QElapsedTimer sinceLoad = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
}();

} // namespace

qint64 programUptimeMs()
{
    return sinceLoad.elapsed();
}
