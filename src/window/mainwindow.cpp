// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "app/appidentity.h"
#include "app/settingskeys.h"
#include "backend/backendquirks.h"
#include "backend/previewsink.h"
#include "capture/microphonelevel.h"
#include "capture/recording.h"
#include "capture/snapshotwriter.h"
#include "controls/nativecameracontrols.h"
#include "preview/videopreviewwidget.h"
#include "theme/stylesheet.h"
#include "window/layouthelpers.h"

#include <QCamera>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QVideoSink>

#include <utility>

namespace {

// Builds the main window and ties the camera connection, the recording, the microphone level and
// the preview to its widgets. The constructor's order matters: the widgets come first, because the
// recording and the connection both need the preview's video sink, and the permission request
// comes last. From then on the connection's signals drive the start button, the level meter and
// the picture, while messages reach the user through showConnection() and showStatus(). Most
// shortcuts click a button, so mouse and keyboard take the same path.
const QMargins kRootMargins(18, 14, 18, 16);
// Not installed as a QShortcut like the others; keyPressEvent() compares against it.
const QKeySequence kSnapshotShortcut(Qt::Key_Space);
const QKeySequence kRecordShortcut(Qt::CTRL | Qt::Key_R);
const QKeySequence kPreviewShortcut(Qt::CTRL | Qt::Key_P);
const QKeySequence kMirrorShortcut(Qt::CTRL | Qt::Key_M);
const QKeySequence kFullScreenShortcut(Qt::Key_F11);

} // namespace

// Delegates with no requested camera and default timings; the temporary CameraTimings lives until
// the other constructor has finished.
MainWindow::MainWindow(QWidget *parent)
    : MainWindow(createNativeCameraControls(), QString(), CameraTimings(), parent)
{ }

// timings.timers must not be null, as it is dereferenced already in the initialiser list. An empty
// requestedCamera is what the default constructor passes.
MainWindow::MainWindow(std::unique_ptr<NativeCameraControls> nativeControls,
                       const QString &requestedCamera, const CameraTimings &timings,
                       QWidget *parent)
    : QMainWindow(parent)
    , m_cameraList(activeBackendQuirks().repeatsStartupCameras, timings.deviceSettleMs,
                   *timings.timers)
    , m_nativeControls(std::move(nativeControls))
    , m_microphoneLevel(std::make_unique<MicrophoneLevel>())
    , m_snapshotWriter(std::make_unique<SnapshotWriter>())
    , m_requestedCamera(requestedCamera)
{
    preparePreviewPipelines();
    buildUi();
    // Needs m_preview, so it cannot move above buildUi().
    m_recording
        = std::make_unique<Recording>(m_captureSession, *m_preview->videoSink(), *timings.timers);
    connectRecording();

    // Updates the list on each lookup, so the connection gets the device as it is listed at that
    // moment, not as it was at the last change.
    const auto listedDevice = [this](const QByteArray &id) {
        m_cameraList.update();
        return m_cameraList.device(id);
    };
    m_connection = std::make_unique<CameraConnection>(&m_captureSession, m_preview->videoSink(),
                                                      listedDevice, timings);
    updateMicrophone();
    connect(m_connection.get(), &CameraConnection::stateChanged, this,
            &MainWindow::updateCameraState);
    connect(m_connection.get(), &CameraConnection::activeChanged, this, [this](bool active) {
        // The text follows what the connection reports and not the click, so it is also right when
        // the preview starts or stops without the button.
        m_startButton->setText(active ? tr("停止预览") : tr("启动预览"));
        // Every start makes a new QCamera, also the user's start of a camera chosen while stopped.
        if (active)
            refreshCameraAdjustments();
        m_microphoneLevel->setRunning(active);
    });
    connect(m_connection.get(), &CameraConnection::cameraStarted, this,
            &MainWindow::handleCameraStarted);
    connect(m_connection.get(), &CameraConnection::frameRateMeasured, this,
            &MainWindow::showFrameRate);
    // With m_preview as the context object, Qt drops this connection when the widget is destroyed,
    // and the lambda cannot run on a dead preview.
    connect(m_connection.get(), &CameraConnection::cameraReleased, m_preview, [this] {
        m_preview->clear();
        // Frames the camera posted before it closed are still queued; cleared again after them.
        QMetaObject::invokeMethod(m_preview, &VideoPreviewWidget::clear, Qt::QueuedConnection);
    });

    m_connection->followDevices(m_cameraList);
    connect(m_connection.get(), &CameraConnection::devicesSettled, this,
            &MainWindow::refreshDevices);

    m_lastDeviceId = readSetting(Settings::LastDeviceId);

    // The last step, so that an answer arriving at once finds the widgets, the connection and the
    // last device id in place.
    requestCameraPermission();
}

