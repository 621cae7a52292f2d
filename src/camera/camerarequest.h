// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The camera that --camera names among the listed ones (names and ids side by side): the exact
// name first, then the id as it stands or in the hexadecimal form of the diagnostics report,
// then the name without regard to case. -1 when none matches.
int requestedCameraIndex(const QStringList &names, const QList<QByteArray> &ids,
                         const QString &request);
