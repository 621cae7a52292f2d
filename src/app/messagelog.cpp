// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/messagelog.h"

#include <QDateTime>
#include <QMutexLocker>

// Keeps a bounded, mutex-guarded list of message lines and formats messages as single lines for
// it. append() drops the oldest line once the list is full, while lines() hands out a copy that
// stays unchanged as logging goes on. A capacity below 1 becomes 1, so there is always room for
// the newest line.
MessageLog::MessageLog(int capacity)
    : m_capacity(qMax(1, capacity))
{ }

void MessageLog::append(const QString &line)
{
    const QMutexLocker locker(&m_mutex);
    if (m_lines.size() >= m_capacity)
        m_lines.removeFirst();
    m_lines.append(line);
}

QStringList MessageLog::lines() const
{
    const QMutexLocker locker(&m_mutex);
    return m_lines;
}

void MessageLog::clear()
{
    const QMutexLocker locker(&m_mutex);
    m_lines.clear();
}

MessageLog &applicationMessageLog()
{
    // Never destroyed: GStreamer's and Qt's threads may still log while the process exits.
    static MessageLog *const log = new MessageLog;
    return *log;
}

namespace {

QString levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("debug");
    case QtInfoMsg:
        return QStringLiteral("info");
    case QtWarningMsg:
        return QStringLiteral("warning");
    case QtCriticalMsg:
        return QStringLiteral("critical");
    case QtFatalMsg:
        return QStringLiteral("fatal");
    }
    return QStringLiteral("message");
}

} // namespace

QString messageLogLine(const QDateTime &time, QtMsgType type, const char *category,
                       const QString &text)
{
    // A report line holds one message; a multi-line message must not start lines of its own.
    QString flat = text.trimmed();
    // CRLF goes first: replaced one character at a time, a single Windows line break would leave
    // two marks instead of one.
    flat.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
    flat.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    flat.replace(QLatin1Char('\r'), QLatin1String("\\n"));
    const QString where
        = category && *category ? QString::fromUtf8(category) : QStringLiteral("default");
    // One arg() call fills all four places, so a "%1" inside the message text is kept and not
    // taken for a placeholder.
    return QStringLiteral("%1 %2 %3: %4")
        .arg(time.toString(Qt::ISODateWithMs), levelName(type), where, flat);
}
