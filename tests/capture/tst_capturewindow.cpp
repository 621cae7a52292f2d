// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/backendquirks.h"
#include "backend/mediabackend.h"
#include "backend/recordingpipeline.h"
#include "capture/capturepaths.h"
#include "capture/mp4file.h"
#include "capture/snapshottimer.h"
#include "capture/snapshotwriter.h"
#include "preview/countdownoverlay.h"
#include "preview/videopreviewwidget.h"
#include "support/faketimersource.h"
#include "support/mediadiscoverer.h"
#include "support/previewparts.h"
#include "support/quickwindow.h"
#include "support/testsettings.h"
#include "support/testwidgets.h"
#include "support/userfolders.h"
#include "support/virtualmicrophones.h"
#include "support/windowparts.h"
#include "virtualcamerafixture.h"
#include "window/lastcaptureview.h"
#include "window/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMediaRecorder>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSplitter>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

using VirtualCamera::Rgb;

// The default camera, streaming one format at 30 fps.
VirtualCamera::CameraSpec streamingCamera(const char *name, const VirtualCamera::Format &format)
{
    return {name, true, {format}, VirtualCamera::Behaviour::Streaming, 0};
}

// Creates an empty file, or empties one already there; the folder must exist. Tests put such a
// file where a folder would have to go, or use it to see that a folder's content survives. The
// result must be checked, because without the obstacle a test would go on to check something else.
[[nodiscard]] bool makeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Compares channel by channel with a tolerance of 40, since the camera's YUV pictures do not come
// back as exactly the colours they were drawn with. For a channel of 255, 215 still passes and 214
// does not.
bool near(QRgb pixel, const Rgb &colour)
{
    return qAbs(qRed(pixel) - colour.red) <= 40 && qAbs(qGreen(pixel) - colour.green) <= 40
        && qAbs(qBlue(pixel) - colour.blue) <= 40;
}

// Maps a letter of the quadrant strings to the test pattern's colour. W falls to the default
// branch, and so would a mistyped letter.
Rgb colourOf(QChar letter)
{
    switch (letter.toLatin1()) {
    case 'R':
        return VirtualCamera::kTopLeftColour;
    case 'G':
        return VirtualCamera::kTopRightColour;
    case 'B':
        return VirtualCamera::kBottomLeftColour;
    default:
        return VirtualCamera::kBottomRightColour;
    }
}

// Small disks of the test's own: tmpfs mounts in a private mount namespace, made before main
// while the process has one thread, so that every thread started later sees them.
struct SmallDisks
{
    QString roomy; // 80 MB, filled by the tests as they need
    QString readOnly; // holds Videos/Lumivia and Pictures/Lumivia, mounted read-only
    QString unavailable; // why there are none
};

// Returns either both folders or the reason why there are none: the paths are filled in at the
// very end, so a non-empty path means that its disk is mounted. Tests look at the path and skip
// with the reason.
SmallDisks mountSmallDisks()
{
    SmallDisks disks;
    if (geteuid() != 0) {
        disks.unavailable = QStringLiteral("mounting a small disk needs root");
        return disks;
    }
    const QString base
        = QDir(qEnvironmentVariable("HOME", QDir::tempPath())).filePath("small-disks");
    const QString roomy = base + "/roomy";
    const QString readOnly = base + "/read-only";
    // A mount point has to exist before something can be mounted on it.
    QDir().mkpath(roomy);
    QDir().mkpath(readOnly);
    // The buffer behind constData() belongs to a temporary that lives until the end of the whole
    // expression, which is long enough for mount() to read it.
    const auto mountTmpfs = [](const QString &path, unsigned long flags) {
        return mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", flags, "size=80m") == 0;
    };
    // The order matters. The process first gets a mount table of its own, then marks everything in
    // it private so that no later mount spreads to the rest of the system. The folders on the
    // second disk are made while it can still be written to, and only then is it remounted
    // read-only. The chain stops at the first step that fails.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || !mountTmpfs(roomy, 0) || !mountTmpfs(readOnly, 0)
        || !QDir().mkpath(readOnly + "/Videos/Lumivia")
        || !QDir().mkpath(readOnly + "/Pictures/Lumivia")
        || !mountTmpfs(readOnly, MS_REMOUNT | MS_RDONLY)) {
        disks.unavailable = QStringLiteral("no private mount namespace with tmpfs here: %1")
                                .arg(QString::fromLocal8Bit(strerror(errno)));
        return disks;
    }
    disks.roomy = roomy;
    disks.readOnly = readOnly;
    return disks;
}

// Nothing unmounts the disks: the namespace, and the mounts with it, goes away when the last
// process in it ends.
const SmallDisks kSmallDisks = mountSmallDisks();

// Fills the disk at folder with a file there until at most leaveBytes stay free; -1 when a write
// fails short of that (the disk is full).
qint64 fillDisk(const QString &folder, qint64 leaveBytes)
{
    // Append lets a second call go on where the first stopped, as when a test first leaves room
    // for a recording and later takes it away. cleanup() removes the file by this name.
    QFile filler(QDir(folder).filePath("filler"));
    if (!filler.open(QIODevice::Append))
        return -1;
    const QByteArray chunk(1024 * 1024, '\x5a');
    // The free space is read anew in every round, because a recording may be writing to the same
    // disk. With 10.5 MB free and 8 MB to leave, the rounds write 1, 1 and 0.5 MB, and the fourth
    // returns.
    for (;;) {
        const qint64 available = QStorageInfo(folder).bytesAvailable();
        if (available <= leaveBytes)
            return available;
        // The last piece is cut to size so that it does not go below leaveBytes.
        const qint64 size = qMin<qint64>(chunk.size(), available - leaveBytes);
        // QFile buffers its writes. Without the flush the next reading of the free space would
        // miss this piece, and a full disk could go unnoticed here.
        if (filler.write(chunk.constData(), size) != size || !filler.flush())
            return -1;
    }
}

// Answers the folder dialog from the event loop: picks the folder, or cancels when it is empty.
std::shared_ptr<bool> answerFolderDialog(const QString &folder)
{
    // Call this before the click that opens the dialog: the click does not return until the dialog
    // closes, and the timer fires inside the dialog's own event loop. The flag is shared, so it
    // lives as long as the lambda or the caller needs it. It stays false if no folder dialog was
    // open, which the caller must check after the click.
    auto seen = std::make_shared<bool>(false);
    QTimer::singleShot(0, [seen, folder] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        *seen = true;
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(folder);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    return seen;
}

// The button beside "图片文件夹" (first) or "视频文件夹" that changes the folder.
QToolButton *changeFolderButton(QWidget &window, int index)
{
    // Both buttons carry the same text, so they are told apart by their order among the window's
    // children. value() returns a null pointer when there are too few of them.
    QList<QToolButton *> buttons;
    for (QToolButton *button : window.findChildren<QToolButton *>()) {
        if (button->text() == QStringLiteral("更改…"))
            buttons.append(button);
    }
    return buttons.value(index);
}

} // namespace

// Drives the main window with a virtual camera and virtual microphones and judges it by its status
// card and the files it leaves. init() gives each test new settings and user folders in a
// temporary home, while a plugged camera is carried over from test to test. A test usually calls
// openWindowWithPicture(), clicks a button, waits for the message or the recording's end and then
// inspects the file. cleanup() takes the window down before the folders and settings it uses.
class TestCaptureWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openFolder_data();
    void openFolder();
    void openFolderThatCannotBeCreated();
    void chosenPicturesFolder();

    void snapshotBeforeTheFirstFrame();
    void snapshotOrientation_data();
    void snapshotOrientation();
    void snapshotFolderCannotBeCreated();
    void snapshotFileCannotBeWritten();
    void snapshotOnAFullDisk_data();
    void snapshotOnAFullDisk();
    void snapshotJustBeforeTheWindowCloses();
    void quickSnapshots_data();
    void quickSnapshots();
    void savedFileMessageKeepsTheNameWhole();
    void lastSnapshotInView();
    void timedSnapshots_data();
    void timedSnapshots();

    void recordingStartAndStop();
    void recordingEnds_data();
    void recordingEnds();
    void recordingWhilePreviewStopped();
    void recordingNeverReplacesAFile();
    void recordingFromACamera_data();
    void recordingFromACamera();
    void recordingOfAKilledProgram();
    void recordingFolderCannotBeCreated();
    void recordingFileCannotBeCreated_data();
    void recordingFileCannotBeCreated();
    void recordingWithoutCamera();
    void recordingWithoutRoomToStart();
    void recordingStopsBeforeTheDiskIsFull();
    void recordingWhenTheDiskFillsAtOnce();

    void microphoneChoice();
    void microphoneLevel();
    void recordingSound_data();
    void recordingSound();

