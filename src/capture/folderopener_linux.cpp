// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/folderopener.h"

#include <QStandardPaths>

// Looks xdg-open up afresh on each call and keeps no result.
bool hasFolderOpener()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
}
