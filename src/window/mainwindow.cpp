// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "app/appidentity.h"
#include "backend/backendquirks.h"
#include "backend/previewsink.h"
#include "capture/microphonelevel.h"
#include "capture/recording.h"
#include "capture/snapshotwriter.h"
#include "controls/nativecameracontrols.h"
#include "preview/videopreviewwidget.h"
#include "window/layouthelpers.h"

#include <QCamera>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QVideoSink>

#include <utility>

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(createNativeCameraControls(), QString(), CameraTimings(), parent)
{ }

MainWindow::MainWindow(std::unique_ptr<NativeCameraControls> nativeControls,
                       const QString &requestedCamera, const CameraTimings &timings,
                       QWidget *parent)
    : QMainWindow(parent)
    , m_cameraList(activeBackendQuirks().repeatsStartupCameras, timings.deviceSettleMs)
    , m_nativeControls(std::move(nativeControls))
    , m_microphoneLevel(std::make_unique<MicrophoneLevel>())
    , m_snapshotWriter(std::make_unique<SnapshotWriter>())
    , m_requestedCamera(requestedCamera)
{
    preparePreviewPipelines();
    buildUi();
    m_recording = std::make_unique<Recording>(m_captureSession, *m_preview->videoSink());
    connectRecording();
    updateMicrophone();

    const auto listedDevice = [this](const QByteArray &id) {
        m_cameraList.update();
        return m_cameraList.device(id);
    };
    m_connection = std::make_unique<CameraConnection>(&m_captureSession, m_preview->videoSink(),
                                                      listedDevice, timings);
    connect(m_connection.get(), &CameraConnection::stateChanged, this,
            &MainWindow::updateCameraState);
    connect(m_connection.get(), &CameraConnection::activeChanged, this, [this](bool active) {
        m_startButton->setText(active ? tr("停止预览") : tr("启动预览"));
        m_microphoneLevel->setRunning(active);
    });
    connect(m_connection.get(), &CameraConnection::cameraStarted, this,
            &MainWindow::handleCameraStarted);
    connect(m_connection.get(), &CameraConnection::cameraReleased, m_preview, [this] {
        m_preview->clear();
        // Frames the camera posted before it closed are still queued; cleared again after them.
        QMetaObject::invokeMethod(m_preview, &VideoPreviewWidget::clear, Qt::QueuedConnection);
    });

    m_lastDeviceId = QSettings().value("device/lastId").toByteArray();
    connect(&m_cameraList, &CameraList::changeNoticed, this, &MainWindow::handleDeviceChange);
    connect(&m_cameraList, &CameraList::devicesChanged, this, &MainWindow::settleDeviceChange);

    requestCameraPermission();
}

MainWindow::~MainWindow()
{
    // Only a window destroyed without being closed gets here still recording; the recording
    // stops while the widgets that show it are still there.
    m_recording.reset();
}

void MainWindow::buildUi()
{
    const QString version = QString::fromLatin1(kAppVersion);
    const QString shortBuildId = QString::fromLatin1(kBuildId).left(7);
    setWindowTitle(tr("Lumivia v%1 (%2)").arg(version, shortBuildId));
    resize(1180, 720);

    auto *versionLabel = new QLabel(tr("版本 v%1 · %2").arg(version, shortBuildId), this);
    statusBar()->addPermanentWidget(versionLabel);

    auto *appRoot = new QWidget;
    appRoot->setObjectName("appRoot");
    auto *rootLayout = new QVBoxLayout(appRoot);
    rootLayout->setContentsMargins(18, 14, 18, 16);
    rootLayout->setSpacing(14);

    QFrame *headerBar = buildHeader(appRoot);
    rootLayout->addWidget(headerBar, 0);

    auto *contentRow = new QHBoxLayout;
    contentRow->setSpacing(14);
    rootLayout->addLayout(contentRow, 1);

    // Preview column.
    m_preview = new VideoPreviewWidget(appRoot);
    connect(m_preview->videoSink(), &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame &frame) { handleVideoFrame(frame); });
    auto *previewColumn = new QVBoxLayout;
    auto *toolbarRow = new QHBoxLayout;
    auto *fullscreenButton = new QPushButton(tr("全屏预览"), appRoot);
    auto *collapseButton = new QPushButton(tr("收起面板"), appRoot);
    toolbarRow->addStretch();
    toolbarRow->addWidget(fullscreenButton);
    toolbarRow->addWidget(collapseButton);
    previewColumn->addLayout(toolbarRow);
    previewColumn->addWidget(m_preview, 1);
    contentRow->addLayout(previewColumn, 1);

    // Side panel: the camera, the two pages and the status card.
    auto *sidePanel = new QFrame(appRoot);
    sidePanel->setObjectName("sidePanel");
    sidePanel->setMinimumWidth(320);
    sidePanel->setMaximumWidth(390);
    auto *sideLayout = new QVBoxLayout(sidePanel);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(10);
    sideLayout->addWidget(buildCameraGroup());

    connect(collapseButton, &QPushButton::clicked, this, [sidePanel, collapseButton, this] {
        const bool hidden = sidePanel->isHidden();
        sidePanel->setVisible(hidden);
        collapseButton->setText(hidden ? tr("收起面板") : tr("展开面板"));
    });
    const auto fullScreenToggle = [this, headerBar, sidePanel, collapseButton, fullscreenButton] {
        toggleFullScreen(headerBar, sidePanel, collapseButton, fullscreenButton);
    };
    connect(fullscreenButton, &QPushButton::clicked, this, fullScreenToggle);
    auto *escapeShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escapeShortcut->setContext(Qt::WindowShortcut);
    connect(escapeShortcut, &QShortcut::activated, this, [this, fullScreenToggle] {
        if (isFullScreen())
            fullScreenToggle();
    });
    auto *fullScreenShortcut = new QShortcut(QKeySequence(Qt::Key_F11), this);
    fullScreenShortcut->setContext(Qt::WindowShortcut);
    connect(fullScreenShortcut, &QShortcut::activated, this, fullScreenToggle);
    // Ctrl+Q everywhere: the platform's own quit key is empty on Windows and in some themes.
    auto *quitShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quitShortcut->setContext(Qt::WindowShortcut);
    connect(quitShortcut, &QShortcut::activated, this, &QWidget::close);

    auto *controlTabs = new QTabWidget(sidePanel);
    controlTabs->setObjectName("controlTabs");
    controlTabs->addTab(buildControlsPage(), literalTitle(tr("参数设置")));
    controlTabs->addTab(buildCapturePage(), literalTitle(tr("拍摄与画面")));
    sideLayout->addWidget(controlTabs, 1);

    m_statusCard = new QLabel(tr("正在查找摄像头…"), sidePanel);
    m_statusCard->setObjectName("statusCard");
    m_statusCard->setWordWrap(true);
    sideLayout->addWidget(m_statusCard, 0);
    contentRow->addWidget(sidePanel, 0);
    setCentralWidget(appRoot);

    connect(controlTabs, &QTabWidget::currentChanged, this,
            [](int index) { QSettings().setValue("ui/lastControlTab", index); });
    controlTabs->setCurrentIndex(QSettings().value("ui/lastControlTab", 0).toInt());
}