private:
    // Opens the window and waits for its first picture; false if none comes.
    bool openWindowWithPicture();
    // What the card displays, possibly with line breaks and a shortened folder. It suits messages
    // without a path; for a file use savedText() or savedPath().
    QString statusText() { return WindowParts(*m_window).statusCard()->text(); }
    // A message naming a file, with the path whole: the card may shorten the folder.
    QString savedText() { return WindowParts(*m_window).statusCard()->toolTip(); }
    QString savedPath(const QString &prefix);
    QString useSmallDisk();
    void startRecording(qint64 recordedMs);
    // Waits until the recording is over and the window has said what became of its file.
    bool recordingEnded(int timeoutMs = 10000)
    {
        // The spy collects from the moment the window opens. A second recording in the same window
        // has to clear it first, or the end of the first one satisfies the wait at once.
        return QTest::qWaitFor([this] { return !m_ended->isEmpty(); }, timeoutMs);
    }

    // The name is that of the camera plugged in init(), which is how the window can find a
    // microphone belonging to that camera. Declared first, the microphones are there before the
    // window and are destroyed after it.
    VirtualMicrophones m_microphones {{QStringLiteral("Capture Camera")}};
    std::unique_ptr<TestSettings> m_settings;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QSignalSpy> m_ended;
    // The handle from plug(), or -1 while no camera is plugged. A test that unplugs the camera
    // must set it to -1, because init() plugs a new one just in that case.
    int m_camera = -1;
};

void TestCaptureWindow::initTestCase()
{
    // A failure in this slot ends the run before the first test, so a missing tool is reported
    // once and not as a row of unrelated failures.
    QVERIFY2(!QStandardPaths::findExecutable("gst-discoverer-1.0").isEmpty(),
             "gstreamer1.0-plugins-base-apps provides gst-discoverer-1.0");
    QVERIFY2(m_microphones.unavailableReason().isEmpty(),
             qPrintable(m_microphones.unavailableReason()));
    // Cameras plugged once the device monitor runs arrive as hot-plugs, which Qt 6.4 lists once.
    QVERIFY(QMediaDevices::videoInputs().isEmpty());
}

void TestCaptureWindow::init()
{
    // Settings and folders are replaced before a test can open a window, so nothing a window
    // stored in an earlier test reaches the next.
    m_settings = std::make_unique<TestSettings>();
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY2(setUserFolders(m_home->filePath("Pictures"), m_home->filePath("Videos")),
             "could not point the user's folders: run the test through ctest");
    if (m_camera < 0) {
        // A camera the last test unplugged stays listed until its removal has been reported.
        QTRY_VERIFY(QMediaDevices::videoInputs().isEmpty());
        // The tests compare pictures and recordings against this size of 1920 x 1080.
        m_camera = VirtualCamera::plug(
            streamingCamera("Capture Camera", {VirtualCamera::PixelFormat::YUY2, 1920, 1080}));
        // Plugging returns before Qt has noticed the camera. A window opened earlier than this
        // could start without a device.
        QTRY_COMPARE(QMediaDevices::videoInputs().size(), 1);
    }
}

void TestCaptureWindow::cleanup()
{
    // The order is deliberate. The spy watches an object of the window and goes first. The window
    // may still finish writing a file while it is destroyed, so its folders and settings are
    // removed after it.
    m_ended.reset();
    m_window.reset();
    // Done here and not in the tests, because cleanup() also runs after a failed check has left a
    // test halfway.
    if (!kSmallDisks.roomy.isEmpty())
        QFile::remove(QDir(kSmallDisks.roomy).filePath("filler"));
    // URL handlers are registered for the whole process, so this one would otherwise receive the
    // folders of later tests.
    QDesktopServices::unsetUrlHandler("file");
    m_home.reset();
    m_settings.reset();
}

bool TestCaptureWindow::openWindowWithPicture()
{
    m_window = quickWindow();
    WindowParts probe(*m_window);
    // Connected before any click, so the end of a very short recording is counted too.
    m_ended = std::make_unique<QSignalSpy>(&probe.recording(), &Recording::ended);
    // Two waits, since a frame that has arrived is not yet a picture in the preview, and snapshots
    // are compared with that picture. The first wait is long because it includes opening the
    // camera.
    return QTest::qWaitFor([&probe] { return probe.frameReceived(); }, 15000)
        && QTest::qWaitFor([&probe] { return !probe.preview()->currentImage().isNull(); });
}

QString TestCaptureWindow::savedPath(const QString &prefix)
{
    // Takes the path out of a message such as "截图已保存：/home/a.png": the prefix has six characters,
    // and the rest is the path. Any other message, an error for example, gives an empty string, so
    // the caller can report the status text instead. The separators are turned back so that the
    // result compares with Qt's paths.
    const QString text = savedText();
    if (!text.startsWith(prefix))
        return QString();
    return QDir::fromNativeSeparators(text.mid(prefix.size()));
}

// Starts a recording with the button and returns once recordedMs are in the file.
void TestCaptureWindow::startRecording(qint64 recordedMs)
{
    // A QTRY_ macro that fails returns from this helper and not from the test. Callers therefore
    // ask QTest::currentTestFailed() before they go on.
    QMediaRecorder *recorder = WindowParts(*m_window).recorder();
    WindowParts(*m_window).recordButton()->click();
    QTRY_COMPARE(recorder->recorderState(), QMediaRecorder::RecordingState);
    // Waits for the recorder's own duration, as time on the clock also runs while the encoder is
    // still starting.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->duration() >= recordedMs, 10000);
}

// Points pictures and videos at the empty small disk; empty when there is none.
QString TestCaptureWindow::useSmallDisk()
{
    if (kSmallDisks.roomy.isEmpty())
        return QString();
    for (const QString &entry :
         QDir(kSmallDisks.roomy).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        QDir(QDir(kSmallDisks.roomy).filePath(entry)).removeRecursively()
            || QFile::remove(QDir(kSmallDisks.roomy).filePath(entry));
    // init() points the folders back to a temporary home before the next test.
    if (!setUserFolders(kSmallDisks.roomy + "/Pictures", kSmallDisks.roomy + "/Videos"))
        return QString();
    return kSmallDisks.roomy;
}

// Opens a folder through the desktop; a URL handler stands in for a file manager.
class FolderOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Registered by its name as a string, so renaming this slot means changing the setUrlHandler()
    // calls as well.
    void open(const QUrl &url) { opened.append(url); }
};

void TestCaptureWindow::openFolder_data()
{
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("folderExists");
    // "handler": a URL handler takes the folder; "xdg-open": only an opener on the PATH, which
    // the offscreen platform does not use; "none": no opener on the PATH either.
    QTest::addColumn<QString>("opener");
    QTest::newRow("pictures missing, handler") << "图片文件夹"
                                               << "Pictures"
                                               << "图片" << false << "handler";
    QTest::newRow("pictures present, handler") << "图片文件夹"
                                               << "Pictures"
                                               << "图片" << true << "handler";
    QTest::newRow("videos missing, handler") << "视频文件夹"
                                             << "Videos"
                                             << "视频" << false << "handler";
    QTest::newRow("pictures, an opener that fails") << "图片文件夹"
                                                    << "Pictures"
                                                    << "图片" << false << "xdg-open";
    QTest::newRow("videos, no opener installed") << "视频文件夹"
                                                 << "Videos"
                                                 << "视频" << true << "none";
}

