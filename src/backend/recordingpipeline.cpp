// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/recordingpipeline.h"

#include <QtGlobal>

#include <iterator>

int h264RateFactorFor(QMediaRecorder::Quality quality)
{
    // Below 23 x264 starts to spend bits on a camera's sensor noise: a camera-like 1080p30
    // picture takes 2.6 Mbit/s and 0.85 core at 23, 12 Mbit/s and 1.2 cores at 21.
    static constexpr int kRateFactors[] = {30, 27, 25, 23, 20};
    return kRateFactors[qBound(0, int(quality), int(std::size(kRateFactors)) - 1)];
}

int h264EncoderThreadsFor(const QSize &picture, int cpus)
{
    // Up to 1080p, sliced threads beyond four add slices, not speed; 4K needs eight to keep up
    // with 30 fps.
    constexpr qint64 kFullHdPixels = 1920 * 1080;
    const qint64 pixels = qint64(picture.width()) * picture.height();
    const int most = pixels > kFullHdPixels ? 8 : 4;
    return qBound(1, cpus, most);
}
