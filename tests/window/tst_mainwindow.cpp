// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/videopreviewwidget.h"
#include "support/previewparts.h"
#include "support/testsettings.h"
#include "support/testwidgets.h"
#include "support/windowparts.h"
#include "virtualcamerafixture.h"
#include "window/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <memory>

namespace {

// Finds the language box by its contents: exactly three entries, with the data "system" on the
// first. Another number of entries, or another first entry, makes this return null, and the tests
// use the result without checking it.
QComboBox *languageCombo(QWidget &window)
{
    for (QComboBox *combo : window.findChildren<QComboBox *>()) {
        if (combo->count() == 3 && combo->itemData(0).toString() == "system")
            return combo;
    }
    return nullptr;
}

// Answers the next modal dialog from the event loop, the way a user would, and reports what it
// showed. Empty when none came up.
struct ModalAnswer
{
    // Both strings stay empty until the timer has met a message box, so an empty title means that
    // no box was answered.
    QString title;
    QString text;
};

// Call this before the action that opens the box. A modal box blocks its caller in a nested event
// loop, and the zero timer fires inside that loop, fills in the answer and accepts the box. The
// timer fires once, so each expected box needs its own call.
std::shared_ptr<ModalAnswer> closeNextMessageBox()
{
    // Shared between the caller and the timer's lambda, so the lambda can still write to it if it
    // runs after the caller has let go of its copy.
    auto answer = std::make_shared<ModalAnswer>();
    QTimer::singleShot(0, [answer] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            answer->title = box->windowTitle();
            answer->text = box->text();
            box->accept();
        }
    });
    return answer;
}

// Maps the widget's own origin into its top-level window, so the result can be compared directly
// with window.rect(), whatever the layouts in between.
QRect placeInWindow(const QWidget *widget)
{
    return {widget->mapTo(widget->window(), QPoint()), widget->size()};
}

} // namespace

// Qt Test runs the private slots as tests, and a slot named with _data supplies the rows for the
// slot of the same name. Stored state is checked in two ways: through QSettings() where the value
// matters, and through the raw file where its spelling matters.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function and around each data row, so
    // every row starts with a newly made TestSettings.
    void init() { m_settings = std::make_unique<TestSettings>(); }
    void cleanup() { m_settings.reset(); }

    void firstStartWithEmptySettings();
    void restoresTheStoredViewState_data();
    void restoresTheStoredViewState();
    void orientationControlsWriteTheirKeyAtOnce();
    void fullScreenAndCollapse();
    void fullScreenIsThePictureEdgeToEdge();
    void doubleClickOnThePictureTogglesFullScreen();
    void sidePanelWidthIsRemembered();
    void shortcutsWorkAlsoInFullScreen_data();
    void shortcutsWorkAlsoInFullScreen();
    void shortcutsAreInTheToolTips();
    void spaceOnAFocusedBoxTogglesTheBox();
    void escapeInANormalWindowChangesNothing();
    void f11TogglesFullScreen();
    void quitKeyClosesTheWindow();
    void languageSelector();
    void languageSelectorFitsItsLongestEntry_data();
    void languageSelectorFitsItsLongestEntry();
    void longNamesDoNotWidenTheSidePanel();
    void englishTitlesShowTheirAmpersand();

private:
    // Valid only between init() and cleanup(), because it reads m_settings. The folder name is
    // repeated in writeRawSettings(), so the two have to change together.
    QString settingsFile() const { return m_settings->path() + "/Brelnor/Lumivia.conf"; }
    bool writeRawSettings(const QByteArray &ini) const;
    QString rawSetting(const QString &group, const QString &key) const;

    std::unique_ptr<TestSettings> m_settings;
};

// Writes the bytes directly because QSettings would store values in its own spelling, and the
// restore test needs odd ones such as "05". A failed open or a short write returns false. The file
// is closed when the QFile goes out of scope, before the caller builds a window.
bool TestMainWindow::writeRawSettings(const QByteArray &ini) const
{
    QDir().mkpath(m_settings->path() + "/Brelnor");
    QFile file(settingsFile());
    return file.open(QIODevice::WriteOnly) && file.write(ini) == ini.size();
}

