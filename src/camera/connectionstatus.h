// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "camera/cameraconnection.h"

#include <QSize>
#include <QString>

// What the window shows of the camera: the header badge and the status card.
struct ConnectionStatus
{
    QString badgeText; // empty: the badge stays as it is
    QString badgeState; // the badge's style state: "ready", "waiting" or "error"
    QString statusText; // empty: the status card stays as it is
};

// A state of the connection with the detail its stateChanged carries; pictureSize is the
// picture's size, which the preview's message names.
ConnectionStatus connectionStatus(CameraConnection::State state, const QString &detail,
                                  const QSize &pictureSize = QSize());

// Before the first device list was read.
ConnectionStatus connectingStatus();
// The device list is empty.
ConnectionStatus noCameraStatus();