void TestCaptureWindow::openFolder()
{
    QFETCH(QString, buttonText);
    QFETCH(QString, location);
    QFETCH(QString, label);
    QFETCH(bool, folderExists);
    QFETCH(QString, opener);
    const QString folder = m_home->filePath(location + "/Lumivia");
    if (folderExists) {
        QVERIFY(QDir().mkpath(folder));
        // A file that must still be there after the click: opening a folder must not replace it.
        QVERIFY(makeFile(folder + "/kept.png"));
    }
    FolderOpener handler;
    if (opener == "handler")
        QDesktopServices::setUrlHandler("file", &handler, "open");
    // This folder becomes the whole PATH during the click. Left empty, it stands for a system
    // without an opener.
    const QTemporaryDir bin;
    if (opener == "xdg-open") {
        QFile program(bin.filePath("xdg-open"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        // An opener that can be started but reports failure.
        program.write("#!/bin/sh\nexit 1\n");
        program.close();
        // Without the execute permission the script would not count as a program, and the row
        // would test the same as a missing opener.
        QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    m_window = quickWindow();
    QPushButton *button = buttonWithText(*m_window, buttonText);
    QVERIFY(button);
    {
        const QByteArray path = qgetenv("PATH");
        // The changed PATH covers nothing but the click. The guard puts the old one back at the
        // end of the block, before a failing check below could leave the function.
        qputenv("PATH", QFile::encodeName(bin.path()));
        const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
        button->click();
    }

    // Holds for all openers, also those that fail: the folder is created before anything tries to
    // open it.
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!folderExists || QFileInfo::exists(folder + "/kept.png"));
    if (opener == "handler") {
        QCOMPARE(statusText(), QStringLiteral("已打开%1保存目录").arg(label));
        // Comparing the whole list also shows that the folder was handed over once and not twice.
        QCOMPARE(handler.opened, QList<QUrl> {QUrl::fromLocalFile(folder)});
#ifdef Q_OS_LINUX
    } else if (opener == "none") {
        QCOMPARE(
            statusText(),
            QStringLiteral("无法打开%1保存目录：系统没有可以打开文件夹的程序（请安装 xdg-utils）")
                .arg(label));
#endif
    } else {
        // The offscreen platform has no file manager to hand the folder to.
        QCOMPARE(statusText(), QStringLiteral("无法打开%1保存目录").arg(label));
    }
}

void TestCaptureWindow::openFolderThatCannotBeCreated()
{
    // Root ignores permission bits, but not a regular file where a folder should be.
    QVERIFY(makeFile(m_home->filePath("file")));
    QVERIFY(setUserFolders(m_home->filePath("file/Pictures"), m_home->filePath("file/Videos")));
    FolderOpener opener;
    QDesktopServices::setUrlHandler("file", &opener, "open");

    m_window = quickWindow();
    buttonWithText(*m_window, "视频文件夹")->click();
    QCOMPARE(statusText(), QStringLiteral("无法创建视频保存目录"));
    // A folder that could not be created must not be handed to the desktop.
    QVERIFY(opener.opened.isEmpty());
}

// The chosen folder takes the snapshots, also after a restart, until the default comes back.
void TestCaptureWindow::chosenPicturesFolder()
{
    const QString chosen = m_home->filePath("Elsewhere/Shots");
    const QString defaultFolder = m_home->filePath("Pictures/Lumivia");
    QVERIFY(QDir().mkpath(chosen));
    QVERIFY(openWindowWithPicture());
    const auto folderShown = [this] { return buttonWithText(*m_window, "图片文件夹")->toolTip(); };
    // Takes a snapshot and returns the folder it went to. It waits for the message to change,
    // because after an earlier snapshot the right prefix is already there. On a timeout it returns
    // a text, so that the comparison in the test shows the status.
    const auto snapshotFolder = [this]() -> QString {
        const QString before = savedText();
        WindowParts(*m_window).snapshotButton()->click();
        if (!QTest::qWaitFor([&] { return savedText() != before; }))
            return QStringLiteral("no snapshot: ") + statusText();
        return QFileInfo(savedPath(QStringLiteral("截图已保存："))).absolutePath();
    };

    // First the dialog is cancelled, which must leave the default folder in place.
    auto seen = answerFolderDialog(QString());
    changeFolderButton(*m_window, 0)->click();
    QVERIFY(*seen);
    QCOMPARE(folderShown(), "打开图片保存目录：" + QDir::toNativeSeparators(defaultFolder));

    seen = answerFolderDialog(chosen);
    changeFolderButton(*m_window, 0)->click();
    QVERIFY(*seen);
    QCOMPARE(folderShown(), "打开图片保存目录：" + QDir::toNativeSeparators(chosen));
    QCOMPARE(snapshotFolder(), chosen);
    // Choosing a folder for pictures leaves the one for videos alone.
    QCOMPARE(buttonWithText(*m_window, "视频文件夹")->toolTip(),
             "打开视频保存目录：" + QDir::toNativeSeparators(m_home->filePath("Videos/Lumivia")));

    // m_settings stays alive, so the next window reads what this one stored, as after a restart of
    // the program.
    m_window.reset();
    QVERIFY(openWindowWithPicture());
    QCOMPARE(folderShown(), "打开图片保存目录：" + QDir::toNativeSeparators(chosen));
    QCOMPARE(snapshotFolder(), chosen);

    QAction *reset = changeFolderButton(*m_window, 0)->menu()->actions().value(0);
    QVERIFY(reset && reset->isEnabled());
    reset->trigger();
    // With the default back in use there is nothing left to reset, so the action switches itself
    // off.
    QVERIFY(!reset->isEnabled());
    QCOMPARE(folderShown(), "打开图片保存目录：" + QDir::toNativeSeparators(defaultFolder));
    QCOMPARE(snapshotFolder(), defaultFolder);
}

void TestCaptureWindow::snapshotBeforeTheFirstFrame()
{
    // A silent camera can be opened but sends no frames, which holds the window in the state
    // between start and first picture.
    VirtualCamera::setBehaviour(m_camera, VirtualCamera::Behaviour::Silent);
    m_window = quickWindow();
    WindowParts probe(*m_window);
    QTRY_VERIFY_WITH_TIMEOUT(probe.camera() && probe.camera()->isActive(), 15000);
    probe.snapshotButton()->click();
    // Set back before the checks below, which may leave the function: the camera stays plugged for
    // the next test.
    VirtualCamera::setBehaviour(m_camera, VirtualCamera::Behaviour::Streaming);

    QCOMPARE(statusText(), QStringLiteral("截图失败：当前还没有可用画面"));
    // The snapshot is refused before a folder is created for it.
    QVERIFY(!QFileInfo::exists(m_home->filePath("Pictures")));
}

void TestCaptureWindow::snapshotOrientation_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<QSize>("size");
    // Quadrant colours of the PNG: top-left, top-right / bottom-left, bottom-right.
    QTest::addColumn<QString>("quadrants");
    const QSize landscape(1920, 1080);
    const QSize portrait(1080, 1920);
    QTest::newRow("as the camera sees it") << 0 << false << false << landscape << "RG/BW";
    // A clockwise quarter turn of RG/BW: the bottom-left B moves to the top left, the R from there
    // to the top right, the G to the bottom right and the W to the bottom left.
    QTest::newRow("90") << 90 << false << false << portrait << "BR/WG";
    QTest::newRow("180") << 180 << false << false << landscape << "WB/GR";
    QTest::newRow("270") << 270 << false << false << portrait << "GW/RB";
    QTest::newRow("mirrored") << 0 << true << false << landscape << "GR/WB";
    QTest::newRow("flipped") << 0 << false << true << landscape << "BW/RG";
    // The picture is turned first and mirrored afterwards: 90 degrees give BR/WG, and swapping
    // left and right gives RB/GW. Mirroring first would give WG/BR, the same picture upside down.
    QTest::newRow("90 mirrored: the preview turned by 180")
        << 90 << true << false << portrait << "RB/GW";
    QTest::newRow("270 flipped") << 270 << false << true << portrait << "RB/GW";
    // Mirroring and flipping together are a turn by 180 degrees, which cancels the rotation. In
    // the next row they add to the 90 degrees and give the same as 270.
    QTest::newRow("180 mirrored and flipped") << 180 << true << true << landscape << "RG/BW";
    QTest::newRow("90 mirrored and flipped") << 90 << true << true << portrait << "GW/RB";
}

void TestCaptureWindow::snapshotOrientation()
{
    QFETCH(int, rotation);
    QFETCH(bool, mirrored);
    QFETCH(bool, flipped);
    QFETCH(QSize, size);
    QFETCH(QString, quadrants);

    QVERIFY(openWindowWithPicture());
    WindowParts probe(*m_window);
    probe.mirrorCheck()->setChecked(mirrored);
    probe.flipCheck()->setChecked(flipped);
    // The angle is looked up in the item data, so the test does not depend on the order of the
    // entries.
    probe.rotationCombo()->setCurrentIndex(probe.rotationCombo()->findData(rotation));
    // Taken before the click, as the lower bound for the time in the file name.
    const QDateTime before = QDateTime::currentDateTime();
    probe.snapshotButton()->click();

    // The picture is written after the click has returned, so the message has to be waited for.
    QTRY_VERIFY2(savedText().startsWith(QStringLiteral("截图已保存：")), qPrintable(statusText()));
    const QString path = savedPath(QStringLiteral("截图已保存："));
    QVERIFY2(!path.isEmpty(), qPrintable(statusText()));
    QCOMPARE(QFileInfo(path).absolutePath(), m_home->filePath("Pictures/Lumivia"));
    QVERIFY(QRegularExpression(R"(^截图_\d{8}_\d{6}_\d{3}\.png$)")
                .match(QFileInfo(path).fileName())
                .hasMatch());
    // The fields have a fixed width and run from year to millisecond, so comparing the names as
    // text compares the times.
    QVERIFY(QFileInfo(path).fileName()
            >= QStringLiteral("截图_%1.png").arg(before.toString("yyyyMMdd_HHmmss_zzz")));

    QImage image;
    QVERIFY(image.load(path, "PNG"));
    QCOMPARE(image.size(), size);
    const int w = image.width();
    const int h = image.height();
    // The middle of each quadrant, far from the edges where neighbouring colours mix. For 1920 x
    // 1080 these are (480, 270), (1440, 270), (480, 810) and (1440, 810), in the same order as the
    // letters once the slash is removed.
    const QPoint centres[]
        = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    const QString letters = QString(quadrants).remove('/');
    for (int i = 0; i < 4; ++i) {
        const QRgb pixel = image.pixel(centres[i]);
        QVERIFY2(near(pixel, colourOf(letters.at(i))),
                 qPrintable(QStringLiteral("quadrant %1 is %2,%3,%4")
                                .arg(i)
                                .arg(qRed(pixel))
                                .arg(qGreen(pixel))
                                .arg(qBlue(pixel))));
    }
}

void TestCaptureWindow::snapshotFolderCannotBeCreated()
{
    QVERIFY(openWindowWithPicture());
    // A regular file where the pictures location should be: mkpath fails, even for root.
    QVERIFY(makeFile(m_home->filePath("file")));
    // The folders change while the window is already open, so the click has to look the location
    // up again.
    QVERIFY(setUserFolders(m_home->filePath("file/Pictures"), m_home->filePath("Videos")));
    WindowParts(*m_window).snapshotButton()->click();

    // Checked without waiting: this failure is known before the click returns, unlike one during
    // writing.
    QCOMPARE(statusText(), QStringLiteral("截图失败：无法创建图片保存目录"));
    // The file in the way must be left as it was, which is empty.
    QCOMPARE(QFileInfo(m_home->filePath("file")).size(), 0);
}

void TestCaptureWindow::snapshotFileCannotBeWritten()
{
    QVERIFY(openWindowWithPicture());
    // The output folder exists but lives in /proc, where nobody, root included, creates files.
    QVERIFY(QDir().mkpath(m_home->filePath("Pictures")));
    // The link makes the output folder exist already, so that the failure comes from writing the
    // file and not from creating the folder.
    QVERIFY(QFile::link("/proc/self", m_home->filePath("Pictures/Lumivia")));
    WindowParts(*m_window).snapshotButton()->click();

    QTRY_COMPARE(statusText(), QStringLiteral("截图失败：无法写入文件"));
}

void TestCaptureWindow::snapshotOnAFullDisk_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::newRow("full") << qint64(0);
    QTest::newRow("room for a part of the picture") << qint64(4096);
}

