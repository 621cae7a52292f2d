// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMediaFormat>

// The video codec to record with, given what the multimedia layer would choose by itself
// (container and codec of its default format) and what it can encode into that container.
// A software H.265 encoder does not keep up with a camera in real time and drops frames, so
// an MP4 that would get H.265 gets H.264 when the platform can encode it; anything else
// keeps the default.
QMediaFormat::VideoCodec recordingVideoCodec(QMediaFormat::FileFormat defaultContainer,
                                             QMediaFormat::VideoCodec defaultCodec,
                                             const QList<QMediaFormat::VideoCodec> &encodable);

// The format handed to the recorder at each start: unset (the layer's default applies)
// unless recordingVideoCodec replaces the default codec or the recording has sound, which is
// AAC in an MP4.
QMediaFormat recordingMediaFormat(bool withSound = false);