MainWindow::~MainWindow()
{
    // Only a window destroyed without being closed gets here still recording; the recording
    // stops while the widgets that show it are still there.
    m_recording.reset();
}

// An empty text means "leave as it is": a status can change the badge, the status card or both.
void MainWindow::showConnection(const ConnectionStatus &status)
{
    if (!status.badgeText.isEmpty()) {
        m_connectionBadge->setText(status.badgeText);
        // The property has to be set before repolish(). The style sheet colours "ready" green and
        // "error" red; other values get the plain grey badge.
        m_connectionBadge->setProperty("state", status.badgeState);
        repolish(m_connectionBadge);
        emit connectionShown(status.badgeText, status.badgeState);
    }
    if (!status.statusText.isEmpty())
        showStatus(status.statusText);
}

void MainWindow::showStatus(const QString &text)
{
    m_statusCard->setText(text);
    emit statusShown(text);
}

void MainWindow::buildUi()
{
    const QString version = QString::fromLatin1(kAppVersion);
    // Seven characters at most; a shorter id is shown whole.
    const QString shortBuildId = QString::fromLatin1(kBuildId).left(7);
    setWindowTitle(tr("Lumivia v%1 (%2)").arg(version, shortBuildId));
    resize(1180, 720);

    auto *versionLabel = plainLabel(tr("版本 v%1 · %2").arg(version, shortBuildId), this);
    statusBar()->addPermanentWidget(versionLabel);

    auto *appRoot = new QWidget;
    appRoot->setObjectName("appRoot");
    // The window starts with the focus on itself, where Space is the snapshot key; a click on the
    // picture brings it back there.
    appRoot->setFocusPolicy(Qt::ClickFocus);
    auto *rootLayout = new QVBoxLayout(appRoot);
    rootLayout->setContentsMargins(kRootMargins);
    rootLayout->setSpacing(14);

    QFrame *headerBar = buildHeader(appRoot);
    rootLayout->addWidget(headerBar, 0);

    // The user widens the side panel by dragging the handle; the preview takes what is left.
    auto *splitter = new QSplitter(Qt::Horizontal, appRoot);
    splitter->setObjectName("sidePanelSplitter");
    // Dragging the handle cannot squeeze a side to nothing. The panel disappears only by being
    // hidden, which is the state the collapse button and full screen check.
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(14);
    rootLayout->addWidget(splitter, 1);

    // Preview column.
    auto *previewColumnWidget = new QWidget(splitter);
    m_preview = new VideoPreviewWidget(previewColumnWidget);
    // Narrower than the widget's own minimum, so that the panel can take room at the default size.
    m_preview->setMinimumWidth(480);
    auto *previewColumn = new QVBoxLayout(previewColumnWidget);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    auto *toolbarRow = new QHBoxLayout;
    auto *fullscreenButton = new QPushButton(tr("全屏预览"), appRoot);
    auto *collapseButton = new QPushButton(tr("收起面板"), appRoot);
    toolbarRow->addStretch();
    toolbarRow->addWidget(fullscreenButton);
    toolbarRow->addWidget(collapseButton);
    previewColumn->addLayout(toolbarRow);
    previewColumn->addWidget(m_preview, 1);
    splitter->addWidget(previewColumnWidget);

    // Side panel: the camera, the two pages and the status card.
    auto *sidePanel = new QFrame(appRoot);
    sidePanel->setObjectName("sidePanel");
    sidePanel->setMinimumWidth(320);
    sidePanel->setMaximumWidth(640);
    auto *sideLayout = new QVBoxLayout(sidePanel);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(10);
    sideLayout->addWidget(buildCameraGroup());

    connect(collapseButton, &QPushButton::clicked, this, [sidePanel, collapseButton, this] {
        // isHidden() tells whether the panel itself was hidden, whatever the state of the window
        // around it. The old state is also the new visibility: a hidden panel is shown, and the
        // button then offers to collapse it.
        const bool hidden = sidePanel->isHidden();
        sidePanel->setVisible(hidden);
        collapseButton->setText(hidden ? tr("收起面板") : tr("展开面板"));
    });
    // One toggle serves the button, the double click, Escape and the full screen key, so they
    // cannot drift apart.
    const auto fullScreenToggle = [this, headerBar, sidePanel, collapseButton, fullscreenButton] {
        toggleFullScreen(headerBar, sidePanel, collapseButton, fullscreenButton);
    };
    connect(fullscreenButton, &QPushButton::clicked, this, fullScreenToggle);
    connect(m_preview, &VideoPreviewWidget::doubleClicked, this, fullScreenToggle);
    auto *escapeShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escapeShortcut->setContext(Qt::WindowShortcut);
    connect(escapeShortcut, &QShortcut::activated, this, [this, fullScreenToggle] {
        // A running snapshot timer takes Escape first. In full screen with a timer running, the
        // first press cancels the timer and the second leaves full screen.
        if (cancelSnapshotTimer())
            return;
        if (isFullScreen())
            fullScreenToggle();
    });
    // Ctrl+Q everywhere: the platform's own quit key is empty on Windows and in some themes.
    auto *quitShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quitShortcut->setContext(Qt::WindowShortcut);
    connect(quitShortcut, &QShortcut::activated, this, &QWidget::close);

    auto *controlTabs = new QTabWidget(sidePanel);
    controlTabs->setObjectName("controlTabs");
    // The saved tab is an index, 0 for this page and 1 for the next, so changing their order
    // changes what a stored setting means.
    controlTabs->addTab(buildControlsPage(), literalTitle(tr("参数设置")));
    controlTabs->addTab(buildCapturePage(), literalTitle(tr("拍摄与画面")));
    sideLayout->addWidget(controlTabs, 1);

    m_statusCard = plainLabel(tr("正在查找摄像头…"), sidePanel);
    m_statusCard->setObjectName("statusCard");
    m_statusCard->setWordWrap(true);
    // A message that grows to a second line must not push the preset buttons up.
    reserveTextLines(m_statusCard, 2);
    sideLayout->addWidget(m_statusCard, 0);
    splitter->addWidget(sidePanel);
    // When the window grows, the extra width goes to the preview and the side panel keeps its own.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    setCentralWidget(appRoot);
    appRoot->setFocus();

    // Zero or less counts as no saved width and leaves the splitter's own division. The panel's
    // limits still hold: a stored 900 ends at 640.
    if (const int width = readSetting(Settings::SidePanelWidth); width > 0)
        splitter->setSizes({splitter->width(), width});
    connect(splitter, &QSplitter::splitterMoved, this,
            [splitter] { writeSetting(Settings::SidePanelWidth, splitter->sizes().value(1)); });

    // Connected only after the tabs are added, because adding the first one emits
    // currentChanged(0) and would overwrite the saved index before it is read below.
    connect(controlTabs, &QTabWidget::currentChanged, this,
            [](int index) { writeSetting(Settings::LastControlTab, index); });
    controlTabs->setCurrentIndex(readSetting(Settings::LastControlTab));

    // Uses the snapshot, record, start and mirror buttons, so it has to follow the calls that
    // build the pages.
    installShortcuts(fullScreenToggle, fullscreenButton);
}

