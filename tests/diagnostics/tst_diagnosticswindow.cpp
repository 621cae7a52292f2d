// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/messagelog.h"
#include "diagnostics/diagnosticsreport.h"
#include "preview/videopreviewwidget.h"
#include "support/testsettings.h"
#include "support/windowparts.h"
#include "virtualcamerafixture.h"
#include "window/mainwindow.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Clicks the export button of a real MainWindow, answers the save dialog as a user would, and
// checks what was offered, what was written and what the status card says. A test calls
// answerSaveDialog() first and clicks second, because the click returns only once the dialog has
// closed. The queued answer runs inside the dialog's event loop and fills a shared DialogAnswer,
// which the test reads afterwards. init() makes new settings, a new folder and a new window for
// every test, while the virtual camera is plugged once and stays.
struct DialogAnswer
{
    // Stays false when no file dialog was up as the answer ran. The other fields mean nothing
    // then, so the tests check this one first.
    bool seen = false;
    QString title;
    QString directory;
    QString suggestedName;
    QStringList filters;
    // True only if a message box followed the accepted name, as happens for a file that exists.
    bool askedToReplace = false;
};

// Answers the save dialog from the event loop as a user would: types the name and accepts,
// or cancels when the name is empty.
std::shared_ptr<DialogAnswer> answerSaveDialog(const QString &fileName)
{
    // Shared by the caller and both timer callbacks, so it outlives whichever of them finishes
    // first.
    auto answer = std::make_shared<DialogAnswer>();
    // A zero timer fires when events are next handled, which is inside the modal dialog if the
    // click follows at once. Handling events between this call and the click would use up the
    // answer before there is a dialog.
    QTimer::singleShot(0, [answer, fileName] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer->seen = true;
        answer->title = dialog->windowTitle();
        answer->directory = dialog->directory().absolutePath();
        answer->filters = dialog->nameFilters();
        // Found by the object name the field has in Qt's own dialog. If there is no such field,
        // suggestedName stays empty.
        if (auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit"))
            answer->suggestedName = edit->text();
        if (fileName.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(fileName);
        // Accepting an existing file's name asks before replacing it: say yes.
        QTimer::singleShot(0, [answer] {
            // Finds no message box, and does nothing, when the name was new and the dialog closed
            // without asking.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                answer->askedToReplace = true;
                box->button(QMessageBox::Yes)->click();
            }
        });
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        // It can block in the question about replacing a file, which is why the timer that answers
        // the question is queued before this call.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    return answer;
}

QPushButton *diagnosticsButton(QWidget &window)
{
    // Searched by the visible label, so a change of that text, or a window in another language,
    // has to be matched here.
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("导出诊断信息"))
            return button;
    }
    return nullptr;
}

} // namespace

class TestDiagnosticsWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cancel();
    void suggestedNameIsFree();
    void withoutDocumentsFolderTheDialogStartsAtHome();
    void report();
    void unwritableFolder_data();
    void unwritableFolder();
    void deviceFullOfData();

private:
    QString statusText() { return WindowParts(*m_window).statusCard()->text(); }
    // Waits for the window's first picture; false if none comes.
    bool openWindowWithPicture();

    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<MainWindow> m_window;
    // Below zero until the first init() plugs the camera. cleanup() leaves it alone, so later
    // tests find the camera already there.
    int m_camera = -1;
};

void TestDiagnosticsWindow::initTestCase()
{
    // Cameras plugged once the device monitor runs arrive as hot-plugs, which Qt 6.4 lists once.
    QVERIFY(QMediaDevices::videoInputs().isEmpty());
}

// The order counts: settings, documents folder and camera are in place before the window is built,
// so it starts with them.
void TestDiagnosticsWindow::init()
{
    m_settings = std::make_unique<TestSettings>();
    m_home = std::make_unique<QTemporaryDir>();
    // The dialog starts in the documents folder (user-dirs.dirs under XDG_CONFIG_HOME).
    // Without it (a run outside ctest) Qt would read the real user's folders.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY2(!configHome.isEmpty(), "XDG_CONFIG_HOME is not set: run the test through ctest");
    // QFile::open() does not create missing folders.
    QDir().mkpath(configHome);
    QFile dirs(QDir(configHome).filePath("user-dirs.dirs"));
    // Rewritten for every test, because the temporary folder has a new path each time and one test
    // points the entry elsewhere.
    QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(m_home->path()).toUtf8());
    dirs.close();
    if (m_camera < 0) {
        VirtualCamera::CameraSpec setup {"Report Camera",
                                         true,
                                         {{VirtualCamera::PixelFormat::YUY2, 1920, 1080, 30, 1}},
                                         VirtualCamera::Behaviour::Streaming,
                                         0};
        setup.controlTable = "logitech-c270"; // a V4L2 camera's; GStreamer-level ones have none
        m_camera = VirtualCamera::plug(setup);
        // A plugged camera shows up in the device list with a delay. Waiting here keeps the window
        // from starting with an empty list.
        QTRY_COMPARE(QMediaDevices::videoInputs().size(), 1);
    }
    m_window = std::make_unique<MainWindow>();
}

