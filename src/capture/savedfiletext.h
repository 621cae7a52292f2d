// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QFontMetrics;

// A saved-file message as shown in `width` pixels: the message's %1 is the file's path. The file
// name stays whole; the folder is shortened in the middle so that the path fits on one line, and
// the path starts a line of its own where the message and the path do not fit on one together.
QString savedFileText(const QString &message, const QString &path, const QFontMetrics &metrics,
                      int width);
