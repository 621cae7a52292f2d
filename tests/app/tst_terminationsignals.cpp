// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/terminationsignals.h"
#include "support/mediadiscoverer.h"
#include "support/testsettings.h"
#include "support/windowparts.h"
#include "virtualcamera.h"
#include "virtualcamerafixture.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QMediaRecorder>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

// Proves that a termination signal during a recording still leaves a playable file. The test
// executable plays two roles: started with this option it is the recording program, otherwise it
// is the test, which starts itself again as a child. The child prints the path of its recording on
// stdout once enough is recorded; the parent waits for that line, sends the signal, and then
// checks the exit status and the file. Separate processes are needed because the signal is meant
// to end the whole program.
constexpr char kChildOption[] = "--record-until-signalled";

// The program as main() builds it, with a camera, recording from its first picture. Prints the
// recording's path once two seconds are in the file, then runs until a signal ends it.
int runRecordingChild(int argc, char *argv[])
{
    // Qt Multimedia reads this variable when it loads its backend, so it is set before anything
    // here touches the media classes.
    if (!VirtualCamera::usesV4l2())
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    VirtualCamera::install();
    QApplication app(argc, argv);
    TestSettings settings;
    QMediaDevices::videoInputs(); // the camera then comes as a hot-plug, which Qt 6.4 lists once
    VirtualCamera::plug({"Signal Camera",
                         true,
                         {{VirtualCamera::PixelFormat::YUY2, 1280, 720, 30, 1}},
                         VirtualCamera::Behaviour::Streaming,
                         0});
    MainWindow window;
    closeOnTerminationSignals(window);
    window.show();
    WindowParts probe(window);
    QTimer poll;
    bool announced = false;
    // The record button is clicked only while the recorder is stopped, a picture has arrived and
    // no file has been named yet. The last condition keeps a recording that has already got its
    // file from being followed by a second one.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QMediaRecorder *recorder = probe.recorder();
        if (recorder->recorderState() == QMediaRecorder::StoppedState && probe.frameReceived()
            && recorder->actualLocation().isEmpty())
            probe.recordButton()->click();
        if (!announced && recorder->duration() >= 2000) {
            announced = true;
            std::printf("%s\n", qPrintable(recorder->actualLocation().toLocalFile()));
            // Stdout is a pipe here and therefore buffered; without the flush the parent would
            // wait for the line in vain.
            std::fflush(stdout);
        }
    });
    poll.start(50);
    return app.exec();
}

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recordingSurvives_data();
    void recordingSurvives();
};

void TestTerminationSignals::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable("gst-discoverer-1.0").isEmpty(),
             "gstreamer1.0-plugins-base-apps provides gst-discoverer-1.0");
}

void TestTerminationSignals::recordingSurvives_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM: kill, shutdown") << int(SIGTERM);
    QTest::newRow("SIGINT: Ctrl+C") << int(SIGINT);
    QTest::newRow("SIGHUP: the terminal closed") << int(SIGHUP);
}

// The program ends as if its window was closed: the recording gets its index, exit code 0.
void TestTerminationSignals::recordingSurvives()
{
    QFETCH(int, signalNumber);
    QTemporaryDir home;
    QVERIFY(QDir().mkpath(home.filePath("config")));
    // Qt looks up the user's video folder in this file under XDG_CONFIG_HOME. Pointing it into the
    // temporary folder keeps recordings out of the real one and lets the path be checked below.
    QFile dirs(home.filePath("config/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write(QStringLiteral("XDG_VIDEOS_DIR=\"%1\"\n").arg(home.filePath("Videos")).toUtf8());
    dirs.close();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    child.setProcessEnvironment(environment);
    // The child's stderr goes straight to the test's own, while stdout stays readable for the
    // path.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {kChildOption});
    QVERIFY(child.waitForStarted());
    // If the child dies early the wait ends, the line is empty, and the path check below fails.
    QTRY_VERIFY_WITH_TIMEOUT(child.canReadLine() || child.state() != QProcess::Running, 60000);
    const QString path = QString::fromLocal8Bit(child.readLine()).trimmed();
    QVERIFY2(path.startsWith(home.filePath("Videos/Lumivia/")), qPrintable(path));

    QCOMPARE(::kill(pid_t(child.processId()), signalNumber), 0);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const Discovered file = discover(path);
    QVERIFY2(file.readable, qPrintable(path));
    QVERIFY(file.hasVideo);
    // The child announced its file at 2000 ms or more, so a shorter result means that recorded
    // material was lost.
    QVERIFY2(file.durationS >= 2, qPrintable(QString::number(file.durationS)));
}

int main(int argc, char *argv[])
{
    // The child's branch comes first because it creates a QApplication of its own, and a process
    // may hold only one application object.
    if (argc > 1 && qstrcmp(argv[1], kChildOption) == 0)
        return runRecordingChild(argc, argv);
    if (VirtualCamera::usesV4l2()) {
        // The cameras are checked before any test runs, so a machine without them ends with the
        // skip code rather than with failures.
        if (const std::string why = VirtualCamera::unavailableReason(); !why.empty()) {
            std::printf("SKIP   : no V4L2 virtual cameras here: %s\n", why.c_str());
            return kVirtualCameraSkipCode;
        }
    }
    QCoreApplication app(argc, argv);
    TestTerminationSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_terminationsignals.moc"
