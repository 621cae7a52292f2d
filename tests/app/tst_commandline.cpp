// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appidentity.h"
#include "app/commandline.h"
#include "camera/camerarequest.h"

#include <QProcess>
#include <QTest>

// Lets the enum travel inside a QVariant, which is how QTest stores the action column.
Q_DECLARE_METATYPE(CommandLineAction)

namespace {

// The initial values describe a run that did not finish: runProgram() hands them back after a
// timeout or a failed start, and the check for NormalExit then fails.
struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// The built program, in an environment without any display.
Run runProgram(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child must find no display and no platform choice inherited from the test run, such as
    // offscreen, or its window could start. Logging rules go too, as they could bring more lines
    // to stderr, whose lines the test counts.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_LOGGING_RULES"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(LUMIVIA_PROGRAM), arguments);
    Run run;
    // False after 60 seconds, and also when the program could not be started. The child is killed
    // and waited for, so that the QProcess is not destroyed while it still runs.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    // Windows writes text to the console with CR LF line ends.
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput()).replace("\r\n", "\n");
    run.err = QString::fromLocal8Bit(process.readAllStandardError()).replace("\r\n", "\n");
    return run;
}

} // namespace

// Checks the command line at three depths: parseCommandLine() on argument lists,
// requestedCameraIndex() on fixed camera lists, and the built program as a child process with its
// exit code and both output streams.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setApplicationIdentity(); }
    void parse_data();
    void parse();
    void requestedCamera_data();
    void requestedCamera();
    void programAnswersWithoutADisplay_data();
    void programAnswersWithoutADisplay();
};

// The action decides what text holds: nothing for Run, the version line for Print, the complaint
// with its hint for Fail. The lists start with the program's name, as argv does.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLineAction>("action");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("camera");

    using A = CommandLineAction;
    QTest::newRow("nothing") << QStringList {"lumivia"} << A::Run << ""
                             << "";
    QTest::newRow("--version") << QStringList {"lumivia", "--version"} << A::Print
                               << "Lumivia " + QString::fromLatin1(kAppVersion) + "\n"
                               << "";
    QTest::newRow("-v") << QStringList {"lumivia", "-v"} << A::Print
                        << "Lumivia " + QString::fromLatin1(kAppVersion) + "\n"
                        << "";
    QTest::newRow("--camera with a space")
        << QStringList {"lumivia", "--camera", "HD Webcam"} << A::Run << ""
        << "HD Webcam";
    QTest::newRow("--camera=") << QStringList {"lumivia", "--camera=2"} << A::Run << ""
                               << "2";
    // The values of Qt's options must be skipped along with the options. Otherwise "offscreen" and
    // "Fusion" would count as stray arguments and end in Fail, as photo.png does below.
    QTest::newRow("Qt's own options pass")
        << QStringList {"lumivia", "-platform", "offscreen", "-style",
                        "Fusion",  "-reverse",  "--camera",  "Cam"}
        << A::Run << ""
        << "Cam";
    QTest::newRow("--camera without a value")
        << QStringList {"lumivia", "--camera"} << A::Fail
        << "lumivia: Missing value after '--camera'.\nTry 'lumivia --help' for more information.\n"
        << "";
    QTest::newRow("unknown option")
        << QStringList {"lumivia", "--fullscreen"} << A::Fail
        << "lumivia: Unknown option 'fullscreen'.\nTry 'lumivia --help' for more information.\n"
        << "";
    QTest::newRow("stray argument")
        << QStringList {"lumivia", "photo.png"} << A::Fail
        << "lumivia: unexpected argument 'photo.png'\nTry 'lumivia --help' for more "
           "information.\n"
        << "";
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLineAction, action);
    QFETCH(QString, text);
    QFETCH(QString, camera);
    const CommandLineRequest request = parseCommandLine(arguments);
    QCOMPARE(request.action, action);
    QCOMPARE(request.text, text);
    QCOMPARE(request.camera, camera);
}