// A snapshot exists whole or not at all.
void TestCaptureWindow::snapshotOnAFullDisk()
{
    QFETCH(qint64, freeBytes);
    const QString disk = useSmallDisk();
    if (disk.isEmpty())
        QSKIP(qPrintable(kSmallDisks.unavailable));
    openWindowWithPicture();
    // The folder is made while there is still space, so that the full disk is met by the file
    // itself.
    QVERIFY(QDir().mkpath(disk + "/Pictures/Lumivia"));
    QVERIFY(fillDisk(disk, freeBytes) >= 0);
    WindowParts(*m_window).snapshotButton()->click();

    QTRY_COMPARE(statusText(), QStringLiteral("截图失败：无法写入文件"));
    // Hidden entries are listed too, so a temporary or half-written file left behind would show up
    // here.
    QCOMPARE(QDir(disk + "/Pictures/Lumivia")
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// The picture is written after the click returns; a window destroyed meanwhile still leaves it.
void TestCaptureWindow::snapshotJustBeforeTheWindowCloses()
{
    QVERIFY(openWindowWithPicture());
    WindowParts(*m_window).snapshotButton()->click();
    // The message must not claim a saved file yet, since the writing is still to come.
    QVERIFY(!statusText().startsWith(QStringLiteral("截图已保存")));
    // There is no wait after this line: when the window is gone, the file has to be complete.
    m_window.reset();

    const QDir folder(m_home->filePath("Pictures/Lumivia"));
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
    // Hidden files count as well, so a leftover temporary file beside the picture would make it
    // two.
    QCOMPARE(files.size(), 1);
    QCOMPARE(QImage(folder.filePath(files.first())).size(), QSize(1920, 1080));
}

void TestCaptureWindow::quickSnapshots_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("newFrameBetween");
    QTest::newRow("five clicks, a frame apart") << 5 << true;
    // No events are processed between these clicks, so the preview cannot move on and all twenty
    // snapshots show the same frame.
    QTest::newRow("twenty clicks in one go") << 20 << false;
}

// Clicks made while earlier snapshots are still being written each keep the frame they saw.
void TestCaptureWindow::quickSnapshots()
{
    QFETCH(int, clicks);
    QFETCH(bool, newFrameBetween);
    QVERIFY(openWindowWithPicture());
    WindowParts probe(*m_window);
    QSignalSpy written(probe.snapshotWriter(), &SnapshotWriter::written);
    QList<QImage> shown;
    for (int i = 0; i < clicks; ++i) {
        if (newFrameBetween) {
            const QVideoFrame previous = probe.preview()->currentFrame();
            // Waits until the preview has a frame other than the one just noted, so that two
            // clicks in this row do not share a picture.
            QTRY_VERIFY(probe.preview()->currentFrame() != previous);
        }
        // The picture is read right before the click, with no event processing in between, so it
        // is the one the click sees. In one go the first picture is simply reused.
        if (newFrameBetween || shown.isEmpty())
            shown << probe.preview()->currentImage();
        else
            shown << shown.constLast();
        probe.snapshotButton()->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), clicks, 30000);

    const QDir folder(m_home->filePath("Pictures/Lumivia"));
    // One file per click: snapshots taken within the same millisecond must not overwrite each
    // other.
    QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden).size(), clicks);
    for (int i = 0; i < clicks; ++i) {
        const QString path = written.at(i).at(0).toString();
        QImage image;
        QVERIFY2(image.load(path, "PNG"), qPrintable(path));
        // PNG is lossless, so the pictures can be compared pixel for pixel. Comparing by index
        // also requires the files to be reported in the order of the clicks.
        QVERIFY2(image == shown.at(i), qPrintable(QStringLiteral("click %1").arg(i)));
    }
    QCOMPARE(savedText(),
             "截图已保存：" + QDir::toNativeSeparators(written.constLast().at(0).toString()));
}