// The value as it stands in the file, so a value written back in another spelling shows.
QString TestMainWindow::rawSetting(const QString &group, const QString &key) const
{
    QFile file(settingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no file>");
    // Holds the name of the section being read, so a key of the same name in another section is
    // not taken.
    QString current;
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    for (const QString &line : lines) {
        // "[ui]" has four characters, so mid(1, 2) gives "ui". For a key line such as
        // "lastControlTab=05" the key has 14 characters and mid(15) gives "05", with nothing
        // parsed or trimmed.
        if (line.startsWith('['))
            current = line.mid(1, line.size() - 2);
        else if (current == group && line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    // Differs from the marker for an unreadable file, so a failed comparison tells which of the
    // two happened.
    return QStringLiteral("<absent>");
}

// Checks the defaults on a window that is never shown. The expected texts are Chinese; tests that
// want English ones install the English catalogue while the window is built.
void TestMainWindow::firstStartWithEmptySettings()
{
    MainWindow window;
    WindowParts probe(window);

    QVERIFY(QRegularExpression("^Lumivia v0\\.9\\.4 \\([0-9a-f]{7}\\)$")
                .match(window.windowTitle())
                .hasMatch());
    // Leaves for example "0.9.4 (abcdef0)". The part up to and including the bracket has seven
    // characters, so mid(7, 7) below picks the seven hash digits, and the status bar must show the
    // same hash as the title.
    const QString version = window.windowTitle().mid(QStringLiteral("Lumivia v").size());
    const QList<QLabel *> statusLabels = window.statusBar()->findChildren<QLabel *>();
    QCOMPARE(statusLabels.size(), 1);
    QCOMPARE(statusLabels.first()->text(),
             QStringLiteral("版本 v0.9.4 · %1").arg(version.mid(7, 7)));

    auto *controlTabs = window.findChild<QTabWidget *>("controlTabs");
    QVERIFY(controlTabs);
    QCOMPARE(controlTabs->tabText(controlTabs->currentIndex()), QStringLiteral("参数设置"));
    QVERIFY(!probe.mirrorCheck()->isChecked());
    QVERIFY(!probe.flipCheck()->isChecked());
    QCOMPARE(probe.rotationCombo()->currentText(), QStringLiteral("不旋转"));
    QCOMPARE(languageCombo(window)->currentText(), QStringLiteral("跟随系统"));
    QVERIFY(!probe.presetBar()->isEnabled());
    QCOMPARE(probe.exposureValueLabel()->text(), QStringLiteral("--"));
    QCOMPARE(probe.zoomValueLabel()->text(), QStringLiteral("--"));
    QCOMPARE(probe.recordingStatus()->text(), QStringLiteral("未在录像"));
    QCOMPARE(probe.recordButton()->text(), QStringLiteral("开始录像"));
    // isVisibleTo() asks whether the panel would show if the window did. isVisible() would be
    // false here, as the window is never shown.
    QVERIFY(window.findChild<QFrame *>("sidePanel")->isVisibleTo(&window));
    QVERIFY(!window.isFullScreen());

    // Nothing is written at start or at shut-down.
    QVERIFY(!QFile::exists(settingsFile()));
}

// Each row stores a single key and lists what the controls and the preview must then show. The
// last column holds the section, the key and the raw text expected once the window is gone.
void TestMainWindow::restoresTheStoredViewState_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<QString>("rotationText");
    QTest::addColumn<int>("previewRotation");
    // Each stored value is spelt unusually, so a value the restore writes back shows its new form.
    QTest::addColumn<QStringList>("afterwards");

    // "01" reads as 1, a page other than the first, so the tab changes and the value comes back as
    // "1".
    QTest::newRow("last tab 1 opens the capture page and is written back")
        << QByteArray("[ui]\nlastControlTab=01\n") << 1 << false << false << "不旋转" << 0
        << QStringList {"ui", "lastControlTab", "1"};
    // No page has index 5, so the first page stays and the text keeps its leading zero, which
    // proves that nothing was written.
    QTest::newRow("last tab 5 is ignored")
        << QByteArray("[ui]\nlastControlTab=05\n") << 0 << false << false << "不旋转" << 0
        << QStringList {"ui", "lastControlTab", "05"};
    QTest::newRow("last tab -1 is ignored")
        << QByteArray("[ui]\nlastControlTab=-01\n") << 0 << false << false << "不旋转" << 0
        << QStringList {"ui", "lastControlTab", "-01"};
    // Text that is no number converts to 0, which is the first page; the stored "x" must survive.
    QTest::newRow("last tab x reads as the first page")
        << QByteArray("[ui]\nlastControlTab=x\n") << 0 << false << false << "不旋转" << 0
        << QStringList {"ui", "lastControlTab", "x"};
    // Ticking the box during the restore writes the key again, which turns "1" into "true".
    QTest::newRow("mirrored from the first frame")
        << QByteArray("[preview]\nmirrored=1\n") << 0 << true << false << "不旋转" << 0
        << QStringList {"preview", "mirrored", "true"};
    // The box already starts unticked, so restoring 0 changes nothing and the "0" stays as it was.
    QTest::newRow("unmirrored is not written")
        << QByteArray("[preview]\nmirrored=0\n") << 0 << false << false << "不旋转" << 0
        << QStringList {"preview", "mirrored", "0"};
    QTest::newRow("flipped") << QByteArray("[preview]\nflippedVertically=1\n") << 0 << false << true
                             << "不旋转" << 0
                             << QStringList {"preview", "flippedVertically", "true"};
    QTest::newRow("rotation 180") << QByteArray("[preview]\nrotation=0180\n") << 0 << false << false
                                  << "旋转 180°" << 180
                                  << QStringList {"preview", "rotation", "180"};
    // An angle the box does not offer leaves both the box and the preview at no rotation, and the
    // stored text is not replaced by 0.
    QTest::newRow("rotation 45 shows no rotation and keeps 45")
        << QByteArray("[preview]\nrotation=045\n") << 0 << false << false << "不旋转" << 0
        << QStringList {"preview", "rotation", "045"};
    QTest::newRow("rotation abc reads as no rotation")
        << QByteArray("[preview]\nrotation=abc\n") << 0 << false << false << "不旋转" << 0
        << QStringList {"preview", "rotation", "abc"};
}

// Runs once per row. The controls and the preview are compared separately, since a ticked box
// alone would not show that the picture itself was turned or mirrored.
void TestMainWindow::restoresTheStoredViewState()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, tab);
    QFETCH(bool, mirrored);
    QFETCH(bool, flipped);
    QFETCH(QString, rotationText);
    QFETCH(int, previewRotation);
    QFETCH(QStringList, afterwards);

    // Has to come before the window is built, because the stored state is already expected in
    // place right after construction.
    QVERIFY(writeRawSettings(ini));
    {
        MainWindow window;
        WindowParts probe(window);
        QCOMPARE(window.findChild<QTabWidget *>("controlTabs")->currentIndex(), tab);
        QCOMPARE(probe.mirrorCheck()->isChecked(), mirrored);
        QCOMPARE(probe.flipCheck()->isChecked(), flipped);
        QCOMPARE(probe.rotationCombo()->currentText(), rotationText);
        PreviewParts preview(*probe.preview());
        QCOMPARE(preview.mirrored(), mirrored);
        QCOMPARE(preview.flippedVertically(), flipped);
        QCOMPARE(preview.rotation(), previewRotation);
    }
    // Read only after the inner block has destroyed the window, so anything written during its
    // life or its shut-down is in the file by now.
    QCOMPARE(rawSetting(afterwards[0], afterwards[1]), afterwards[2]);
}