void TestDiagnosticsWindow::cleanup()
{
    // Goes first, while the settings and the folder it was using still exist. Resetting m_home
    // then deletes the folder with the reports in it.
    m_window.reset();
    m_home.reset();
    m_settings.reset();
}

bool TestDiagnosticsWindow::openWindowWithPicture()
{
    WindowParts probe(*m_window);
    // Handles events while it waits, so frames can arrive, and returns on the first one; 15
    // seconds is just the limit.
    return QTest::qWaitFor([&probe] { return probe.frameReceived(); }, 15000);
}

void TestDiagnosticsWindow::cancel()
{
    QVERIFY(openWindowWithPicture());
    // Read after the first picture, so that the changes of a starting camera do not fall between
    // this and the comparison below.
    const QString before = statusText();
    const auto answer = answerSaveDialog(QString());
    diagnosticsButton(*m_window)->click();

    QVERIFY(answer->seen);
    QCOMPARE(answer->title, QStringLiteral("导出诊断信息"));
    QCOMPARE(answer->directory, m_home->path());
    // Eight digits of date and six of time, with no suffix, as the folder is still empty.
    QVERIFY(QRegularExpression(R"(^Lumivia-Diagnostics-\d{8}-\d{6}\.txt$)")
                .match(answer->suggestedName)
                .hasMatch());
    QCOMPARE(answer->filters, QStringList {QStringLiteral("文本文件 (*.txt)")});
    QCOMPARE(statusText(), before);
    QCOMPARE(QDir(m_home->path()).entryList(QDir::Files), QStringList());
}

// The name offered is one no file has; the dialog asks before a name the user picks replaces one.
void TestDiagnosticsWindow::suggestedNameIsFree()
{
    // Reports of every second the click may come in.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    // Covers five seconds from now. Started at 14:25:58 it takes the names ending in 142558,
    // 142559, 142600, 142601 and 142602, so a slow click still meets a taken one.
    for (int s = 0; s < 5; ++s) {
        taken << diagnosticsFileName(now.addSecs(s));
        QFile file(m_home->filePath(taken.last()));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const auto answer = answerSaveDialog(QString());
    diagnosticsButton(*m_window)->click();

    QVERIFY(answer->seen);
    QVERIFY2(QRegularExpression(R"(^Lumivia-Diagnostics-\d{8}-\d{6}_2\.txt$)")
                 .match(answer->suggestedName)
                 .hasMatch(),
             qPrintable(answer->suggestedName));
    // Without the suffix the name must be one of those taken, which shows that _2 came from a
    // clash.
    QVERIFY(taken.contains(QString(answer->suggestedName).replace("_2.txt", ".txt")));
}

void TestDiagnosticsWindow::withoutDocumentsFolderTheDialogStartsAtHome()
{
    // Named in user-dirs.dirs but not created; the last check makes sure that the export does not
    // create it either.
    const QString documents = m_home->filePath("Documents");
    QFile dirs(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\n").arg(documents).toUtf8());
    dirs.close();
    const QByteArray previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home->path()));
    // A failed QVERIFY leaves the function early, and the guard restores HOME then too. Otherwise
    // later tests would run with a home folder that cleanup() has deleted.
    const auto restoreHome = qScopeGuard([&previousHome] { qputenv("HOME", previousHome); });
    const auto answer = answerSaveDialog(QString());
    diagnosticsButton(*m_window)->click();

    QVERIFY(answer->seen);
    QCOMPARE(answer->directory, m_home->path());
    QVERIFY(!QFileInfo::exists(documents));
}

