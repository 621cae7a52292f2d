// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/mediabackend.h"

#include <link.h>

// Collects the paths of the shared objects loaded in this process, skipping entries without a
// name.
QStringList loadedLibraryPaths()
{
    QStringList paths;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            if (info->dlpi_name && info->dlpi_name[0] != '\0')
                static_cast<QStringList *>(data)->append(QString::fromLocal8Bit(info->dlpi_name));
            // Zero continues the walk; any other value would end it.
            return 0;
        },
        &paths);
    return paths;
}