// index is a position in the two lists of requestedCamera(); -1 means that no camera matches.
void TestCommandLine::requestedCamera_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("index");
    // Two cameras whose names differ only in case, one whose name is the other's id, and two
    // pairs of namesakes: one pair on /dev nodes, one listed by place.
    QTest::newRow("exact name") << "HD WeHcam" << 1;
    QTest::newRow("exact name before case-blind") << "HD Webcam" << 0;
    QTest::newRow("name in other case") << "hd webcam" << 0;
    QTest::newRow("raw id") << "1" << 1;
    // "0" is the id of the camera at 0 and the name of the one at 2. Names are tried first, so 2
    // wins.
    QTest::newRow("name beats id") << "0" << 2;
    // The camera at 2 has the id /dev/video2. An id may also be given as hex digits, in either
    // case, as the next row shows.
    QTest::newRow("hex id as in the report") << "2f6465762f766964656f32" << 2;
    QTest::newRow("hex id in capitals") << "2F6465762F766964656F32" << 2;
    // Both cameras at 3 and 4 are called "Twin Cam". The suffix is the last part of the id, so
    // (video6) picks /dev/video6 at 4.
    QTest::newRow("list text with a node suffix") << "Twin Cam (video6)" << 4;
    // The ids pair-a and pair-b are no /dev nodes, so these namesakes are numbered from 1 in list
    // order: (2) is the second, at 6.
    QTest::newRow("list text with a number suffix") << "Pair Cam (2)" << 6;
    QTest::newRow("list text in other case") << "twin cam (VIDEO6)" << 4;
    QTest::newRow("bare name of namesakes: the first") << "Twin Cam" << 3;
    QTest::newRow("bare name of namesakes in other case") << "pair cam" << 5;
    QTest::newRow("id of a namesake") << "pair-b" << 6;
    // No Twin Cam has the node video9. The request must fail rather than fall back to the first
    // camera with the bare name.
    QTest::newRow("suffix the list does not show") << "Twin Cam (video9)" << -1;
    QTest::newRow("unknown") << "Studio" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestCommandLine::requestedCamera()
{
    QFETCH(QString, request);
    QFETCH(int, index);
    // The lists run in parallel: names[i] and ids[i] belong to the same camera, so an entry added
    // to one needs its partner in the other.
    const QStringList names {"HD Webcam", "HD WeHcam", "0",       "Twin Cam",
                             "Twin Cam",  "Pair Cam",  "Pair Cam"};
    const QList<QByteArray> ids {"0",           "1",      "/dev/video2", "/dev/video4",
                                 "/dev/video6", "pair-a", "pair-b"};
    QCOMPARE(requestedCameraIndex(names, ids, request), index);
}

// out is a piece of stdout and err the beginning of stderr; an empty string demands that the
// stream itself is empty. The exit code is 0 for an answer, 2 for bad arguments and 1 for a failed
// start.
void TestCommandLine::programAnswersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("--version") << QStringList {"--version"} << 0
                               << "Lumivia " + QString::fromLatin1(kAppVersion) + "\n"
                               << "";
    QTest::newRow("--help") << QStringList {"--help"} << 0 << "--camera <NAME-OR-ID>"
                            << "";
    QTest::newRow("bad option") << QStringList {"--nope"} << 2 << ""
                                << "lumivia: Unknown option 'nope'.";
#ifndef Q_OS_WIN
    // Without a display the window cannot start: one line saying why and exit code 1, no abort.
    // (A Windows session always has its desktop.)
    QTest::newRow("no display") << QStringList {} << 1 << ""
                                << "lumivia: This application failed to start because no Qt "
                                   "platform plugin could be initialized";
#endif
}

void TestCommandLine::programAnswersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run run = runProgram(arguments);
    // Comes first because the exit code means nothing after a crash or a timeout.
    QCOMPARE(run.status, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(out.isEmpty() ? run.out.isEmpty() : run.out.contains(out), qPrintable(run.out));
    if (err.isEmpty()) {
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    } else {
        QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
        // Counts line ends, so the last line needs one as well. Bad arguments give two lines, the
        // complaint and the hint about --help; a failed start gives a single line.
        QCOMPARE(run.err.count('\n'), exitCode == 2 ? 2 : 1);
    }
}

// The test itself runs on a QCoreApplication and so needs no display either.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
