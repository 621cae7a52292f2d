// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A PulseAudio daemon of the test's own, which this process's sound clients (Qt's audio devices
// and GStreamer's PulseAudio elements) talk to: one mono microphone for each camera name, which
// describes it as "<camera> Analog Mono", as the sound server describes a USB camera's own, and
// one more of no camera, the desk microphone. They are silent until click() plays into one.
// Start it before the first QMediaDevices call.
class VirtualMicrophones
{
public:
    explicit VirtualMicrophones(const QStringList &cameraNames);
    ~VirtualMicrophones();

    // Why the daemon does not run; empty when it does.
    const QString &unavailableReason() const { return m_unavailable; }

    static QString cameraMicrophoneDescription(const QString &cameraName);
    static QString deskMicrophoneDescription();

    // Plays a 10 ms click into a microphone: that of the camera with this index, or the desk
    // microphone after the cameras'; false when it cannot.
    bool click(int microphone);
    // Stops a microphone from delivering sound, as one that another program holds or that broke,
    // or lets it deliver again; false when it cannot.
    bool setSilenced(int microphone, bool silenced);
    // Takes a microphone away, as one unplugged; false when it cannot.
    bool unplug(int microphone);

private:
    // Runs pactl with these arguments; its output, or a null array when it fails.
    QByteArray pactl(const QStringList &arguments);

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_unavailable;
};