void TestMainWindow::orientationControlsWriteTheirKeyAtOnce()
{
    MainWindow window;
    WindowParts probe(window);

    probe.mirrorCheck()->setChecked(true);
    // Comparing the whole key list also shows that building the window stored nothing and that one
    // change writes one key only. A separate QSettings object sees the value at once because
    // objects for the same file share their data within a process.
    QCOMPARE(QSettings().allKeys(), QStringList {"preview/mirrored"});
    QCOMPARE(QSettings().value("preview/mirrored").toBool(), true);

    probe.flipCheck()->setChecked(true);
    QCOMPARE(QSettings().value("preview/flippedVertically").toBool(), true);
    // Index 3 stands for 270 degrees, and that angle, not the index, is what gets stored.
    probe.rotationCombo()->setCurrentIndex(3);
    QCOMPARE(QSettings().value("preview/rotation").toInt(), 270);
    QCOMPARE(PreviewParts(*probe.preview()).rotation(), 270);

    window.findChild<QTabWidget *>("controlTabs")->setCurrentIndex(1);
    QCOMPARE(QSettings().value("ui/lastControlTab").toInt(), 1);
}

// Goes through full screen twice, once with the side panel open and once with it collapsed,
// because leaving full screen must restore the earlier state and not simply show everything.
void TestMainWindow::fullScreenAndCollapse()
{
    MainWindow window;
    window.show();
    // Key events reach the window's shortcuts only while it is active, so waiting until it is
    // merely exposed would not be enough here.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *header = window.findChild<QFrame *>("headerBar");
    auto *sidePanel = window.findChild<QFrame *>("sidePanel");
    // Both buttons are found by their current text, so the pointers are fetched before any click:
    // the collapse button changes its text when used.
    QPushButton *fullscreen = buttonWithText(window, "全屏预览");
    QPushButton *collapse = buttonWithText(window, "收起面板");
    QVERIFY(header && sidePanel && fullscreen && collapse);

    // Full screen hides everything but the preview column; Escape brings all four back.
    fullscreen->click();
    QVERIFY(window.isFullScreen());
    QVERIFY(header->isHidden());
    QVERIFY(window.statusBar()->isHidden());
    QVERIFY(sidePanel->isHidden());
    QVERIFY(collapse->isHidden());
    QVERIFY(fullscreen->isHidden());
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isFullScreen());
    QVERIFY(!header->isHidden());
    QVERIFY(!window.statusBar()->isHidden());
    QVERIFY(!sidePanel->isHidden());
    QVERIFY(!collapse->isHidden());
    QVERIFY(!fullscreen->isHidden());
    QCOMPARE(fullscreen->text(), QStringLiteral("全屏预览"));

    // A collapsed panel stays collapsed through full screen.
    collapse->click();
    QVERIFY(sidePanel->isHidden());
    QCOMPARE(collapse->text(), QStringLiteral("展开面板"));
    // The collapse button is hidden in full screen as well, so its text is checked only after
    // leaving, when it must still offer to expand.
    fullscreen->click();
    QVERIFY(window.isFullScreen());
    QTest::keyClick(&window, Qt::Key_F11);
    QVERIFY(!window.isFullScreen());
    QVERIFY(sidePanel->isHidden());
    QCOMPARE(collapse->text(), QStringLiteral("展开面板"));
    QVERIFY(!fullscreen->isHidden());

    collapse->click();
    QVERIFY(!sidePanel->isHidden());
    QCOMPARE(collapse->text(), QStringLiteral("收起面板"));
}

