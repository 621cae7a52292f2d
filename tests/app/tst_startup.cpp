// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appidentity.h"
#include "app/settingsfiles.h"
#include "support/testsettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#ifndef Q_OS_WIN
#include <sys/stat.h>

#include <csignal>

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#endif

#include <memory>
#include <optional>

// Checks what start-up makes of the stored settings: which language it picks, what it installs in
// the application object, and how it treats a settings path that cannot be read as a file. The
// in-process tests follow one path: write a value through a default QSettings, call the start-up
// function, then look at the application or the returned value. The private slots ending in
// _data() supply rows for the test of the same name. The last test instead starts the real program
// on a display of its own and observes it from outside, through its settings file, its output and
// its exit status.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row, not just around each test function,
    // so a row starts with a TestSettings of its own.
    void init() { m_settings = std::make_unique<TestSettings>(); }
    void cleanup()
    {
        // This finds translators that are children of the application object. A test's local
        // QTranslator has no parent; its destructor takes it off the application. Removal does not
        // delete the objects, so a later cleanup() can meet them again, which does no harm.
        for (QTranslator *translator : qApp->findChildren<QTranslator *>())
            QCoreApplication::removeTranslator(translator);
        m_settings.reset();
    }

    void languageDecision_data();
    void languageDecision();
    void settingsBelongToTheProgramsIdentity();
    void buildIdIsTheSourceRevision();
    void startupInstallsStyleIconAndSheet();
    void qtOwnTextsFollowTheLanguage_data();
    void qtOwnTextsFollowTheLanguage();
#ifndef Q_OS_WIN
    // The settings file of Unix systems, which may be a FIFO or a folder (Windows keeps the
    // settings in the registry), and a start with the demo's V4L2 cameras.
    void settingsPathThatIsNoFile_data();
    void settingsPathThatIsNoFile();
    void aNormalStartPrintsNothing();
#endif

private:
    std::unique_ptr<TestSettings> m_settings;
};

void TestStartup::languageDecision_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<bool>("english");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale simplified(QLocale::Chinese, QLocale::China);
    const QLocale taiwan(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan);
    const QLocale hongKong(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::HongKong);
    const QLocale german(QLocale::German, QLocale::Germany);
    // An empty optional means that the key is not written at all. That differs from the last row,
    // which stores an empty string and expects Chinese even on an English system.
    const std::optional<QString> absent;

    QTest::newRow("absent on an English system") << absent << english << true;
    QTest::newRow("absent on a Chinese system") << absent << simplified << false;
    QTest::newRow("system on a German system")
        << std::optional<QString>("system") << german << true;
    QTest::newRow("system on Simplified Chinese")
        << std::optional<QString>("system") << simplified << false;
    QTest::newRow("system on Taiwan") << std::optional<QString>("system") << taiwan << false;
    QTest::newRow("system on Hong Kong") << std::optional<QString>("system") << hongKong << false;
    QTest::newRow("zh_CN on an English system")
        << std::optional<QString>("zh_CN") << english << false;
    QTest::newRow("en_US on a Chinese system")
        << std::optional<QString>("en_US") << simplified << true;
    // The prefix "en" decides, with its case: en_GB counts as English, while EN_US in the next row
    // does not.
    QTest::newRow("en_GB starts with en") << std::optional<QString>("en_GB") << simplified << true;
    QTest::newRow("EN_US is case-sensitive") << std::optional<QString>("EN_US") << english << false;
    QTest::newRow("System is not system") << std::optional<QString>("System") << english << false;
    QTest::newRow("fr_FR stays Chinese") << std::optional<QString>("fr_FR") << english << false;
    QTest::newRow("empty stays Chinese") << std::optional<QString>("") << english << false;
}

void TestStartup::languageDecision()
{
    // A stored value other than "system" wins over the locale: "fr_FR" on an English system still
    // gives Chinese. With "system" or no value the locale decides, and a non-Chinese one such as
    // German gives English.
    QFETCH(std::optional<QString>, stored);
    QFETCH(QLocale, system);
    QFETCH(bool, english);

    if (stored)
        QSettings().setValue("ui/language", *stored);
    QCOMPARE(usesEnglishCatalogue(effectiveLanguage(storedLanguageSetting(), system)), english);

    // The setting is never corrected at start-up.
    QCOMPARE(QSettings().contains("ui/language"), stored.has_value());
    // Odd values must survive as well: after the run "EN_US" still reads "EN_US", neither
    // normalised nor replaced by the language in effect.
    if (stored)
        QCOMPARE(QSettings().value("ui/language").toString(), *stored);
}

