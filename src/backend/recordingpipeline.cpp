// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/recordingpipeline.h"

#include <QtGlobal>

#include <iterator>

int h264RateFactorFor(QMediaRecorder::Quality quality)
{
    // High is a step finer than Qt's FFmpeg backend's 21, which looks a little worse at 720p
    // than GStreamer's encoder at its default 2 Mbit/s.
    static constexpr int kRateFactors[] = {29, 26, 23, 20, 18};
    return kRateFactors[qBound(0, int(quality), int(std::size(kRateFactors)) - 1)];
}