void TestDiagnosticsWindow::report()
{
    QVERIFY(openWindowWithPicture());
    WindowParts probe(*m_window);
    // Looked up by its value, not its position. The turn by 90 makes the 1920x1080 picture
    // 1080x1920, the size expected in LastFrameSize below.
    probe.rotationCombo()->setCurrentIndex(probe.rotationCombo()->findData(90));
    QTRY_VERIFY(!probe.preview()->currentImage().isNull());
    // Emptied first so that the line appended next is Message1 in the report.
    applicationMessageLog().clear();
    applicationMessageLog().append("2025-01-31T14:25:29.001 warning qt.multimedia: lost");
    const QString path = m_home->filePath("report.txt");
    const auto answer = answerSaveDialog(path);
    diagnosticsButton(*m_window)->click();

    QVERIFY(answer->seen);
    QCOMPARE(WindowParts(*m_window).statusCard()->toolTip(),
             QStringLiteral("诊断信息已保存：%1").arg(QDir::toNativeSeparators(path)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.endsWith('\n'));
    QVERIFY(!bytes.contains('\r'));
    QVERIFY(!bytes.startsWith("\xef\xbb\xbf"));
    const QStringList lines = QString::fromUtf8(bytes).split('\n');
    // Nine header lines and 16 more, the two camera error lines included because a camera exists,
    // so the blank line is at index 25 and the devices start at 26.
    QCOMPARE(lines.indexOf(QString()), 25);
    QCOMPARE(lines.at(26), QStringLiteral("[VideoDevices]"));
    QVERIFY(lines.contains("SelectedDevice: Report Camera"));
    QVERIFY(lines.contains("CameraCreated: true"));
    QVERIFY(lines.contains("CameraActive: true"));
    QVERIFY(lines.contains("LastFrameSize: 1080x1920"));
    QVERIFY(lines.contains("Rotation: 90"));
    const int devicesAt = lines.indexOf("[VideoDevices]");
    QCOMPARE(lines.at(devicesAt + 1), QStringLiteral("Count: 1"));
    QVERIFY(lines.contains("Device1.Name: Report Camera"));
    QVERIFY(lines.contains(
        "Device1.Id: " + QString::fromLatin1(QMediaDevices::videoInputs().first().id().toHex())));
    QVERIFY(lines.contains("Device1.Default: true"));

    // The recent messages follow the devices, the window's own warnings among them.
    QCOMPARE(lines.at(devicesAt + 6), QString());
    QCOMPARE(lines.at(devicesAt + 7), QStringLiteral("[Messages]"));
    QVERIFY(lines.at(devicesAt + 8).startsWith("Count: "));
    QCOMPARE(lines.at(devicesAt + 8),
             QStringLiteral("Count: %1").arg(applicationMessageLog().lines().size()));
    QVERIFY(lines.contains("Message1: 2025-01-31T14:25:29.001 warning qt.multimedia: lost"));

    // Last, what the camera was set to: its format and its hardware controls.
    const int settingsAt = lines.indexOf("[CameraSettings]");
    QVERIFY(settingsAt > devicesAt + 8);
    QCOMPARE(lines.at(settingsAt + 1), QStringLiteral("Format: automatic"));
    if (VirtualCamera::usesV4l2()) {
        // The table's brightness, and its automatic white balance.
        QCOMPARE(lines.at(settingsAt + 2), QStringLiteral("ControlCount: 8"));
        // A control takes six lines, from Name to Automatic, so the first one fills +3 to +8.
        QCOMPARE(lines.mid(settingsAt + 3, 6),
                 QStringList({"Control1.Name: 亮度", "Control1.Value: 128", "Control1.Minimum: 0",
                              "Control1.Maximum: 255", "Control1.Step: 1",
                              "Control1.Automatic: unsupported"}));
        const int whiteBalance = lines.indexOf("Control5.Name: 白平衡");
        QVERIFY(whiteBalance > 0);
        // Automatic is the sixth line of its control, five below the name.
        QCOMPARE(lines.at(whiteBalance + 5), QStringLiteral("Control5.Automatic: true"));
    } else {
        QCOMPARE(lines.at(settingsAt + 2), QStringLiteral("ControlCount: 0"));
    }
}

void TestDiagnosticsWindow::unwritableFolder_data()
{
    QTest::addColumn<QString>("path");
    // Root writes through permission bits, but not below a regular file or into /proc.
    QTest::newRow("parent is a regular file") << "file/report.txt";
    QTest::newRow("inside /proc") << "/proc/lumivia-report.txt";
}

void TestDiagnosticsWindow::unwritableFolder()
{
    QFETCH(QString, path);
    // A regular file where the first row's path needs a folder, so opening anything below it
    // fails, for root as well.
    QFile blocker(m_home->filePath("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString chosen = QDir::isAbsolutePath(path) ? path : m_home->filePath(path);
    const auto answer = answerSaveDialog(chosen);
    diagnosticsButton(*m_window)->click();

    QVERIFY(answer->seen);
    // The text for a file that could not be opened; a file that opens but does not take the data
    // has its own text, checked in deviceFullOfData().
    QCOMPARE(statusText(), QStringLiteral("诊断信息导出失败：无法写入文件"));
}

// /dev/full opens fine and fails every write with ENOSPC; QFile only learns it when it flushes.
void TestDiagnosticsWindow::deviceFullOfData()
{
    const auto answer = answerSaveDialog("/dev/full");
    diagnosticsButton(*m_window)->click();

    QVERIFY(answer->seen);
    // /dev/full exists, so the dialog asks before replacing it, and the second timer in
    // answerSaveDialog() has to say yes for the export to go on.
    QVERIFY(answer->askedToReplace);
    // This text shows that opening worked and that the error which came with the flush was still
    // noticed, not reported as a saved file.
    QCOMPARE(statusText(), QStringLiteral("诊断信息导出失败：文件写入不完整"));
}

VIRTUAL_CAMERA_TEST_MAIN(TestDiagnosticsWindow)
#include "tst_diagnosticswindow.moc"