void TestMainWindow::fullScreenIsThePictureEdgeToEdge()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    VideoPreviewWidget *preview = WindowParts(window).preview();
    const QRect normal = placeInWindow(preview);
    // The preview must start away from the window's edge, or the later match with the full window
    // would prove nothing.
    QVERIFY(normal.left() > 0 && normal.top() > 0);
    auto *sidePanel = window.findChild<QFrame *>("sidePanel");
    const int panelWidth = sidePanel->width();

    QTest::keyClick(&window, Qt::Key_F11);
    QVERIFY(window.isFullScreen());
    // Retries, because the platform may deliver the new window size some time after the state has
    // changed.
    QTRY_COMPARE(placeInWindow(preview), window.rect());
    // No frame, margin or rounded corner: black up to the window's corners.
    const QImage shown = window.grab().toImage();
    // Only the top left and bottom right pixels are sampled. The far corner comes from the size of
    // the grabbed image, not of the window, so it also fits on a scaled display.
    for (const QPoint &corner : {QPoint(0, 0), QPoint(shown.width() - 1, shown.height() - 1)})
        QCOMPARE(shown.pixelColor(corner), QColor(Qt::black));

    // The platform may hand back another window size; margins and panel width come back.
    QTest::keyClick(&window, Qt::Key_Escape);
    // Compares the corner and the panel width but not the preview's size, which depends on the
    // window size the platform gives back.
    QTRY_COMPARE(placeInWindow(preview).topLeft(), normal.topLeft());
    QTRY_COMPARE(sidePanel->width(), panelWidth);
    QVERIFY(window.grab().toImage().pixelColor(normal.topLeft() + QPoint(1, 1))
            != QColor(Qt::black));
}

