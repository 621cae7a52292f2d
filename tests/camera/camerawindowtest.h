// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/windowparts.h"
#include "virtualcamera.h"
#include "window/mainwindow.h"

#include <QCameraDevice>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMediaDevices>
#include <QTest>

#include <algorithm>

// Timeouts for waits that span the window's own timers (500 ms start, 3500 ms watchdog, ...).
constexpr int kStartTimeoutMs = 8000;

struct TimedText
{
    qint64 atMs;
    QString text;
    QString state;
};

// Records every badge change as it happens, even texts replaced within the same call.
class BadgeRecorder
{
public:
    explicit BadgeRecorder(MainWindow &window)
    {
        m_clock.start();
        m_connection = QObject::connect(&window, &MainWindow::connectionShown,
                                        [this](const QString &text, const QString &state) {
                                            m_entries.append({m_clock.elapsed(), text, state});
                                        });
    }
    ~BadgeRecorder() { QObject::disconnect(m_connection); }

    // Badge changes in order, a repeat of the same text folded into its first showing.
    QList<TimedText> folded() const
    {
        QList<TimedText> folded;
        for (const TimedText &entry : m_entries) {
            if (folded.isEmpty() || folded.constLast().text != entry.text)
                folded << entry;
        }
        return folded;
    }
    QStringList texts() const
    {
        QStringList texts;
        for (const TimedText &entry : folded())
            texts << entry.text;
        return texts;
    }
    const QList<TimedText> &entries() const { return m_entries; }
    // "at ms: text" per change, for failure messages.
    QString timeline() const
    {
        QStringList lines;
        for (const TimedText &entry : m_entries)
            lines << QStringLiteral("%1: %2").arg(entry.atMs).arg(entry.text);
        return lines.join(QStringLiteral(" | "));
    }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    void clear() { m_entries.clear(); }

private:
    QMetaObject::Connection m_connection;
    QElapsedTimer m_clock;
    QList<TimedText> m_entries;
};

// Records every message the window shows on its status card, a repeat folded into the first.
class StatusRecorder
{
public:
    explicit StatusRecorder(MainWindow &window)
    {
        m_clock.start();
        m_connection
            = QObject::connect(&window, &MainWindow::statusShown, [this](const QString &text) {
                  if (m_entries.isEmpty() || m_entries.constLast().text != text)
                      m_entries.append({m_clock.elapsed(), text, QString()});
              });
    }
    ~StatusRecorder() { QObject::disconnect(m_connection); }

    qint64 timeOf(const QString &text) const
    {
        for (const TimedText &entry : m_entries) {
            if (entry.text == text)
                return entry.atMs;
        }
        return -1;
    }
    QStringList texts() const
    {
        QStringList texts;
        for (const TimedText &entry : m_entries)
            texts << entry.text;
        return texts;
    }

private:
    QMetaObject::Connection m_connection;
    QElapsedTimer m_clock;
    QList<TimedText> m_entries;
};

inline VirtualCamera::CameraSpec cameraSpec(const std::string &name,
                                            VirtualCamera::Behaviour behaviour
                                            = VirtualCamera::Behaviour::Streaming,
                                            bool isDefault = false)
{
    VirtualCamera::CameraSpec setup;
    setup.displayName = name;
    setup.isDefault = isDefault;
    setup.behaviour = behaviour;
    return setup;
}

// Waits until Qt lists count cameras. Returns false, saying what it saw, when it never does, so
// the caller can end its test before it relies on them.
[[nodiscard]] inline bool waitForListedCameras(qsizetype count)
{
    if (QTest::qWaitFor([count] { return QMediaDevices::videoInputs().size() == count; }))
        return true;
    qWarning("Qt lists %lld cameras, not %lld", qlonglong(QMediaDevices::videoInputs().size()),
             qlonglong(count));
    return false;
}

inline QCameraDevice listedCamera(const QString &description)
{
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    const auto it = std::find_if(devices.cbegin(), devices.cend(), [&](const QCameraDevice &d) {
        return d.description() == description;
    });
    return it == devices.cend() ? QCameraDevice() : *it;
}

inline QStringList comboTexts(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}