QFrame *MainWindow::buildHeader(QWidget *parent)
{
    auto *headerBar = new QFrame(parent);
    headerBar->setObjectName("headerBar");
    auto *headerLayout = new QHBoxLayout(headerBar);
    headerLayout->setContentsMargins(18, 12, 18, 12);
    auto *titleLayout = new QVBoxLayout;
    titleLayout->setSpacing(2);
    auto *appTitle = new QLabel(tr("Lumivia"));
    appTitle->setObjectName("appTitle");
    auto *appSubtitle = new QLabel(tr("专业 USB 摄像头预览与参数控制"));
    appSubtitle->setObjectName("appSubtitle");
    titleLayout->addWidget(appTitle);
    titleLayout->addWidget(appSubtitle);
    headerLayout->addLayout(titleLayout);
    headerLayout->addStretch();

    auto *languageCombo = new QComboBox;
    languageCombo->setToolTip(tr("选择界面语言（重启后生效）"));
    languageCombo->setMaximumWidth(140);
    languageCombo->addItem(tr("跟随系统"), QStringLiteral("system"));
    languageCombo->addItem(tr("简体中文"), QStringLiteral("zh_CN"));
    languageCombo->addItem(QStringLiteral("English"), QStringLiteral("en_US"));
    languageCombo->setCurrentIndex(
        qMax(0, languageCombo->findData(QSettings().value("ui/language", "system").toString())));
    headerLayout->addWidget(languageCombo);

    m_connectionBadge = new QLabel(tr("●  正在连接"));
    m_connectionBadge->setObjectName("connectionBadge");
    m_connectionBadge->setProperty("state", QStringLiteral("waiting"));
    headerLayout->addWidget(m_connectionBadge);

    connect(languageCombo, &QComboBox::currentIndexChanged, this, [this, languageCombo](int index) {
        changeLanguage(languageCombo->itemData(index).toString());
    });
    return headerBar;
}

void MainWindow::changeLanguage(const QString &language)
{
    QSettings settings;
    if (settings.value("ui/language", "system").toString() == language)
        return;
    settings.setValue("ui/language", language);
    QMessageBox::information(this, tr("语言设置"), tr("界面语言将在重新启动软件后生效。"),
                             QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::toggleFullScreen(QFrame *headerBar, QFrame *sidePanel, QPushButton *collapseButton,
                                  QPushButton *fullscreenButton)
{
    const bool was = isFullScreen();
    if (!was) {
        sidePanel->setProperty("visibleBeforeFullscreen", !sidePanel->isHidden());
        showFullScreen();
    } else {
        showNormal();
    }
    headerBar->setVisible(was);
    statusBar()->setVisible(was);
    collapseButton->setVisible(was);
    sidePanel->setVisible(was && sidePanel->property("visibleBeforeFullscreen").toBool());
    fullscreenButton->setText(was ? tr("全屏预览") : tr("退出全屏 (Esc)"));
}
