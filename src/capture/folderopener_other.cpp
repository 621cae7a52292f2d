// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/folderopener.h"

// Windows and macOS open folders through the shell itself.
bool hasFolderOpener()
{
    return true;
}