// The card shortens the folder, never the file name, and fits the message again as it widens.
void TestCaptureWindow::savedFileMessageKeepsTheNameWhole()
{
    QVERIFY(openWindowWithPicture());
    // The card's real width is known once the window has been laid out on screen, and the line
    // breaks depend on that width.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    auto *splitter = m_window->findChild<QSplitter *>("sidePanelSplitter");
    QVERIFY(splitter);
    // A side panel of 330 pixels is too narrow for the whole path, which the check for "…" below
    // confirms.
    splitter->setSizes({splitter->width() - 330, 330});
    WindowParts(*m_window).snapshotButton()->click();
    QTRY_VERIFY(savedText().startsWith(QStringLiteral("截图已保存：")));
    const QString path = savedPath(QStringLiteral("截图已保存："));
    const QString fileName = QFileInfo(path).fileName();

    QLabel *card = WindowParts(*m_window).statusCard();
    // A check that fails in here leaves just the lambda, so the test asks for the failure after
    // calling it. The separator in front of the name makes sure that no letter of the name itself
    // was cut.
    const auto checkShown = [card, &fileName] {
        const QStringList lines = card->text().split('\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first(), QStringLiteral("截图已保存："));
        QVERIFY2(lines.last().endsWith(QDir::separator() + fileName), qPrintable(lines.last()));
        QVERIFY(card->fontMetrics().horizontalAdvance(lines.last())
                <= card->contentsRect().width());
    };
    checkShown();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(card->text().contains("…"));

    // The tooltip keeps the full path while the card shows the short one.
    QCOMPARE(savedText(), "截图已保存：" + QDir::toNativeSeparators(path));

    // Wide enough for the whole message on one line.
    splitter->setSizes({splitter->width() - 640, 640});
    // No new snapshot is taken: widening the panel alone must make the card fit its message again.
    QTRY_COMPARE(card->text(), savedText());
}

// The last snapshot shows on the capture page; a click hands it to the system's viewer.
void TestCaptureWindow::lastSnapshotInView()
{
    QVERIFY(openWindowWithPicture());
    auto *view = m_window->findChild<LastCaptureView *>("lastCapture");
    QVERIFY(view);
    // Before the first snapshot there is nothing to open.
    QVERIFY(!view->isEnabled());
    QList<QUrl> opened;
    bool opens = true;
    // The opener replaces the system's viewer. Its result says whether the file could be opened,
    // and the variable lets the test switch it to failure later.
    view->setOpener([&opened, &opens](const QUrl &url) {
        opened.append(url);
        return opens;
    });
    WindowParts(*m_window).snapshotButton()->click();
    QTRY_VERIFY(savedText().startsWith(QStringLiteral("截图已保存：")));
    const QString path = savedPath(QStringLiteral("截图已保存："));

    // Checked without waiting, so the view has to be up to date by the time the card reports the
    // file.
    QVERIFY(view->isEnabled());
    QCOMPARE(view->toolTip(), QDir::toNativeSeparators(path));
    QCOMPARE(view->text(), QFileInfo(path).fileName());
    const QPixmap picture = view->icon().pixmap(view->iconSize());
    QVERIFY(!picture.isNull());
    // The camera's quadrants: red at the top left.
    QVERIFY(near(picture.toImage().pixel(picture.width() / 4, picture.height() / 4),
                 VirtualCamera::kTopLeftColour));
    view->click();
    QCOMPARE(opened, QList<QUrl> {QUrl::fromLocalFile(path)});

    // From here on the viewer refuses, and the click has to report that with the path.
    opens = false;
    view->click();
    QCOMPARE(savedText(), "无法打开文件：" + QDir::toNativeSeparators(path));
}

void TestCaptureWindow::timedSnapshots_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("burst");
    QTest::addColumn<QString>("cancelWith"); // at 2 s left; empty: not cancelled
    QTest::addColumn<int>("files");
    QTest::newRow("3 s, one snapshot") << 3 << 1 << "" << 1;
    QTest::newRow("3 s, a burst of 3") << 3 << 3 << "" << 3;
    QTest::newRow("10 s, cancelled with the button") << 10 << 1 << "button" << 0;
    QTest::newRow("3 s, cancelled with Esc") << 3 << 5 << "escape" << 0;
}

// The countdown shows over the picture; the snapshots come when it ends, or never if cancelled.
void TestCaptureWindow::timedSnapshots()
{
    QFETCH(int, seconds);
    QFETCH(int, burst);
    QFETCH(QString, cancelWith);
    QFETCH(int, files);
    QVERIFY(openWindowWithPicture());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The test moves this clock by hand, so even the countdown of 10 s costs no real seconds. It
    // has to be installed before the click that starts the countdown.
    FakeTimerSource clock;
    m_window->findChild<SnapshotTimer *>("snapshotTimer")->setClock(clock.createCountdown());
    auto *delay = m_window->findChild<QComboBox *>("snapshotDelayCombo");
    auto *count = m_window->findChild<QComboBox *>("snapshotBurstCombo");
    auto *overlay = m_window->findChild<CountdownOverlay *>("countdownOverlay");
    QVERIFY(delay && count && overlay);
    delay->setCurrentIndex(delay->findData(seconds));
    count->setCurrentIndex(count->findData(burst));
    WindowParts probe(*m_window);
    QSignalSpy written(probe.snapshotWriter(), &SnapshotWriter::written);

    probe.snapshotButton()->click();
    // The overlay appears within the click, with the full number of seconds and not one less.
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->seconds(), seconds);
    QCOMPARE(probe.snapshotButton()->text(), QStringLiteral("取消截图"));
    clock.advance();
    QCOMPARE(overlay->seconds(), seconds - 1);
    if (cancelWith == "button")
        probe.snapshotButton()->click();
    else if (cancelWith == "escape")
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
    // Runs the rest of the countdown and the burst. After a cancellation no timer may be pending,
    // so the loop ends at once.
    while (clock.pending())
        clock.advance();

    QVERIFY(!overlay->isVisible());
    QCOMPARE(probe.snapshotButton()->text(), QStringLiteral("截图"));
    // The first snapshot comes when the countdown ends, and the others follow at the burst
    // interval: 3 s with a burst of 3 takes 3000 ms plus two intervals. A cancelled row stops at
    // the single second advanced above.
    QCOMPARE(clock.elapsedMs(),
             cancelWith.isEmpty() ? seconds * 1000 + (burst - 1) * SnapshotTimer::kBurstIntervalMs
                                  : 1000);
    // The files are written in real time whatever the fake clock says, so this has to wait.
    QTRY_COMPARE(written.size(), files);
    const QDir folder(m_home->filePath("Pictures/Lumivia"));
    QCOMPARE(folder.entryList(QDir::Files).size(), files);
    if (!cancelWith.isEmpty())
        QCOMPARE(statusText(), QStringLiteral("已取消定时截图"));
}

void TestCaptureWindow::recordingStartAndStop()
{
    QVERIFY(openWindowWithPicture());
    WindowParts probe(*m_window);
    QPushButton *button = probe.recordButton();
    button->click();
    // From the click on, even where the backend reports its start late.
    QCOMPARE(button->text(), QStringLiteral("停止录像"));
    QCOMPARE(probe.recordingStatus()->text(), QStringLiteral("● 正在录像 00:00:00"));
    QCOMPARE(statusText(), QStringLiteral("正在录像…"));
    QTRY_COMPARE(probe.recorder()->recorderState(), QMediaRecorder::RecordingState);
    // Started when the recorder reports that it records, so the time it needs to get going is not
    // counted against the file.
    QElapsedTimer recorded;
    recorded.start();
    QCOMPARE(button->text(), QStringLiteral("停止录像"));
    QCOMPARE(button->property("recording"), QVariant(true));
    QCOMPARE(probe.recordingStatus()->styleSheet(),
             QStringLiteral("color: #c93442; font-weight: 600;"));
    QCOMPARE(statusText(), QStringLiteral("正在录像…"));
    QTRY_COMPARE_WITH_TIMEOUT(probe.recordingStatus()->text(),
                              QStringLiteral("● 正在录像 00:00:03"), 10000);

    button->click();
    // Read directly after the click: completing the file takes time that is not part of the
    // recording.
    const double recordedS = recorded.elapsed() / 1000.0;
    QVERIFY(recordingEnded());
    QCOMPARE(button->text(), QStringLiteral("开始录像"));
    QCOMPARE(button->property("recording"), QVariant(false));
    QCOMPARE(probe.recordingStatus()->text(), QStringLiteral("未在录像"));
    QCOMPARE(probe.recordingStatus()->styleSheet(), QString());

    const QString path = savedPath(QStringLiteral("录像已保存："));
    QVERIFY2(!path.isEmpty(), qPrintable(statusText()));
    QCOMPARE(QFileInfo(path).absolutePath(), m_home->filePath("Videos/Lumivia"));
    // No number behind the seconds is accepted, because in a new home the plain name is free.
    QVERIFY(QRegularExpression(R"(^录像_\d{8}_\d{6}\.mp4$)")
                .match(QFileInfo(path).fileName())
                .hasMatch());
    const Discovered file = discover(path);
    QVERIFY(file.readable);
    QVERIFY(file.hasVideo);
    QCOMPARE(file.width, 1920);
    QCOMPARE(file.height, 1080);
    // The layer's own H.265 drops frames on small machines; this platform records H.264.
    QVERIFY2(file.videoCodec.startsWith("H.264"), qPrintable(file.videoCodec));
    // The half second covers the time between the state changes seen here and the first and last
    // frames in the file.
    QVERIFY2(
        qAbs(file.durationS - recordedS) <= 0.5,
        qPrintable(
            QStringLiteral("%1 s in the file, %2 s recorded").arg(file.durationS).arg(recordedS)));
}

// Every way a recording ends leaves a playable file holding what was recorded until then.
void TestCaptureWindow::recordingEnds_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("record button") << "button";
    QTest::newRow("preview stopped") << "preview";
    QTest::newRow("camera unplugged") << "unplug";
    QTest::newRow("window closed") << "close";
}