QFrame *MainWindow::buildHeader(QWidget *parent)
{
    auto *headerBar = new QFrame(parent);
    headerBar->setObjectName("headerBar");
    auto *headerLayout = new QHBoxLayout(headerBar);
    headerLayout->setContentsMargins(18, 12, 18, 12);
    auto *titleLayout = new QVBoxLayout;
    titleLayout->setSpacing(2);
    auto *appTitle = plainLabel(tr("Lumivia"));
    appTitle->setObjectName("appTitle");
    auto *appSubtitle = plainLabel(tr("专业 USB 摄像头预览与参数控制"));
    appSubtitle->setObjectName("appSubtitle");
    titleLayout->addWidget(appTitle);
    titleLayout->addWidget(appSubtitle);
    headerLayout->addLayout(titleLayout);
    headerLayout->addStretch();

    auto *languageCombo = new QComboBox;
    languageCombo->setToolTip(tr("选择界面语言（重启后生效）"));
    // As wide as its longest entry in the language shown.
    languageCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    languageCombo->setAccessibleName(tr("界面语言"));
    // The second argument is the value stored in the settings; the visible name can be translated
    // freely without affecting it.
    languageCombo->addItem(tr("跟随系统"), QStringLiteral("system"));
    languageCombo->addItem(tr("简体中文"), QStringLiteral("zh_CN"));
    languageCombo->addItem(QStringLiteral("English"), QStringLiteral("en_US"));
    // findData() gives -1 for a language that is not in the list, and qMax() turns that into 0,
    // the entry that follows the system.
    languageCombo->setCurrentIndex(
        qMax(0, languageCombo->findData(readSetting(Settings::Language))));
    headerLayout->addWidget(languageCombo);

    m_connectionBadge = plainLabel(QString());
    m_connectionBadge->setObjectName("connectionBadge");
    headerLayout->addWidget(m_connectionBadge);
    // Runs before buildUi() creates m_statusCard, so it relies on a status that sets only the
    // badge.
    showConnection(connectingStatus());

    // Connected after the stored language is selected, so filling the box does not count as a
    // user's choice and shows no message.
    connect(languageCombo, &QComboBox::currentIndexChanged, this, [this, languageCombo](int index) {
        changeLanguage(languageCombo->itemData(index).toString());
    });
    return headerBar;
}

