// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

class QDateTime;

// The last messages of the process, oldest first. Qt and GStreamer log from their own threads,
// so every access takes the lock.
class MessageLog
{
public:
    static constexpr int kDefaultCapacity = 300;

    explicit MessageLog(int capacity = kDefaultCapacity);

    void append(const QString &line);
    QStringList lines() const;
    void clear();
    int capacity() const { return m_capacity; }

private:
    const int m_capacity;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// The log that the message handler fills and the diagnostics report reads.
MessageLog &applicationMessageLog();

// One message as one line: "<ISO time> <level> <category>: <text>", line breaks written as \n.
QString messageLogLine(const QDateTime &time, QtMsgType type, const char *category,
                       const QString &text);
