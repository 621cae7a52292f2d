// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAudioDevice>
#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioSource;
class QIODevice;

// The loudest of 16-bit samples as a share of full scale, 0 to 1.
qreal peakLevel(const QByteArray &int16Samples);

// How loud a microphone is, a few times a second, so that the user sees it works before a
// recording. It reads the microphone in mono, which costs next to nothing.
class MicrophoneLevel : public QObject
{
    Q_OBJECT

public:
    explicit MicrophoneLevel(QObject *parent = nullptr);
    ~MicrophoneLevel() override;

    // Listens to device, and tells its level while running; a null device listens to nothing.
    void setDevice(const QAudioDevice &device);
    void setRunning(bool running);
    bool isListening() const { return m_source != nullptr; }

signals:
    // The peak since the last report, 0 to 1; 0 once it stops listening.
    void levelChanged(qreal level);

private:
    void restart();
    void stopListening();
    void readSamples();

    QAudioDevice m_device;
    bool m_running = false;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_samples = nullptr;
    qsizetype m_reportBytes = 0;
    qsizetype m_pending = 0; // bytes of the current report read so far
    qreal m_peak = 0;
};
