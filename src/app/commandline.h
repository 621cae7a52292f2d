// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

enum class CommandLineAction {
    Run, // start the window
    Print, // print `text` on stdout and exit 0 (--help, --version)
    Fail, // print `text` on stderr and exit 2
};

struct CommandLineRequest
{
    CommandLineAction action = CommandLineAction::Run;
    QString text;
    QString camera; // --camera NAME-OR-ID, empty when not given
};

// Reads the program's own options; Qt's own (-platform, -style, …) pass unchanged to the
// application object. Needs the application name and version set, not the application object,
// so --help and --version work without a display.
CommandLineRequest parseCommandLine(const QStringList &arguments);

// argv as strings, in the local 8-bit encoding the shell used.
QStringList commandLineArguments(int argc, char *argv[]);

// Prints what the request says and gives the exit code; call only for Print and Fail.
int finishCommandLine(const CommandLineRequest &request);