void TestMainWindow::doubleClickOnThePictureTogglesFullScreen()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A scroll area receives its mouse events on the viewport, so the double click is sent there
    // and not to the view.
    QWidget *picture = PreviewParts(*WindowParts(window).preview()).view()->viewport();

    QTest::mouseDClick(picture, Qt::LeftButton);
    QVERIFY(window.isFullScreen());
    QVERIFY(window.findChild<QFrame *>("sidePanel")->isHidden());
    // The right button must leave the state alone. It is tried in full screen, where a wrong
    // toggle would show at once.
    QTest::mouseDClick(picture, Qt::RightButton);
    QVERIFY(window.isFullScreen());
    QTest::mouseDClick(picture, Qt::LeftButton);
    QVERIFY(!window.isFullScreen());
    QVERIFY(!window.findChild<QFrame *>("sidePanel")->isHidden());
}

// Follows the width through a whole cycle: stored 470, dragged to 530, then read by a second
// window after the first is gone.
void TestMainWindow::sidePanelWidthIsRemembered()
{
    QSettings().setValue("ui/sidePanelWidth", 470);
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *sidePanel = window.findChild<QFrame *>("sidePanel");
        QCOMPARE(sidePanel->width(), 470);

        // Dragging the handle 60 pixels to the left widens the panel by as much.
        auto *splitter = window.findChild<QSplitter *>("sidePanelSplitter");
        QVERIFY(splitter);
        // Handle 0 of a QSplitter is always hidden; handle 1 is the one between the first and the
        // second widget.
        QSplitterHandle *handle = splitter->handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip - QPoint(60, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(60, 0));
        // 470 + 60 = 530. The new width must be stored as soon as the drag is over, without
        // waiting for the window to close.
        QCOMPARE(sidePanel->width(), 530);
        QCOMPARE(QSettings().value("ui/sidePanelWidth").toInt(), 530);
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.findChild<QFrame *>("sidePanel")->width(), 530);
}

// Four actions, each in a normal window and in full screen, make eight rows. The action is passed
// as a name because the buttons do not exist until the test has built its window.
void TestMainWindow::shortcutsWorkAlsoInFullScreen_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("fullScreen");

    for (const bool fullScreen : {false, true}) {
        const char *where = fullScreen ? ", full screen" : "";
        QTest::addRow("Space takes a snapshot%s", where)
            << "snapshot" << int(Qt::Key_Space) << Qt::KeyboardModifiers() << fullScreen;
        QTest::addRow("Ctrl+R records%s", where)
            << "record" << int(Qt::Key_R) << Qt::KeyboardModifiers(Qt::ControlModifier)
            << fullScreen;
        QTest::addRow("Ctrl+P starts or stops the preview%s", where)
            << "preview" << int(Qt::Key_P) << Qt::KeyboardModifiers(Qt::ControlModifier)
            << fullScreen;
        QTest::addRow("Ctrl+M mirrors%s", where)
            << "mirror" << int(Qt::Key_M) << Qt::KeyboardModifiers(Qt::ControlModifier)
            << fullScreen;
    }
}

void TestMainWindow::shortcutsWorkAlsoInFullScreen()
{
    QFETCH(QString, action);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, fullScreen);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    WindowParts probe(window);
    // Ties each action name to the button its shortcut must click. An unknown name gives a null
    // pointer, which the check below catches.
    const QHash<QString, QAbstractButton *> buttons {{"snapshot", probe.snapshotButton()},
                                                     {"record", probe.recordButton()},
                                                     {"preview", probe.startButton()},
                                                     {"mirror", probe.mirrorCheck()}};
    QAbstractButton *button = buttons.value(action);
    QVERIFY(button);
    if (fullScreen) {
        QTest::keyClick(&window, Qt::Key_F11);
        QVERIFY(window.isFullScreen());
    }
    // Sends the key where a real key press would go, to the focused widget, and to the window if
    // nothing has the focus. It is chosen after the switch to full screen, since hiding widgets
    // can move the focus.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    // Counts clicks instead of looking for a picture or a recording, so the test covers the way
    // from key to button only.
    QSignalSpy clicks(button, &QAbstractButton::clicked);

    // An unavailable action stays unavailable from the keyboard.
    button->setEnabled(false);
    QTest::keyClick(target, Qt::Key(key), modifiers);
    QCOMPARE(clicks.size(), 0);

    // Enabled by hand, so the result does not depend on whether the window itself would offer the
    // action now.
    button->setEnabled(true);
    QTest::keyClick(target, Qt::Key(key), modifiers);
    QCOMPARE(clicks.size(), 1);
    // The shortcut must not enter or leave full screen as a side effect.
    QCOMPARE(window.isFullScreen(), fullScreen);
}

