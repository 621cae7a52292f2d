// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gstreamermessages.h"
#include "app/logging.h"
#include "app/messagelog.h"
#include "app/messages.h"

#include <QDateTime>
#include <QTest>
#include <QThread>

#ifdef LUMIVIA_GSTREAMER_MESSAGES
#include <gst/gst.h>
#endif

#include <vector>

// Follows a message through its stages: the ring that keeps recent lines, the format of a line,
// the choice of what reaches the terminal and the line for a fatal end. The last test joins them,
// with the real handler feeding the process-wide log.
class TestMessages : public QObject
{
    Q_OBJECT

private slots:
    void ringKeepsTheLatest();
    void appendsFromManyThreads();
    void logLine_data();
    void logLine();
    void terminal_data();
    void terminal();
    void fatalLine_data();
    void fatalLine();
    void handlerRecordsCategoriesAndGStreamer();
};

// With room for three, appending five lines drops "a" and "b"; lines() lists the rest from oldest
// to newest. A capacity of 0 is raised to 1, so the ring has room for at least one line.
void TestMessages::ringKeepsTheLatest()
{
    MessageLog log(3);
    QVERIFY(log.lines().isEmpty());
    for (const char *line : {"a", "b", "c", "d", "e"})
        log.append(QString::fromLatin1(line));
    QCOMPARE(log.lines(), (QStringList {"c", "d", "e"}));
    QCOMPARE(MessageLog().capacity(), MessageLog::kDefaultCapacity);
    QCOMPARE(MessageLog(0).capacity(), 1);
}

// Eight threads push 16000 lines through a ring of 250 with no lock here, so append() has to do
// its own locking.
void TestMessages::appendsFromManyThreads()
{
    MessageLog log(250);
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back(QThread::create([&log, t] {
            for (int i = 0; i < kLines; ++i)
                log.append(QStringLiteral("%1/%2").arg(t).arg(i));
        }));
        threads.back()->start();
    }
    // The log is read after the threads have ended, so its size must be exactly the capacity.
    for (auto &thread : threads)
        QVERIFY(thread->wait(30000));
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 250);
    // Each thread's own lines keep their order; the last line written is among them.
    for (int t = 0; t < kThreads; ++t) {
        // Indexes start at 0, so -1 lets a thread's first line pass. A thread whose lines have all
        // been pushed out has nothing to compare.
        int previous = -1;
        for (const QString &line : lines) {
            if (line.section('/', 0, 0).toInt() != t)
                continue;
            const int index = line.section('/', 1, 1).toInt();
            // Strictly greater, so a line stored twice fails as well as one out of order.
            QVERIFY(index > previous);
            previous = index;
        }
    }
}

// The type travels as an int and is cast back to QtMsgType in logLine().
void TestMessages::logLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("warning") << int(QtWarningMsg) << "lumivia.camera"
                             << "no picture"
                             << "2025-01-31T14:25:30.045 warning lumivia.camera: no picture";
    // A message has to stay one line of the log: inner line ends, LF or CR LF, each become a
    // backslash and an "n", and the one at the end is dropped.
    QTest::newRow("lines joined, ends trimmed")
        << int(QtCriticalMsg) << "qt.qpa"
        << "first\nsecond\r\nthird\n"
        << "2025-01-31T14:25:30.045 critical qt.qpa: first\\nsecond\\nthird";
    QTest::newRow("no category") << int(QtDebugMsg) << ""
                                 << "x"
                                 << "2025-01-31T14:25:30.045 debug default: x";
}

void TestMessages::logLine()
{
    QFETCH(int, type);
    QFETCH(QString, category);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // 45 milliseconds must be padded to three digits, giving .045 in the expected lines.
    const QDateTime time(QDate(2025, 1, 31), QTime(14, 25, 30, 45));
    QCOMPARE(messageLogLine(time, QtMsgType(type), category.toUtf8().constData(), text), expected);
}

// Without logging rules critical and fatal messages reach the terminal, while warnings and debug
// output stay off it; rules bring those two back.
void TestMessages::terminal_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("rules");
    QTest::addColumn<bool>("shown");
    QTest::newRow("warning stays off") << int(QtWarningMsg) << false << false;
    QTest::newRow("debug stays off") << int(QtDebugMsg) << false << false;
    QTest::newRow("critical shows") << int(QtCriticalMsg) << false << true;
    QTest::newRow("fatal shows") << int(QtFatalMsg) << false << true;
    QTest::newRow("rules bring warnings") << int(QtWarningMsg) << true << true;
    QTest::newRow("rules bring debug") << int(QtDebugMsg) << true << true;
}