void TestStartup::settingsBelongToTheProgramsIdentity()
{
    // In the format the test's settings use: files of its own, on Windows too.
    const auto settingsOf = [](const char *application) {
        // The returned pointer is a temporary in the calls below, so the QSettings object is
        // destroyed at the end of the statement. Its destructor writes the value out before
        // storedLanguageSetting() reads.
        return std::make_unique<QSettings>(QSettings::defaultFormat(), QSettings::UserScope,
                                           "Brelnor", application);
    };
    // A neighbour under the same organisation must not be read. The answer "system" is what
    // storedLanguageSetting() gives when the program's own key is absent.
    settingsOf("SomethingElse")->setValue("ui/language", "en_US");
    QCOMPARE(storedLanguageSetting(), QStringLiteral("system"));

    settingsOf("Lumivia")->setValue("ui/language", "en_US");
    QCOMPARE(storedLanguageSetting(), QStringLiteral("en_US"));
}

void TestStartup::buildIdIsTheSourceRevision()
{
    const QString buildId = QString::fromLatin1(kBuildId);
    // The anchors demand exactly 40 lowercase hex digits, the length of a full Git SHA-1, so a
    // shortened revision or one with a suffix fails. The message prints the id that was built in.
    QVERIFY2(QRegularExpression("^[0-9a-f]{40}$").match(buildId).hasMatch(), kBuildId);
    // startupInstallsStyleIconAndSheet() expects the same literal, so a new version number has to
    // be entered in both tests.
    QCOMPARE(QString::fromLatin1(kAppVersion), QStringLiteral("0.9.4"));
}

void TestStartup::startupInstallsStyleIconAndSheet()
{
    // This has to be stored before configureApplication() runs; otherwise the locale of the test
    // machine would choose the language and the check for an English text would depend on it.
    QSettings().setValue("ui/language", "en_US");
    QTranslator translator;
    configureApplication(*qApp, translator);

    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Lumivia"));
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Brelnor"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("0.9.4"));
    QVERIFY(!QApplication::windowIcon().isNull());
    QVERIFY(qApp->styleSheet().contains("QLabel#connectionBadge[state=\"ready\"]"));
    QVERIFY(!translator.isEmpty());
    // The source texts in the code are Chinese, so getting English back proves that the catalogue
    // is both loaded and installed.
    QCOMPARE(QCoreApplication::translate("MainWindow", "刷新设备"),
             QStringLiteral("Refresh Devices"));
    // While an application style sheet is set, Qt wraps the style in one of its own and style()
    // returns the wrapper. Clearing the sheet brings the underlying style back, so its class name
    // can be compared.
    qApp->setStyleSheet(QString());
    QCOMPARE(QApplication::style()->metaObject()->className(), "QFusionStyle");
}

void TestStartup::qtOwnTextsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("stored");
    // Languages applied one after another once start-up is done; an empty list tests start-up
    // alone. The column "cancel" holds the text expected after the last of them.
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QString>("cancel");

    QTest::newRow("Chinese at start-up") << "zh_CN" << QStringList() << QStringLiteral("取消");
    QTest::newRow("English at start-up") << "en_US" << QStringList() << QStringLiteral("Cancel");
    QTest::newRow("a language without a catalogue of ours stays Chinese")
        << "fr_FR" << QStringList() << QStringLiteral("取消");
    QTest::newRow("Chinese, then English")
        << "zh_CN" << QStringList {"en_US"} << QStringLiteral("Cancel");
    QTest::newRow("English, then Chinese")
        << "en_US" << QStringList {"zh_CN"} << QStringLiteral("取消");
}

