// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The camera that --camera names among the listed ones (names and ids side by side): the text
// the device list shows for it, then its own name, then its id as it stands or in the
// hexadecimal form of the diagnostics report, then the list's text and the name without regard
// to case. A name that several cameras share picks the first of them. -1 when none matches.
int requestedCameraIndex(const QStringList &names, const QList<QByteArray> &ids,
                         const QString &request);
