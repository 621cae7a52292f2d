// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/recordingformat.h"

// Settles the format for a recording from what Qt resolves for encoding video. The codec rule and
// the sound rule both look at that resolved container, so resolving has to come first.
QMediaFormat::VideoCodec recordingVideoCodec(QMediaFormat::FileFormat defaultContainer,
                                             QMediaFormat::VideoCodec defaultCodec,
                                             const QList<QMediaFormat::VideoCodec> &encodable)
{
    if (defaultContainer == QMediaFormat::MPEG4 && defaultCodec == QMediaFormat::VideoCodec::H265
        && encodable.contains(QMediaFormat::VideoCodec::H264))
        return QMediaFormat::VideoCodec::H264;
    return defaultCodec;
}

QMediaFormat recordingMediaFormat(bool withSound)
{
    QMediaFormat resolved;
    resolved.resolveForEncoding(QMediaFormat::RequiresVideo);
    const QMediaFormat::VideoCodec codec
        = recordingVideoCodec(resolved.fileFormat(), resolved.videoCodec(),
                              resolved.supportedVideoCodecs(QMediaFormat::Encode));
    const bool aac = withSound && resolved.fileFormat() == QMediaFormat::MPEG4;
    // Plain H.264 MP4 without sound leaves here unset. With sound it goes on, and the line below
    // sets the codec it already had.
    if (codec == resolved.videoCodec() && !aac)
        return QMediaFormat();
    resolved.setVideoCodec(codec);
    if (aac)
        resolved.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    return resolved;
}