void TestCaptureWindow::recordingEnds()
{
    QFETCH(QString, ending);
    QVERIFY(openWindowWithPicture());
    WindowParts probe(*m_window);
    QMediaRecorder *recorder = probe.recorder();
    probe.recordButton()->click();
    QTRY_COMPARE(recorder->recorderState(), QMediaRecorder::RecordingState);
    QElapsedTimer recorded;
    recorded.start();
    // Read while the recorder exists. In the row that closes the window it is gone when the file
    // is examined.
    const QString path = recorder->actualLocation().toLocalFile();
    QVERIFY(!path.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(recorder->duration() >= 3000, 10000);

    double recordedS = 0;
    if (ending == "button") {
        probe.recordButton()->click();
        recordedS = recorded.elapsed() / 1000.0;
        QVERIFY(recordingEnded());
    } else if (ending == "preview") {
        // With the preview running this button stops it, and the recording has to be finished
        // along with it.
        probe.startButton()->click();
        recordedS = recorded.elapsed() / 1000.0;
        QVERIFY(recordingEnded());
        QVERIFY(!probe.camera());
    } else if (ending == "unplug") {
        VirtualCamera::unplug(m_camera);
        // Tells init() to plug a new camera for the next test.
        m_camera = -1;
        recordedS = recorded.elapsed() / 1000.0;
        QTRY_COMPARE_WITH_TIMEOUT(recorder->recorderState(), QMediaRecorder::StoppedState, 10000);
    } else {
        // Shown first, so that its visibility can tell whether the close was held back.
        m_window->show();
        m_window->close();
        recordedS = recorded.elapsed() / 1000.0;
        // The window stays until the recording is complete, then closes by itself.
        QVERIFY(m_window->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 10000);
        // Destroys the window before the file is read, so nothing can add to the file afterwards.
        m_window.reset();
    }
    if (ending == "button" || ending == "preview")
        QCOMPARE(savedText(), "录像已保存：" + QDir::toNativeSeparators(path));

    const Discovered file = discover(path);
    QVERIFY2(file.readable, qPrintable(path));
    QVERIFY(file.hasVideo);
    QCOMPARE(file.width, 1920);
    QCOMPARE(file.height, 1080);
    QVERIFY2(
        qAbs(file.durationS - recordedS) <= 0.5,
        qPrintable(
            QStringLiteral("%1 s in the file, %2 s recorded").arg(file.durationS).arg(recordedS)));
}

void TestCaptureWindow::recordingWhilePreviewStopped()
{
    QVERIFY(openWindowWithPicture());
    WindowParts probe(*m_window);
    probe.startButton()->click();
    QVERIFY(!probe.camera());
    QVERIFY(!probe.wantCameraActive());

    // A recording needs a running camera, so the button has to start the preview again by itself.
    // The next two checks see that without waiting; the recorder may follow later.
    probe.recordButton()->click();
    QVERIFY(probe.wantCameraActive());
    QVERIFY(probe.camera()->isActive());
    QTRY_COMPARE(probe.recorder()->recorderState(), QMediaRecorder::RecordingState);
    QTRY_VERIFY_WITH_TIMEOUT(probe.recorder()->duration() >= 1000, 10000);
    probe.recordButton()->click();
    QVERIFY(recordingEnded());
    const Discovered file = discover(savedPath(QStringLiteral("录像已保存：")));
    QVERIFY(file.readable);
    QVERIFY(file.hasVideo);
}

// Neither a file of the same second nor the recording just before is replaced: the name gets a
// number instead, and the message names the file written.
void TestCaptureWindow::recordingNeverReplacesAFile()
{
    QVERIFY(openWindowWithPicture());
    const QDir folder(m_home->filePath("Videos/Lumivia"));
    QVERIFY(folder.mkpath("."));
    // Files of every second the first recording may start in.
    const QDateTime now = QDateTime::currentDateTime();
    // Occupies the names of this second and the four after it. Whichever of them the first
    // recording starts in, its plain name is taken.
    QStringList kept;
    for (int s = 0; s < 5; ++s) {
        kept << folder.filePath(recordingFileName(now.addSecs(s)));
        QFile file(kept.last());
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("kept") == 4);
    }
    WindowParts probe(*m_window);
    QMediaRecorder *recorder = probe.recorder();
    QStringList saved;
    // The first recording is very short, so the second may begin within the same second and then
    // meets the first one's file as well.
    for (const qint64 recordedMs : {300, 2000}) {
        probe.recordButton()->click();
        QTRY_COMPARE(recorder->recorderState(), QMediaRecorder::RecordingState);
        QTRY_VERIFY_WITH_TIMEOUT(recorder->duration() >= recordedMs, 10000);
        // Removes the end of the previous recording, so that the wait below sees the end of this
        // one.
        m_ended->clear();
        probe.recordButton()->click();
        QVERIFY(recordingEnded());
        saved << recorder->actualLocation().toLocalFile();
        // Only the start is compared, because a note about lost frames may follow the path.
        QVERIFY2(savedText().startsWith("录像已保存：" + QDir::toNativeSeparators(saved.last())),
                 qPrintable(savedText()));
    }

    // Taking the number out again must give one of the occupied names: ..._120000_2.mp4 belongs to
    // ..._120000.mp4.
    QVERIFY2(saved.first().endsWith("_2.mp4")
                 && kept.contains(QString(saved.first()).replace("_2.mp4", ".mp4")),
             qPrintable(saved.first()));
    QVERIFY(saved.first() != saved.last());
    for (const QString &path : saved) {
        QVERIFY(QRegularExpression(R"(^录像_\d{8}_\d{6}(_\d+)?\.mp4$)")
                    .match(QFileInfo(path).fileName())
                    .hasMatch());
        QVERIFY2(discover(path).readable, qPrintable(path));
    }
    // The occupied files must still hold their own content, neither emptied nor overwritten.
    for (const QString &path : kept) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("kept"));
    }
}

// Browsers and phones play H.264 in 4:2:0 only; a YUY2 camera's picture is 4:2:2. The encoder's
// own defaults are made for files, not for a camera.
void TestCaptureWindow::recordingFromACamera_data()
{
    QTest::addColumn<bool>("mjpeg");
    QTest::newRow("YUY2 camera") << false;
    // On Qt 6.8 the window decodes the JPEG frames itself, several at a time.
    QTest::newRow("MJPEG camera") << true;
}

void TestCaptureWindow::recordingFromACamera()
{
    QFETCH(bool, mjpeg);
    if (mjpeg) {
        // The other camera goes first, and its removal is awaited, so that the MJPEG camera is the
        // sole one the window can pick.
        VirtualCamera::unplug(m_camera);
        QTRY_VERIFY(QMediaDevices::videoInputs().isEmpty());
        m_camera = VirtualCamera::plug(
            streamingCamera("MJPEG Camera", {VirtualCamera::PixelFormat::MJPEG, 1280, 720}));
        QTRY_COMPARE(QMediaDevices::videoInputs().size(), 1);
    }
    // The next test gets the YUY2 camera again.
    const auto replug = qScopeGuard([this, mjpeg] {
        if (mjpeg) {
            m_window.reset();
            VirtualCamera::unplug(m_camera);
            m_camera = -1;
            if (!QTest::qWaitFor([] { return QMediaDevices::videoInputs().isEmpty(); }))
                qWarning("the MJPEG camera is still listed");
        }
    });
    QVERIFY(openWindowWithPicture());
    WindowParts probe(*m_window);
    QMediaRecorder *recorder = probe.recorder();
    probe.recordButton()->click();
    QTRY_COMPARE(recorder->recorderState(), QMediaRecorder::RecordingState);
    QElapsedTimer recorded;
    recorded.start();
    QTRY_VERIFY_WITH_TIMEOUT(recorder->duration() >= 2000, 10000);
    // Where the window makes the recorder's copies, the preview shows those of JPEG frames
    // instead of decoding each frame a second time.
    PreviewVideoItem *item = PreviewParts(*probe.preview()).videoItem();
    // Expected in one case out of four: the camera sends JPEG and the backend would otherwise
    // encode the camera's own sampling.
    QCOMPARE(item->showsDecodedCopies(), mjpeg && activeBackendQuirks().encodesCameraSampling);
    const QString path = recorder->actualLocation().toLocalFile();
    probe.recordButton()->click();
    const double recordedS = recorded.elapsed() / 1000.0;
    QTRY_COMPARE_WITH_TIMEOUT(recorder->recorderState(), QMediaRecorder::StoppedState, 10000);
    // With the recording over no copies are made any more, so the preview has to return to the
    // camera's frames.
    QVERIFY(!item->showsDecodedCopies());

    const Discovered file = discover(path);
    QVERIFY2(file.readable, qPrintable(path));
    QCOMPARE(file.width, mjpeg ? 1280 : 1920);
    QVERIFY2(
        qAbs(file.durationS - recordedS) <= 0.5,
        qPrintable(
            QStringLiteral("%1 s in the file, %2 s recorded").arg(file.durationS).arg(recordedS)));
    // Half of the nominal 30 fps is enough, so a slow machine may drop frames: a file of 2 s needs
    // at least 30.
    QVERIFY2(mp4VideoFrameCountOfFile(path) >= file.durationS * 30 / 2,
             qPrintable(QString::number(mp4VideoFrameCountOfFile(path))));
    QVERIFY2(file.videoCodec.startsWith("H.264"), qPrintable(file.videoCodec));
    QCOMPARE(file.videoChroma, QStringLiteral("4:2:0"));
    QCOMPARE(file.videoBitDepth, 8);
    // In an H.264 stream the chroma format 1 is 4:2:0. This reads the file directly and so
    // confirms what discover() reported.
    QCOMPARE(mp4H264ChromaFormatOfFile(path), 1);

    // Set up for a live camera: each frame is encoded as it comes (no B-frames, no look-ahead
    // for the macroblock tree). The camera's 30 fps reached the encoder, which needs no second
    // thread for them.
    const QMap<QString, QString> x264 = x264SettingsOfFile(path);
    QCOMPARE(x264.value("bframes"), QStringLiteral("0"));
    QCOMPARE(x264.value("mbtree"), QStringLiteral("0"));
    QCOMPARE(x264.value("threads"), QStringLiteral("1"));
    // At most 60 frames from one key frame to the next, which is two seconds at 30 fps.
    QCOMPARE(x264.value("keyint"), QStringLiteral("60"));
    // The window's quality reaches the encoder, and nothing asks for x264's cost estimates.
    QCOMPARE(x264.value("rc"), QStringLiteral("cqp"));
    QCOMPARE(x264.value("qp").toInt(), h264QuantizerFor(QMediaRecorder::HighQuality));
    QCOMPARE(x264.value("scenecut"), QStringLiteral("0"));
    QCOMPARE(x264.value("weightp"), QStringLiteral("0"));
}

