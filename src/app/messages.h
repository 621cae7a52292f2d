// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Fatal and critical messages always reach the terminal; the rest only when the user has set
// logging rules, as in any Qt program that leaves them on.
bool showsOnTerminal(QtMsgType type, bool loggingRulesSet);

// The one line a fatal message leaves on stderr: the fatal text's first sentence and, when the
// platform plugin said why it could not start, that reason.
QString fatalMessageLine(const QString &fatalText, const QStringList &recentLines);

// Records every message into applicationMessageLog(), prints as showsOnTerminal() says and ends
// the process with exit code 1 on a fatal message, before Qt would abort it.
void installMessageHandler();

// A line for the user on stderr, whatever the logging rules: "lumivia: <text>". Also logged.
void tellUser(const QString &text);
