// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// Options that QGuiApplication and QApplication take out of the arguments themselves.
constexpr const char *kQtOptionsWithValue[] = {"platform",      "platformpluginpath",
                                               "platformtheme", "plugin",
                                               "style",         "stylesheet",
                                               "session",       "display",
                                               "geometry",      "qwindowgeometry",
                                               "qwindowicon",   "qwindowtitle",
                                               "name",          "title",
                                               "qmljsdebugger"};
// These stand alone: registered with a value, "-reverse" would swallow the argument after it.
constexpr const char *kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Makes the parser accept a Qt option without listing it in the help. The value name is what makes
// the option take a value: without it, "-style fusion" would leave "fusion" behind as a positional
// argument, which parseCommandLine() refuses.
void addHidden(QCommandLineParser &parser, const char *name, bool takesValue)
{
    QCommandLineOption option(QString::fromLatin1(name));
    if (takesValue)
        option.setValueName(QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
}

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

// Needs only argv, so it can run before an application object exists. The program name at index 0
// stays in the list because QCommandLineParser::parse() skips the first entry.
QStringList commandLineArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Turns the arguments into a request without printing or exiting, which is left to
// finishCommandLine(). The first match wins: parse error, help, version, stray argument, then
// camera. So "--version extra" prints the version, while "extra" alone fails.
CommandLineRequest parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's own options are single-dash words; "-style" must not read as -s -t -y -l -e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Preview and adjust USB cameras: live picture, hardware controls, "
                       "snapshots, recordings and a diagnostics report."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption camera(
        QStringLiteral("camera"),
        QStringLiteral("Start with this camera instead of the remembered one: its name as the "
                       "camera list shows it, or its id."),
        QStringLiteral("NAME-OR-ID"));
    parser.addOption(camera);
    for (const char *name : kQtOptionsWithValue)
        addHidden(parser, name, true);
    for (const char *name : kQtFlags)
        addHidden(parser, name, false);

    CommandLineRequest request;
    // parse() reports errors through its result, whereas process() would end the program itself.
    // An unknown option or a missing value, such as a final "--camera", ends here.
    if (!parser.parse(arguments)) {
        request.action = CommandLineAction::Fail;
        request.text = QStringLiteral("lumivia: %1\nTry 'lumivia --help' for more information.\n")
                           .arg(parser.errorText());
        return request;
    }
    // addHelpOption() also registers "help-all" but returns only the help option, so the other is
    // looked up by name. Both give the same text, without the hidden Qt options.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        request.action = CommandLineAction::Print;
        // Without the application object Qt cannot name the program itself.
        request.text = parser.helpText().replace(QLatin1String("<executable_name>"),
                                                 QLatin1String("lumivia"));
    } else if (parser.isSet(version)) {
        request.action = CommandLineAction::Print;
        // Both values come from QCoreApplication's static properties, so setApplicationIdentity()
        // has to run before parsing.
        request.text = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                     QCoreApplication::applicationVersion());
    } else if (!parser.positionalArguments().isEmpty()) {
        request.action = CommandLineAction::Fail;
        request.text = QStringLiteral("lumivia: unexpected argument '%1'\nTry 'lumivia --help' "
                                      "for more information.\n")
                           .arg(parser.positionalArguments().constFirst());
    } else {
        // Empty when the option is absent; if it is repeated, the last value counts. The action
        // keeps its default here.
        request.camera = parser.value(camera);
    }
    return request;
}

// Returns the process exit code: 0 after requested text on stdout, 2 after an error on stderr.
// Every action other than Print is handled as a failure, so a request to start normally must not
// be passed in.
int finishCommandLine(const CommandLineRequest &request)
{
    if (request.action == CommandLineAction::Print) {
        print(stdout, request.text);
        return 0;
    }
    print(stderr, request.text);
    return 2;
}