void MainWindow::changeLanguage(const QString &language)
{
    if (readSetting(Settings::Language) == language)
        return;
    // Only the setting changes here; the widgets keep their texts while the program runs.
    writeSetting(Settings::Language, language);
    QMessageBox::information(this, tr("语言设置"), tr("界面语言将在重新启动软件后生效。"),
                             QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::toggleFullScreen(QFrame *headerBar, QFrame *sidePanel, QPushButton *collapseButton,
                                  QPushButton *fullscreenButton)
{
    // The state before the switch, and therefore also the visibility of everything but the picture
    // after it.
    const bool was = isFullScreen();
    if (!was) {
        // Kept on the panel itself and read before it is hidden below, so that a panel the user
        // had collapsed stays collapsed after full screen.
        sidePanel->setProperty("visibleBeforeFullscreen", !sidePanel->isHidden());
        showFullScreen();
    } else {
        showNormal();
    }
    // Full screen is the picture alone, edge to edge; Escape, F11 or a double click brings the
    // rest back.
    headerBar->setVisible(was);
    statusBar()->setVisible(was);
    collapseButton->setVisible(was);
    fullscreenButton->setVisible(was);
    // Hidden on the way in whatever the property says; on the way out the remembered state
    // decides.
    sidePanel->setVisible(was && sidePanel->property("visibleBeforeFullscreen").toBool());
    if (was)
        centralWidget()->layout()->setContentsMargins(kRootMargins);
    else
        centralWidget()->layout()->setContentsMargins(QMargins());
    m_preview->setEdgeToEdge(!was);
    // The keys go to the window, not to a button that happened to have the focus.
    if (!was)
        centralWidget()->setFocus();
}

void MainWindow::installShortcuts(const std::function<void()> &toggleFullScreen,
                                  QPushButton *fullscreenButton)
{
    // Tooltips show the keys as the platform writes them, such as "Ctrl+R" on Windows, and follow
    // the constants if those change.
    const auto shortcutText
        = [](const QKeySequence &keys) { return keys.toString(QKeySequence::NativeText); };
    // A shortcut acts like a click, so it does nothing while its button is unavailable.
    const auto addShortcut = [this](const QKeySequence &keys, QAbstractButton *button) {
        auto *shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        // The button is the context object, so the connection ends with it.
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
    };
    // The snapshot key is left out on purpose: as a window shortcut, Space would be taken from the
    // focused button or box.
    addShortcut(kRecordShortcut, m_recordButton);
    addShortcut(kPreviewShortcut, m_startButton);
    addShortcut(kMirrorShortcut, m_mirrorCheck);
    auto *fullScreenShortcut = new QShortcut(kFullScreenShortcut, this);
    fullScreenShortcut->setContext(Qt::WindowShortcut);
    // Goes straight to the toggle and not through its button, which is hidden in full screen.
    connect(fullScreenShortcut, &QShortcut::activated, this, toggleFullScreen);

    m_snapshotButton->setToolTip(tr("保存当前画面（%1）").arg(shortcutText(kSnapshotShortcut)));
    m_recordButton->setToolTip(tr("开始或停止录像（%1）").arg(shortcutText(kRecordShortcut)));
    m_startButton->setToolTip(tr("启动或停止预览（%1）").arg(shortcutText(kPreviewShortcut)));
    m_mirrorCheck->setToolTip(tr("左右翻转画面（%1）").arg(shortcutText(kMirrorShortcut)));
    fullscreenButton->setToolTip(
        tr("只显示画面（%1，Esc 退出）").arg(shortcutText(kFullScreenShortcut)));
}

// Space is a shortcut only where no focused button, box or field takes it for itself.
void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // The combination includes the modifiers, so Ctrl+Space does not match and goes on to the base
    // class.
    if (QKeySequence(event->keyCombination()) == kSnapshotShortcut) {
        // Holding the key down takes one picture, not a series. Repeats, and presses while the
        // button is disabled, are still consumed by the return below.
        if (!event->isAutoRepeat() && m_snapshotButton->isEnabled())
            m_snapshotButton->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
