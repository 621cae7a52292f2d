// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/messages.h"

#include "app/messagelog.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

void writeToTerminal(const QString &line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QString line = messageLogLine(QDateTime::currentDateTime(), type, context.category, text);
    if (type == QtFatalMsg) {
        // Qt aborts after a fatal message; a user without a display deserves a reason and an
        // exit code, not a core dump.
        writeToTerminal(fatalMessageLine(text, applicationMessageLog().lines()));
        applicationMessageLog().append(line);
        std::_Exit(EXIT_FAILURE);
    }
    applicationMessageLog().append(line);
    static const bool loggingRulesSet = !qEnvironmentVariableIsEmpty("QT_LOGGING_RULES");
    if (showsOnTerminal(type, loggingRulesSet))
        writeToTerminal(qFormatLogMessage(type, context, text));
}

QString firstSentence(const QString &text)
{
    QString first = text.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    const int stop = first.indexOf(QLatin1String(". "));
    if (stop >= 0)
        first.truncate(stop);
    if (first.endsWith(QLatin1Char('.')))
        first.chop(1);
    return first;
}

} // namespace

bool showsOnTerminal(QtMsgType type, bool loggingRulesSet)
{
    return type == QtCriticalMsg || type == QtFatalMsg || loggingRulesSet;
}

QString fatalMessageLine(const QString &fatalText, const QStringList &recentLines)
{
    // Platform plugins give their reason ("could not connect to display :0") as a warning of
    // their own category before Qt's fatal message; the first one names the cause.
    static const QRegularExpression platformWarning(
        QStringLiteral("^\\S+ warning qt\\.qpa\\.[a-z]+: (.+)$"));
    QString reason;
    for (auto it = recentLines.cbegin(); it != recentLines.cend() && reason.isEmpty(); ++it) {
        const QRegularExpressionMatch match = platformWarning.match(*it);
        if (match.hasMatch())
            reason = match.captured(1).trimmed();
    }
    QString line = QStringLiteral("lumivia: ") + firstSentence(fatalText);
    if (!reason.isEmpty())
        line += QStringLiteral(" (") + reason + QLatin1Char(')');
    return line;
}

void installMessageHandler()
{
    qInstallMessageHandler(handleMessage);
}

void tellUser(const QString &text)
{
    applicationMessageLog().append(
        messageLogLine(QDateTime::currentDateTime(), QtInfoMsg, "lumivia", text));
    writeToTerminal(QStringLiteral("lumivia: ") + text);
}