// A program killed while it records leaves a file that holds all but its last moments, turned
// and mirrored as its preview was.
void TestCaptureWindow::recordingOfAKilledProgram()
{
    // The other process plugs a camera of its own; ours would be a second one there.
    VirtualCamera::unplug(m_camera);
    m_camera = -1;
    QProcess recording;
    QString path;
    qint64 durationMs = 0;
    QElapsedTimer recorded;
    // The other process reports in lines: "recording " and the path once it records, then
    // "duration " and the milliseconds so far. The offsets 10 and 9 are the lengths of those words
    // with their space. Output may arrive in pieces, and canReadLine() leaves an incomplete line
    // for the next signal.
    connect(&recording, &QProcess::readyReadStandardOutput, [&] {
        while (recording.canReadLine()) {
            const QString line = QString::fromLocal8Bit(recording.readLine()).trimmed();
            if (line.startsWith("recording ")) {
                path = line.mid(10);
                recorded.start();
            } else if (line.startsWith("duration ")) {
                durationMs = line.mid(9).toLongLong();
            }
        }
    });
    recording.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    recording.start(QStringLiteral(LUMIVIA_RECORDING_UNTIL_KILLED));
    // The second condition ends the wait early if the process gives up by itself; the check after
    // it then fails without waiting the full 30 s.
    QTRY_VERIFY_WITH_TIMEOUT(durationMs >= 3500 || recording.state() == QProcess::NotRunning,
                             30000);
    QCOMPARE(recording.state(), QProcess::Running);
    // Read before the kill, so that the time the process takes to disappear is not expected in the
    // file.
    const double recordedS = recorded.elapsed() / 1000.0;
    // kill() gives the process no chance to complete its file, so whatever is readable afterwards
    // had been written before.
    recording.kill();
    QTRY_COMPARE(recording.state(), QProcess::NotRunning);
    QCOMPARE(recording.exitStatus(), QProcess::CrashExit);

    QVERIFY(!path.isEmpty());
    const qint64 frames = mp4VideoFrameCountOfFile(path);
    // Up to 1.5 s may be missing from the end: killed after 4 s, the file must hold at least (4 -
    // 1.5) * 30 = 75 frames.
    QVERIFY2(frames >= (recordedS - 1.5) * 30,
             qPrintable(QStringLiteral("%1 frames kept of %2 s").arg(frames).arg(recordedS)));
    // The other process records the camera's microphone of this test's sound server: the
    // fragments keep both tracks.
    QVERIFY(mp4SoundFrameCountOfFile(path) > 0);
    // GStreamer's muxer leaves the AAC encoder's delay unmarked; the program marks it in the
    // first index, so that the sound of a killed program plays in time with its picture too.
    if (activeMediaBackend() == MediaBackend::GStreamer)
        QVERIFY(mp4SoundMediaStartOfFile(path) > 0);
    const Discovered file = discover(path);
    QVERIFY(file.readable);
    QVERIFY(file.hasAudio);
    // The turn is stored as a property of the track, and a player applies it when it shows the
    // picture.
    QCOMPARE(mp4VideoRotationOfFile(path), 90);
    // Mirrored, then turned: the pattern's white quadrant ends up top left, red bottom right.
    const QImage shown = firstShownPicture(path);
    QCOMPARE(shown.size(), QSize(1080, 1920));
    QVERIFY(qGray(shown.pixel(270, 480)) > 200);
    const QRgb bottomRight = shown.pixel(810, 1440);
    QVERIFY2(qRed(bottomRight) > 200 && qGreen(bottomRight) < 60 && qBlue(bottomRight) < 60,
             qPrintable(QColor(bottomRight).name()));
}

void TestCaptureWindow::recordingFolderCannotBeCreated()
{
    QVERIFY(openWindowWithPicture());
    QVERIFY(makeFile(m_home->filePath("file")));
    QVERIFY(setUserFolders(m_home->filePath("Pictures"), m_home->filePath("file/Videos")));
    WindowParts probe(*m_window);
    // The refusal comes within the click, so the checks below need no waiting.
    probe.recordButton()->click();

    QCOMPARE(statusText(), QStringLiteral("录像失败：无法创建视频保存目录"));
    QCOMPARE(probe.recorder()->recorderState(), QMediaRecorder::StoppedState);
    QCOMPARE(probe.recordButton()->text(), QStringLiteral("开始录像"));
}

void TestCaptureWindow::recordingWithoutCamera()
{
    VirtualCamera::unplugAll();
    // unplugAll() has taken the shared camera too, so init() must plug another for the next test.
    m_camera = -1;
    QTRY_VERIFY(QMediaDevices::videoInputs().isEmpty());
    m_window = quickWindow();
    WindowParts probe(*m_window);
    QCOMPARE(probe.deviceCombo()->count(), 0);
    QVERIFY(!probe.camera());
    // The button is disabled without a camera; the slot still has to refuse on its own.
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "toggleRecording"));

    QCOMPARE(statusText(), QStringLiteral("录像失败：未选择摄像头"));
    QCOMPARE(probe.recorder()->recorderState(), QMediaRecorder::StoppedState);
    // A recording that was refused leaves no folder behind.
    QVERIFY(!QFileInfo::exists(m_home->filePath("Videos")));
}

void TestCaptureWindow::recordingFileCannotBeCreated_data()
{
    QTest::addColumn<QString>("folder");
    // Root writes through permission bits, but not into /proc or onto a read-only disk.
    QTest::newRow("folder in /proc") << "proc";
    QTest::newRow("read-only disk") << "read-only";
}

// The folder exists but no file can be created in it: refused before the recorder starts.
void TestCaptureWindow::recordingFileCannotBeCreated()
{
    QFETCH(QString, folder);
    if (folder == "read-only") {
        // Only this row depends on the mounted disk; the one in /proc runs without it.
        if (kSmallDisks.readOnly.isEmpty())
            QSKIP(qPrintable(kSmallDisks.unavailable));
        QVERIFY(
            setUserFolders(kSmallDisks.readOnly + "/Pictures", kSmallDisks.readOnly + "/Videos"));
    } else {
        QVERIFY(QDir().mkpath(m_home->filePath("Videos")));
        QVERIFY(QFile::link("/proc/self", m_home->filePath("Videos/Lumivia")));
    }
    openWindowWithPicture();
    WindowParts probe(*m_window);
    // Looking at the state afterwards would miss a recorder that started and stopped again. The
    // spy shows that it did not leave its stopped state even for a moment.
    QSignalSpy states(probe.recorder(), &QMediaRecorder::recorderStateChanged);
    probe.recordButton()->click();

    QCOMPARE(statusText(), QStringLiteral("录像失败：视频保存目录不可写入"));
    QCOMPARE(probe.recorder()->recorderState(), QMediaRecorder::StoppedState);
    QVERIFY(states.isEmpty());
    QCOMPARE(probe.recordButton()->text(), QStringLiteral("开始录像"));
}