// The file dialog's and the standard buttons' texts come from Qt's own catalogues.
void TestStartup::qtOwnTextsFollowTheLanguage()
{
    QFETCH(QString, stored);
    QFETCH(QStringList, switches);
    QFETCH(QString, cancel);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Without Qt's Chinese catalogue the Chinese rows could not pass, so its absence skips the
    // test instead of failing it.
    if (!QFile::exists(QDir(folder).filePath("qtbase_zh_CN.qm")))
        QSKIP(qPrintable("Qt's translations are not installed in " + folder
                         + " (Debian: qt6-translations-l10n)"));

    QSettings().setValue("ui/language", stored);
    QTranslator translator;
    configureApplication(*qApp, translator);
    // The sheet belongs to the shared application object and cleanup() does not clear it, so it is
    // dropped here.
    qApp->setStyleSheet(QString());
    // Switching must also take the earlier language out of effect: after zh_CN and then en_US,
    // "Cancel" has to read "Cancel" again.
    for (const QString &language : switches)
        QVERIFY(installQtTranslations(*qApp, language) > 0);

    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    // Both sides are booleans: the label may equal its English source only if the row expects
    // English. For a row with "取消" the right side is false, so the label must differ, without its
    // Chinese wording being fixed here.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:") == "File &name:",
             cancel == "Cancel");
}

#ifndef Q_OS_WIN
void TestStartup::settingsPathThatIsNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("readable");
    // A missing file counts as readable, since a first start has none and must still be able to
    // create it.
    QTest::newRow("missing") << "missing" << true;
    QTest::newRow("regular file") << "file" << true;
    QTest::newRow("FIFO") << "fifo" << false;
    QTest::newRow("symlink to a FIFO") << "link" << false;
    QTest::newRow("folder") << "folder" << false;
}

// The start-up finds the files where QSettings would read them: in the configuration folder.
void TestStartup::settingsPathThatIsNoFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, readable);
    QTemporaryDir configHome;
    const QByteArray previousConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    // QVERIFY and QCOMPARE return from the function when they fail, so a guard is needed to put
    // the variable back on those paths too.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", previousConfigHome); });
    // Setting the variable is not enough inside a running process, because QSettings keeps the
    // default paths it has once looked up. Both formats are redirected, so the test does not
    // depend on which one is the default.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome.path());
    QVERIFY(QDir().mkpath(configHome.filePath("Brelnor")));
    const QString path = configHome.filePath("Brelnor/Lumivia.conf");
    // Makes sure that the special file created below lies where the program looks first; at any
    // other path the remaining checks would prove nothing.
    QCOMPARE(settingsFileCandidates().first(), path);
    // Only the "link" row creates this FIFO, with the settings path as a symlink to it. The
    // watchdog tries the name in the other rows too, where opening it simply fails.
    const QByteArray fifo = QFile::encodeName(configHome.filePath("fifo"));
    if (kind == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[ui]\nlanguage=en_US\n");
    } else if (kind == "fifo") {
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "link") {
        QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
        QVERIFY(QFile::link(configHome.filePath("fifo"), path));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    }
    QCOMPARE(isReadableSettingsPath(path), readable);

    // Should a read or write block after all, the other end comes and goes, and says so.
    std::atomic<bool> finished {false};
    std::atomic<bool> released {false};
    // Opening a FIFO normally waits for the other end, so a mistake in the tested code would hang
    // the test for good. This thread turns such a hang into a failure.
    std::thread watchdog([&] {
        for (int i = 0; !finished; ++i) {
            usleep(50 * 1000);
            // 100 rounds of 50 ms give the calls below about five seconds. A run that finishes
            // earlier never has its files touched by this thread.
            if (i < 100)
                continue;
            for (const QByteArray &end : {QFile::encodeName(path), fifo}) {
                // A blocked reader is woken by a writer and a blocked writer by a reader, so both
                // modes are tried. O_NONBLOCK keeps the watchdog itself from waiting: a write-only
                // open of a FIFO without a reader fails at once.
                for (const int mode : {O_WRONLY, O_RDONLY}) {
                    const int fd = ::open(end.constData(), mode | O_NONBLOCK);
                    if (fd >= 0) {
                        released = true;
                        ::close(fd);
                    }
                }
            }
        }
    });
    // This must come before the first QSettings access below, which could otherwise open the FIFO.
    // It returns false in the rows where the path is unusable.
    QCOMPARE(useDefaultsForUnreadableSettings(), readable);
    const QString language = storedLanguageSetting();
    // Writing is tested as well as reading. The temporary QSettings is destroyed in this
    // statement, so the value is written out while the watchdog still runs.
    QSettings().setValue("ui/lastControlTab", 1);
    finished = true;
    watchdog.join();

    QVERIFY2(!released, "reading the settings blocked");
    // Only the "file" row has a language to read; the others fall back to "system".
    QCOMPARE(language, kind == "file" ? QStringLiteral("en_US") : QStringLiteral("system"));
    QCOMPARE(isReadableSettingsPath(path), readable); // the special file is left as it was
}
#endif

