// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/recordingformat.h"

// Resolves the default recording format and overrides only its video codec, when H.265 in MP4 can
// give way to H.264.
QMediaFormat::VideoCodec recordingVideoCodec(QMediaFormat::FileFormat defaultContainer,
                                             QMediaFormat::VideoCodec defaultCodec,
                                             const QList<QMediaFormat::VideoCodec> &encodable)
{
    if (defaultContainer == QMediaFormat::MPEG4 && defaultCodec == QMediaFormat::VideoCodec::H265
        && encodable.contains(QMediaFormat::VideoCodec::H264))
        return QMediaFormat::VideoCodec::H264;
    return defaultCodec;
}

QMediaFormat recordingMediaFormat()
{
    QMediaFormat resolved;
    resolved.resolveForEncoding(QMediaFormat::RequiresVideo);
    const QMediaFormat::VideoCodec codec
        = recordingVideoCodec(resolved.fileFormat(), resolved.videoCodec(),
                              resolved.supportedVideoCodecs(QMediaFormat::Encode));
    // With no replacement the unset format goes back, not the resolved one; otherwise the
    // container and audio codec resolved above stay and only the video codec differs.
    if (codec == resolved.videoCodec())
        return QMediaFormat();
    resolved.setVideoCodec(codec);
    return resolved;
}
