// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/framerate.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

namespace {

// Enough intervals for a median that one gap does not move, few enough to follow a camera that
// slows down in the dark.
constexpr std::size_t kIntervalsKept = 15;
constexpr std::size_t kIntervalsBeforeCounting = 4;

qint64 medianOf(const std::deque<qint64> &values)
{
    std::vector<qint64> sorted(values.cbegin(), values.cend());
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    return sorted[sorted.size() / 2];
}

} // namespace

void FrameRateMeter::addFrame(qint64 arrivalUs, qint64 startTimeUs)
{
    if (m_firstArrivalUs < 0)
        m_firstArrivalUs = arrivalUs;
    m_arrivalsUs.push_back(arrivalUs);
    // One frame older than the window stays: the interval it starts reaches into the window.
    while (m_arrivalsUs.size() > 2 && m_arrivalsUs[1] <= arrivalUs - kWindowUs)
        m_arrivalsUs.pop_front();

    if (startTimeUs < 0) {
        m_lastStartUs = -1;
        return;
    }
    const qint64 intervalUs = m_lastStartUs >= 0 ? startTimeUs - m_lastStartUs : 0;
    m_lastStartUs = startTimeUs;
    if (intervalUs <= 0) {
        // The first frame, or a stream that started again: the rhythm is learnt anew.
        m_startIntervalsUs.clear();
        return;
    }
    if (m_startIntervalsUs.size() >= kIntervalsBeforeCounting) {
        const qint64 expectedUs = medianOf(m_startIntervalsUs);
        if (intervalUs * 2 > expectedUs * 3)
            m_droppedFrames += std::max<qint64>(1, qRound(qreal(intervalUs) / expectedUs) - 1);
    }
    m_startIntervalsUs.push_back(intervalUs);
    if (m_startIntervalsUs.size() > kIntervalsKept)
        m_startIntervalsUs.pop_front();
}

std::optional<qreal> FrameRateMeter::framesPerSecond(qint64 nowUs) const
{
    if (m_arrivalsUs.empty())
        return std::nullopt;
    const qint64 lastUs = m_arrivalsUs.back();
    // The window ends at the last frame, so a reading between two frames does not lose one;
    // once the camera is late by two of its intervals it ends now, and the silence counts.
    qint64 endUs = lastUs;
    if (m_arrivalsUs.size() >= 2) {
        const qint64 meanIntervalUs
            = (lastUs - m_arrivalsUs.front()) / qint64(m_arrivalsUs.size() - 1);
        if (nowUs - lastUs > 2 * meanIntervalUs)
            endUs = nowUs;
    } else {
        endUs = nowUs;
    }
    const qint64 startUs = endUs - kWindowUs;
    if (startUs < m_firstArrivalUs)
        return std::nullopt;
    // Intervals inside the window count whole; the one across its start by the part inside.
    qreal frames = 0;
    for (std::size_t i = 1; i < m_arrivalsUs.size(); ++i) {
        const qint64 fromUs = m_arrivalsUs[i - 1];
        const qint64 toUs = m_arrivalsUs[i];
        if (toUs <= startUs)
            continue;
        frames += fromUs >= startUs || toUs == fromUs
            ? 1.0
            : qreal(toUs - startUs) / qreal(toUs - fromUs);
    }
    return frames * 1'000'000.0 / kWindowUs;
}

void FrameRateMeter::reset()
{
    *this = FrameRateMeter();
}

QString previewReadyText(const QSize &size, std::optional<qreal> framesPerSecond,
                         qint64 droppedFrames)
{
    const QString width = QString::number(size.width());
    const QString height = QString::number(size.height());
    if (!framesPerSecond)
        return QCoreApplication::translate("Camera", "预览正常：%1 × %2").arg(width, height);
    const QString rate = QString::number(*framesPerSecond, 'f', 1);
    if (droppedFrames <= 0)
        return QCoreApplication::translate("Camera", "预览正常：%1 × %2 · %3 fps")
            .arg(width, height, rate);
    return QCoreApplication::translate("Camera", "预览正常：%1 × %2 · %3 fps · 丢帧 %4")
        .arg(width, height, rate, QString::number(droppedFrames));
}