void TestCaptureWindow::recordingWithoutRoomToStart()
{
    const QString disk = useSmallDisk();
    if (disk.isEmpty())
        QSKIP(qPrintable(kSmallDisks.unavailable));
    openWindowWithPicture();
    QVERIFY(QDir().mkpath(disk + "/Videos/Lumivia"));
    // Leaves 1 MB less than the reserve. That is done once the window shows its picture, so the
    // click itself has to notice the lack of room.
    QVERIFY(fillDisk(disk, kRecordingReserveBytes - 1024 * 1024) >= 0);
    WindowParts probe(*m_window);
    probe.recordButton()->click();

    QCOMPARE(statusText(), QStringLiteral("录像失败：磁盘空间不足"));
    QCOMPARE(probe.recorder()->recorderState(), QMediaRecorder::StoppedState);
    // Refused before a file is created, so not even an empty one may be found.
    QCOMPARE(QDir(disk + "/Videos/Lumivia")
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// Another program takes the space while we record: the recording stops with room for its index.
void TestCaptureWindow::recordingStopsBeforeTheDiskIsFull()
{
    const QString disk = useSmallDisk();
    if (disk.isEmpty())
        QSKIP(qPrintable(kSmallDisks.unavailable));
    openWindowWithPicture();
    // 8 MB above the reserve are enough to begin and to record the two seconds asked for below.
    QVERIFY(fillDisk(disk, kRecordingReserveBytes + 8 * 1024 * 1024) >= 0);
    WindowParts probe(*m_window);
    QMediaRecorder *recorder = probe.recorder();
    startRecording(2000);
    if (QTest::currentTestFailed())
        return;
    const QString path = recorder->actualLocation().toLocalFile();
    // A second call adds to the same filler and brings the free space 1 MB under the reserve,
    // which is what has to stop the recording.
    QVERIFY(fillDisk(disk, kRecordingReserveBytes - 1024 * 1024) >= 0);

    QVERIFY(recordingEnded());
    QCOMPARE(savedText(), "磁盘空间不足，录像已停止并保存：" + QDir::toNativeSeparators(path));
    const Discovered file = discover(path);
    QVERIFY2(file.readable, qPrintable(path));
    QVERIFY(file.hasVideo);
    // The two seconds recorded before the space was taken must all be in the file.
    QVERIFY2(file.durationS >= 2, qPrintable(QString::number(file.durationS)));
}

// The disk fills at once: the window says at once what became of the file and goes on working.
void TestCaptureWindow::recordingWhenTheDiskFillsAtOnce()
{
    const QString disk = useSmallDisk();
    if (disk.isEmpty())
        QSKIP(qPrintable(kSmallDisks.unavailable));
    openWindowWithPicture();
    WindowParts probe(*m_window);
    startRecording(1000);
    if (QTest::currentTestFailed())
        return;

    // The longest the event loop stood still, from the disk filling up to the recording's end.
    QElapsedTimer sinceTick;
    qint64 longestStallMs = 0;
    QTimer ticker;
    ticker.setInterval(10);
    // While the event loop runs, ticks come about 10 ms apart and restart() returns that distance.
    // If something blocks the loop for 400 ms, the next tick comes late and reports about 400.
    connect(&ticker, &QTimer::timeout,
            [&] { longestStallMs = qMax(longestStallMs, sinceTick.restart()); });
    // Started before the disk is filled, so the filling itself, which also runs in this thread, is
    // part of the first interval.
    sinceTick.start();
    ticker.start();
    // 0 when the filler took the last byte, -1 when the recording got there first. Either way the
    // disk is full.
    QVERIFY(fillDisk(disk, 0) <= 0);
    QVERIFY(recordingEnded(15000));
    ticker.stop();

    // Written in fragments, the file may have had all it needed on the disk already, and the
    // short index of its end fit into the last page: then it is saved, and says so.
    const QString saved = savedPath(QStringLiteral("磁盘空间不足，录像已停止并保存："));
    if (saved.isEmpty())
        QCOMPARE(statusText(), QStringLiteral("录像错误：磁盘已满，录像文件无法写完"));
    else
        QVERIFY2(discover(saved).readable, qPrintable(saved));
    QVERIFY2(longestStallMs < 1000,
             qPrintable(QStringLiteral("stalled for %1 ms").arg(longestStallMs)));
    QCOMPARE(probe.recordButton()->text(), QStringLiteral("开始录像"));
}

// The camera's own microphone by default; every input on offer, and the choice remembered.
void TestCaptureWindow::microphoneChoice()
{
    QVERIFY(openWindowWithPicture());
    WindowParts probe(*m_window);
    QComboBox *combo = probe.microphoneCombo();
    QCOMPARE(combo->currentText(), QStringLiteral("跟随摄像头"));
    QCOMPARE(combo->itemText(1), QStringLiteral("不录制声音"));
    QStringList listed;
    // The entries 0 and 1 are the fixed choices checked above; the inputs follow from index 2.
    for (int i = 2; i < combo->count(); ++i)
        listed << combo->itemText(i);
    const QString cameraMicrophone
        = VirtualMicrophones::cameraMicrophoneDescription("Capture Camera");
    // Looks for the expected names instead of comparing the list, so further inputs do no harm.
    QVERIFY2(listed.contains(cameraMicrophone), qPrintable(listed.join(", ")));
    QVERIFY2(listed.contains(VirtualMicrophones::deskMicrophoneDescription()),
             qPrintable(listed.join(", ")));
    QCOMPARE(probe.microphoneNote()->text(), "录制声音：" + cameraMicrophone);
    QCOMPARE(probe.recording().microphone().description(), cameraMicrophone);

    const int desk = combo->findText(VirtualMicrophones::deskMicrophoneDescription());
    combo->setCurrentIndex(desk);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user, so
    // the test emits it to stand in for one.
    emit combo->activated(desk);
    QCOMPARE(probe.recording().microphone().description(),
             VirtualMicrophones::deskMicrophoneDescription());
    combo->setCurrentIndex(1);
    emit combo->activated(1);
    QCOMPARE(probe.microphoneNote()->text(), QStringLiteral("录像不含声音"));
    // No sound is represented by a null device, not by a muted one.
    QVERIFY(probe.recording().microphone().isNull());

    // The settings outlive the window, so the new one must come up with the last choice.
    m_window.reset();
    QVERIFY(openWindowWithPicture());
    QCOMPARE(WindowParts(*m_window).microphoneCombo()->currentText(), QStringLiteral("不录制声音"));
}

// The meter moves with the sound while the preview runs.
void TestCaptureWindow::microphoneLevel()
{
    QVERIFY(openWindowWithPicture());
    QProgressBar *meter = WindowParts(*m_window).microphoneMeter();
    int loudest = 0;
    // Keeps the highest value seen, because a short click may have faded again before the test
    // looks at the meter.
    connect(meter, &QProgressBar::valueChanged, meter,
            [&loudest](int value) { loudest = qMax(loudest, value); });
    // The comma makes each round of the wait play another click before it looks at the loudest
    // value, as a single one might come before the meter is listening. The inner parentheses keep
    // both parts in one macro argument.
    QTRY_VERIFY_WITH_TIMEOUT((m_microphones.click(0), loudest > 50), 10000);
    // Once the clicks stop, the meter has to fall back to zero and not hold its last value.
    QTRY_COMPARE_WITH_TIMEOUT(meter->value(), 0, 5000);
}

// "Follow the camera" records the camera's microphone into the file; "no sound" records none.
void TestCaptureWindow::recordingSound_data()
{
    QTest::addColumn<int>("choice");
    QTest::newRow("follow the camera") << 0;
    QTest::newRow("no sound") << 1;
}

void TestCaptureWindow::recordingSound()
{
    QFETCH(int, choice);
    QVERIFY(openWindowWithPicture());
    WindowParts probe(*m_window);
    probe.microphoneCombo()->setCurrentIndex(choice);
    // Emitted by hand for the same reason as in microphoneChoice().
    emit probe.microphoneCombo()->activated(choice);
    startRecording(3000);
    if (QTest::currentTestFailed())
        return;
    const QString path = probe.recorder()->actualLocation().toLocalFile();
    probe.recordButton()->click();
    QVERIFY(recordingEnded());
    const Discovered file = discover(path);
    QVERIFY2(file.readable, qPrintable(path));
    QVERIFY(file.hasVideo);
    // The row's index doubles as the expectation: 0 follows the camera and must give a sound
    // track, 1 must give none.
    QCOMPARE(file.hasAudio, choice == 0);
}

VIRTUAL_CAMERA_TEST_MAIN(TestCaptureWindow)
#include "tst_capturewindow.moc"