// Space is also the snapshot shortcut, so a focused check box has to get the key first and the
// snapshot button must not fire.
void TestMainWindow::spaceOnAFocusedBoxTogglesTheBox()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    WindowParts probe(window);
    // With the button disabled a stray shortcut would go unnoticed, as it would not click anyway.
    probe.snapshotButton()->setEnabled(true);
    QSignalSpy snapshots(probe.snapshotButton(), &QAbstractButton::clicked);
    // A widget on a hidden tab page cannot take the focus, so the page with the box is opened
    // first.
    window.findChild<QTabWidget *>("controlTabs")->setCurrentIndex(1);
    probe.mirrorCheck()->setFocus();
    QTRY_VERIFY(probe.mirrorCheck()->hasFocus());

    QTest::keyClick(probe.mirrorCheck(), Qt::Key_Space);
    QVERIFY(probe.mirrorCheck()->isChecked());
    QCOMPARE(snapshots.size(), 0);
}

void TestMainWindow::shortcutsAreInTheToolTips()
{
    QTranslator english;
    QVERIFY(english.load(":/i18n/lumivia_en.qm"));
    QCoreApplication::installTranslator(&english);
    MainWindow window;
    // The window has taken its texts in its constructor and must keep them when the catalogue
    // goes. Removing it at once also keeps English texts out of the tests that follow, even if a
    // check below fails and returns early.
    QCoreApplication::removeTranslator(&english);
    WindowParts probe(window);

    QCOMPARE(probe.snapshotButton()->toolTip(), QStringLiteral("Save the current picture (Space)"));
    QCOMPARE(probe.recordButton()->toolTip(), QStringLiteral("Start or stop recording (Ctrl+R)"));
    QCOMPARE(probe.startButton()->toolTip(), QStringLiteral("Start or stop the preview (Ctrl+P)"));
    QCOMPARE(probe.mirrorCheck()->toolTip(), QStringLiteral("Mirror the picture (Ctrl+M)"));
    QCOMPARE(buttonWithText(window, "Full screen")->toolTip(),
             QStringLiteral("Show only the picture (F11, Esc leaves)"));
}

void TestMainWindow::escapeInANormalWindowChangesNothing()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isFullScreen());
    QVERIFY(window.findChild<QFrame *>("headerBar")->isVisible());
    QVERIFY(window.findChild<QFrame *>("sidePanel")->isVisible());
    // The lookup by text is itself the check: the button must still be there with its normal
    // wording.
    QVERIFY(buttonWithText(window, "全屏预览"));
}

void TestMainWindow::f11TogglesFullScreen()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *sidePanel = window.findChild<QFrame *>("sidePanel");
    QPushButton *fullscreen = buttonWithText(window, "全屏预览");

    QTest::keyClick(&window, Qt::Key_F11);
    QVERIFY(window.isFullScreen());
    QVERIFY(sidePanel->isHidden());
    QVERIFY(fullscreen->isHidden());
    QTest::keyClick(&window, Qt::Key_F11);
    QVERIFY(!window.isFullScreen());
    QVERIFY(!sidePanel->isHidden());
    QVERIFY(!fullscreen->isHidden());

    // Escape still leaves a full screen that F11 entered.
    QTest::keyClick(&window, Qt::Key_F11);
    // Escape follows F11 directly, which shows that leaving does not depend on how full screen was
    // entered.
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isFullScreen());
}

void TestMainWindow::quitKeyClosesTheWindow()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    // The window lives on the stack, so closing only hides it and it can still be asked here.
    QVERIFY(!window.isVisible());
}

