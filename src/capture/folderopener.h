// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Whether the system has a program that opens a folder in the file manager. On Linux Qt hands
// folders to xdg-open; without it opening fails with no more than a log line.
bool hasFolderOpener();

// The status text after asking the system to open the output folder that label names ("图片").
// A failure without an opener says what to install; with one, the opener itself failed.
QString folderOpenedText(const QString &label, bool opened, bool openerFound);
