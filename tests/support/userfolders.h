// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Points the user's pictures and videos folders (user-dirs.dirs under XDG_CONFIG_HOME, read by Qt
// on every lookup); false outside ctest, where Qt would read the real user's folders.
[[nodiscard]] bool setUserFolders(const QString &pictures, const QString &videos);
