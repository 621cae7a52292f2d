// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/mediabackend.h"

// Without a list of loaded libraries the backend is the one Qt would choose by default.
QStringList loadedLibraryPaths()
{
    return {};
}