void TestMainWindow::languageSelector()
{
    // A language that the box does not offer must fall back to the first entry, the system
    // language.
    QSettings().setValue("ui/language", "fr_FR");
    MainWindow window;
    window.show();
    QComboBox *combo = languageCombo(window);
    QCOMPARE(combo->currentIndex(), 0);

    // Another item is stored and the restart notice comes up.
    std::shared_ptr<ModalAnswer> notice = closeNextMessageBox();
    // The title is compared right after this call, so the box has to open and be answered while
    // setCurrentIndex() is still running.
    combo->setCurrentIndex(2);
    QCOMPARE(notice->title, QStringLiteral("语言设置"));
    QCOMPARE(notice->text, QStringLiteral("界面语言将在重新启动软件后生效。"));
    QCOMPARE(QSettings().value("ui/language").toString(), QStringLiteral("en_US"));

    // Picking the stored item writes nothing and shows nothing.
    QSettings().setValue("ui/language", "zh_CN");
    notice = closeNextMessageBox();
    combo->setCurrentIndex(1);
    QVERIFY(notice->title.isEmpty());
    QCOMPARE(QSettings().value("ui/language").toString(), QStringLiteral("zh_CN"));
    // With no box shown, the timer from closeNextMessageBox() may still be waiting. This runs it
    // here, so that it cannot answer a box in a later test.
    QTest::qWait(0);
    QVERIFY(!QApplication::activeModalWidget());
}

// The entries are translated, so the longest one can differ between the languages and each needs
// its own run.
void TestMainWindow::languageSelectorFitsItsLongestEntry_data()
{
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese") << false;
    QTest::newRow("English") << true;
}

void TestMainWindow::languageSelectorFitsItsLongestEntry()
{
    QFETCH(bool, english);

    // With the program's own style sheet, whose padding the clipping came from.
    const ProgramStyleSheet styleSheet;
    QTranslator catalogue;
    if (english) {
        QVERIFY(catalogue.load(":/i18n/lumivia_en.qm"));
        QCoreApplication::installTranslator(&catalogue);
    }
    MainWindow window;
    QCoreApplication::removeTranslator(&catalogue);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QComboBox *combo = languageCombo(window);

    // Asks the style for the area left to the text once the arrow and the padding are taken off.
    // The combo's full width would count space that the text cannot use.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, combo);
    // Measures every entry, not just the selected one, and names the one that does not fit.
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        QVERIFY2(combo->fontMetrics().horizontalAdvance(text) <= field.width(), qPrintable(text));
    }
}

void TestMainWindow::longNamesDoNotWidenTheSidePanel()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    WindowParts probe(window);
    // 200 wide letters are far wider than the panel, so a combo that sized itself to its contents
    // would push the panel out.
    probe.deviceCombo()->addItem(QString(200, QChar('W')));
    probe.formatCombo()->addItem(QString(200, QChar('9')));
    probe.deviceCombo()->setCurrentIndex(probe.deviceCombo()->count() - 1);
    // Lets pending layout requests run; without this the width could still be the one from before
    // the entries were added.
    QCoreApplication::processEvents();
    const int width = window.findChild<QFrame *>("sidePanel")->width();
    // Accepts a range, since the exact width may vary with font and style, and prints the actual
    // width when it falls outside.
    QVERIFY2(width >= 320 && width <= 390, qPrintable(QString::number(width)));
}

void TestMainWindow::englishTitlesShowTheirAmpersand()
{
    QTranslator english;
    QVERIFY(english.load(":/i18n/lumivia_en.qm"));
    QCoreApplication::installTranslator(&english);
    MainWindow window;
    QCoreApplication::removeTranslator(&english);

    // "&&" is how a tab or group title shows a literal "&" rather than a mnemonic.
    auto *controlTabs = window.findChild<QTabWidget *>("controlTabs");
    // tabText() returns the stored text with both ampersands; they become one only when the tab is
    // drawn.
    QCOMPARE(controlTabs->tabText(1), QStringLiteral("Capture && Image"));
    auto *parameterTabs = window.findChild<QTabWidget *>("parameterTabs");
    QCOMPARE(parameterTabs->tabText(0), QStringLiteral("Exposure && color"));
    QCOMPARE(parameterTabs->tabText(1), QStringLiteral("Focus && zoom"));
    // Collects the titles of all groups, on hidden pages too, so the check does not depend on
    // their order or on the open tab.
    QStringList groupTitles;
    for (QGroupBox *group : window.findChildren<QGroupBox *>())
        groupTitles.append(group->title());
    QVERIFY(groupTitles.contains("Photo && video"));
    QVERIFY(groupTitles.contains("Color && exposure"));
    // The first 16 characters end with the opening bracket, which leaves out the hash that changes
    // with each build.
    QCOMPARE(window.windowTitle().left(16), QStringLiteral("Lumivia v0.9.4 ("));
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included after
// it, as the last line does.
VIRTUAL_CAMERA_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