#ifndef Q_OS_WIN
// As `make demo` starts it, on a display, with a V4L2 camera that every backend opens like a real
// one: nothing on stdout or stderr, and a clean end on SIGTERM.
void TestStartup::aNormalStartPrintsNothing()
{
#ifndef Q_OS_LINUX
    QSKIP("the demo's V4L2 cameras are Linux device nodes");
#endif
#ifdef LUMIVIA_PROGRAM_INSTRUMENTED
    QSKIP("an instrumented program cannot start behind the demo's preloaded camera library");
#endif
    if (geteuid() != 0 || access("/dev", W_OK) != 0)
        QSKIP("V4L2 virtual cameras need root and a writable /dev");
    // On a display: VDPAU, which the FFmpeg backend probes, says nothing without one.
    QProcess display;
    // With -displayfd 1 the server picks a free display number itself and prints it on stdout once
    // it accepts connections, so no fixed number can clash with a running display.
    display.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp"});
    QVERIFY2(display.waitForStarted(), "Xvfb (package xvfb) is missing");
    const auto endDisplay = qScopeGuard([&display] {
        display.terminate();
        display.waitForFinished();
    });
    // The second condition ends the wait as soon as the server dies. The line read next is then
    // empty, and the check after it fails without using up the ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(display.canReadLine() || display.state() != QProcess::Running, 10000);
    const QString displayNumber = QString::fromLatin1(display.readLine()).trimmed();
    QVERIFY(!displayNumber.isEmpty());

    QTemporaryDir configHome;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited variables could switch on logging or change the program's behaviour. keys()
    // returns a list of its own, so removing entries inside the loop is fine. The program's own
    // LUMIVIA_ variable is inserted after the loop, which would otherwise remove it.
    for (const QString &name : environment.keys()) {
        if (name == "QT_LOGGING_RULES" || name.startsWith("QT_FFMPEG_")
            || name.startsWith("LUMIVIA_"))
            environment.remove(name);
    }
    environment.insert("XDG_CONFIG_HOME", configHome.path());
    environment.insert("DISPLAY", ":" + displayNumber);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("LUMIVIA_VIRTUAL_CAMERAS", "720p:name=Quiet Camera");
    program.setProcessEnvironment(environment);
    // Asked for by name, the camera is remembered once the window has listed it: by then the
    // media backend has loaded and probed the machine.
    program.start(LUMIVIA_DEMO_SCRIPT,
                  {LUMIVIA_BUILD_DIR, LUMIVIA_PROGRAM, "--camera", "Quiet Camera"});
    QVERIFY(program.waitForStarted());
    QFile settings(configHome.filePath("Brelnor/Lumivia.conf"));
    // Reopens the file at each poll, because it does not exist at first and its content may be
    // replaced later. Until it can be opened the answer is simply "not yet".
    const auto listed = [&settings] {
        if (!settings.open(QIODevice::ReadOnly))
            return false;
        const bool remembered = settings.readAll().contains("lastId");
        settings.close();
        return remembered;
    };
    QTRY_VERIFY_WITH_TIMEOUT(listed() || program.state() != QProcess::Running, 30000);
    // Tells the two ways out of the wait apart: a program that ended by itself fails here, before
    // a signal is sent to its process id.
    QCOMPARE(program.state(), QProcess::Running);

    QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
    QVERIFY(program.waitForFinished(30000));
    // QProcess has collected the output of the whole run, so text printed during start-up or
    // shutdown counts too. Comparing with an empty string makes a failure show what was printed.
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), QString());
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()), QString());
    // An unhandled SIGTERM would end the process by the signal, which QProcess reports as
    // CrashExit.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}
#endif

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