void TestMessages::terminal()
{
    QFETCH(int, type);
    QFETCH(bool, rules);
    QFETCH(bool, shown);
    QCOMPARE(showsOnTerminal(QtMsgType(type), rules), shown);
}

void TestMessages::fatalLine_data()
{
    QTest::addColumn<QString>("fatal");
    QTest::addColumn<QStringList>("recent");
    QTest::addColumn<QString>("expected");
    // Qt's text has several sentences and line breaks. The expected line stops before the first
    // full stop, which keeps it to one line.
    const QString qtText = QStringLiteral(
        "This application failed to start because no Qt platform plugin could be initialized. "
        "Reinstalling the application may fix this problem.\n\nAvailable platform plugins are: "
        "xcb, offscreen.\n");
    // Two recent warnings could explain the failure. The reason in parentheses is the text of the
    // first, without its time and category.
    QTest::newRow("no display")
        << qtText
        << QStringList {"2025-01-31T14:25:30.001 warning qt.qpa.xcb: could not connect to display",
                        "2025-01-31T14:25:30.002 warning qt.qpa.plugin: Could not load the Qt "
                        "platform plugin \"xcb\" in \"\" even though it was found."}
        << "lumivia: This application failed to start because no Qt platform plugin could be "
           "initialized (could not connect to display)";
    QTest::newRow("no reason known") << qtText << QStringList {}
                                     << "lumivia: This application failed to start because no "
                                        "Qt platform plugin could be initialized";
    // The recent line mentions qt.qpa.xcb in its text, but its category is lumivia.camera. The
    // category field has to decide, so no reason is added.
    QTest::newRow("other fatal, older warnings of other categories")
        << "Out of memory"
        << QStringList {"2025-01-31T14:25:30.001 warning lumivia.camera: qt.qpa.xcb: no"}
        << "lumivia: Out of memory";
}

void TestMessages::fatalLine()
{
    QFETCH(QString, fatal);
    QFETCH(QStringList, recent);
    QFETCH(QString, expected);
    const QString line = fatalMessageLine(fatal, recent);
    QCOMPARE(line, expected);
    QVERIFY(!line.contains('\n'));
}

void TestMessages::handlerRecordsCategoriesAndGStreamer()
{
    // GStreamer reads GST_DEBUG when it initialises. A value from the environment could change
    // which messages come through and upset the count below, so it goes before the forwarding
    // starts.
    qunsetenv("GST_DEBUG");
    // The log belongs to the whole process; lines left in it would shift the positions checked
    // below.
    applicationMessageLog().clear();
    installMessageHandler();
    forwardGStreamerMessages();

    qCWarning(lcCamera) << "camera went away";
    qCDebug(lcCamera) << "debug stays off by default";
#ifdef LUMIVIA_GSTREAMER_MESSAGES
    GST_DEBUG_CATEGORY_STATIC(testCategory);
    GST_DEBUG_CATEGORY_INIT(testCategory, "lumiviatest", 0, "test");
    // The element's name returns in the expected line, which shows that the object of a message is
    // recorded too. Creation gives null if the fakesrc plugin is not found.
    GstElement *element = gst_element_factory_make("fakesrc", "source7");
    QVERIFY(element);
    GST_CAT_WARNING_OBJECT(testCategory, element, "could not negotiate %d", 42);
    GST_CAT_INFO_OBJECT(testCategory, element, "info stays out");
    // No bin has taken the element over, so the test drops the reference itself.
    gst_object_unref(element);
#endif
    // Brings back Qt's default handler before the checks, so that messages printed from here on do
    // not enter the log.
    qInstallMessageHandler(nullptr);

    const QStringList lines = applicationMessageLog().lines();
#ifdef LUMIVIA_GSTREAMER_MESSAGES
    // One warning from Qt's logging and one from GStreamer; the debug and info messages must have
    // been left out.
    QCOMPARE(lines.size(), 2);
#else
    QCOMPARE(lines.size(), 1);
#endif
    // Compares the end only, since the line begins with the current time.
    QVERIFY2(lines.at(0).endsWith(" warning lumivia.camera: camera went away"),
             qPrintable(lines.at(0)));
#ifdef LUMIVIA_GSTREAMER_MESSAGES
    QVERIFY2(lines.at(1).endsWith(
                 " warning lumivia.gstreamer: WARN lumiviatest source7 could not negotiate 42"),
             qPrintable(lines.at(1)));
#endif
}

QTEST_GUILESS_MAIN(TestMessages)
#include "tst_messages.moc"
