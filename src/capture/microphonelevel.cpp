// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/microphonelevel.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QtEndian>

#include <cstdlib>
#include <utility>

namespace {

// Eight reports a second.
constexpr int kReportsPerSecond = 8;

} // namespace

qreal peakLevel(const QByteArray &int16Samples)
{
    int peak = 0;
    const qsizetype samples = int16Samples.size() / 2;
    for (qsizetype i = 0; i < samples; ++i) {
        const auto sample = qFromLittleEndian<qint16>(int16Samples.constData() + 2 * i);
        peak = qMax(peak, std::abs(int(sample)));
    }
    return qMin(1.0, peak / 32767.0);
}

MicrophoneLevel::MicrophoneLevel(QObject *parent)
    : QObject(parent)
{ }

MicrophoneLevel::~MicrophoneLevel()
{
    stopListening();
}

// Qt 6.4's PulseAudio source aborts when destroyed still open; stopped first, it is not.
void MicrophoneLevel::stopListening()
{
    if (!m_source)
        return;
    disconnect(m_samples, nullptr, this, nullptr);
    m_source->stop();
    m_source.reset();
    m_samples = nullptr;
}

void MicrophoneLevel::setDevice(const QAudioDevice &device)
{
    if (device == m_device)
        return;
    m_device = device;
    restart();
}

void MicrophoneLevel::setRunning(bool running)
{
    if (running == m_running)
        return;
    // The microphone stays open: Qt 6.4's PulseAudio source may still read a stream that was
    // stopped and aborts, and opening it again would only cost time.
    m_running = running;
    m_pending = 0;
    m_peak = 0;
    if (!m_running)
        emit levelChanged(0);
}

void MicrophoneLevel::restart()
{
    if (m_source) {
        stopListening();
        emit levelChanged(0);
    }
    if (m_device.isNull())
        return;
    // At the microphone's own rate: a second stream from the same source at another rate makes
    // PulseAudio starve the recorder's.
    QAudioFormat format;
    format.setSampleRate(m_device.preferredFormat().sampleRate());
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    m_source = std::make_unique<QAudioSource>(m_device, format);
    m_reportBytes = format.bytesForFrames(format.sampleRate() / kReportsPerSecond);
    m_source->setBufferSize(m_reportBytes * 2);
    m_pending = 0;
    m_peak = 0;
    m_samples = m_source->start();
    if (!m_samples) {
        m_source.reset();
        return;
    }
    connect(m_samples, &QIODevice::readyRead, this, &MicrophoneLevel::readSamples);
}

void MicrophoneLevel::readSamples()
{
    const QByteArray samples = m_samples->readAll();
    if (!m_running)
        return;
    m_peak = qMax(m_peak, peakLevel(samples));
    m_pending += samples.size();
    if (m_pending < m_reportBytes)
        return;
    m_pending = 0;
    emit levelChanged(std::exchange(m_peak, 0.0));
}
