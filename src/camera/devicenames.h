// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct DeviceName
{
    QString description;
    QByteArray id;
};

// The device list's texts: each camera's name, with a short suffix only where names repeat, so
// that identical cameras can be told apart. The suffix is the node where the id is a /dev path
// ("Twin Cam (video2)"), otherwise the camera's place among its namesakes ("Twin Cam (2)").
// The name itself stays the camera's: presets and the controls backend go by it.
QStringList deviceListTexts(const QList<DeviceName> &devices);
