// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/devicenames.h"

#include <QHash>

// Builds the texts in two passes, since whether the first of several namesakes needs a suffix is
// known only after all descriptions are counted.
QStringList deviceListTexts(const QList<DeviceName> &devices)
{
    QHash<QString, int> count;
    for (const DeviceName &device : devices)
        ++count[device.description];

    const QByteArray devicePrefix("/dev/");
    QHash<QString, int> seen;
    QStringList texts;
    for (const DeviceName &device : devices) {
        // Namesakes with a /dev id take a place too: /dev/video0 followed by an id of another form
        // gives "Cam (video0)" and "Cam (2)".
        const int place = ++seen[device.description];
        if (count.value(device.description) < 2)
            texts << device.description;
        else if (device.id.startsWith(devicePrefix) && device.id.size() > devicePrefix.size())
            texts << QStringLiteral("%1 (%2)").arg(
                device.description, QString::fromLocal8Bit(device.id.mid(devicePrefix.size())));
        else if (place == 1)
            texts << device.description;
        else
            texts << QStringLiteral("%1 (%2)").arg(device.description).arg(place);
    }
    return texts;
}
