// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "app/appidentity.h"
#include "controls/nativecameracontrols.h"
#include "preview/videopreviewwidget.h"
#include "window/cameraadjustments.h"
#include "window/previewsink.h"

#include <QCamera>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaRecorder>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QVideoSink>

namespace {

// Tab and group titles read '&' as a mnemonic marker; our English titles mean the character.
QString literalTitle(const QString &text)
{
    return QString(text).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// A scrolling page of parameterTabs whose content follows the panel's width.
QVBoxLayout *addScrollPage(QTabWidget *tabs, const QString &title)
{
    auto *scrollArea = new QScrollArea;
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 4, 0);
    scrollArea->setWidget(content);
    tabs->addTab(scrollArea, literalTitle(title));
    return layout;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(QString(), parent)
{ }

MainWindow::MainWindow(const QString &requestedCamera, QWidget *parent)
    : QMainWindow(parent)
    , m_nativeControls(createNativeCameraControls())
    , m_recorder(std::make_unique<QMediaRecorder>())
    , m_requestedCamera(requestedCamera)
{
    preparePreviewPipelines();
    m_captureSession.setRecorder(m_recorder.get());
    buildUi();

    m_lastDeviceId = QSettings().value("device/lastId").toByteArray();
    m_deviceRefreshTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, before the last change of a burst has settled.
    m_deviceRefreshTimer.setTimerType(Qt::PreciseTimer);
    m_deviceRefreshTimer.setInterval(700);
    connect(&m_deviceRefreshTimer, &QTimer::timeout, this, &MainWindow::refreshDevices);
    connect(&m_mediaDevices, &QMediaDevices::videoInputsChanged, this,
            &MainWindow::handleDeviceChange);

    requestCameraPermission();
}

MainWindow::~MainWindow()
{
    finishRecording();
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

    // Header: title, language selector and the connection badge.
    auto *headerBar = new QFrame(appRoot);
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

    // Side panel.
    auto *sidePanel = new QFrame(appRoot);
    sidePanel->setObjectName("sidePanel");
    sidePanel->setMinimumWidth(320);
    sidePanel->setMaximumWidth(390);
    auto *sideLayout = new QVBoxLayout(sidePanel);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(10);

    auto *cameraGroup = new QGroupBox(literalTitle(tr("摄像头")));
    auto *cameraLayout = new QGridLayout(cameraGroup);
    m_deviceCombo = new QComboBox;
    m_formatCombo = new QComboBox;
    m_formatCombo->setToolTip(tr("分辨率与帧率"));
    for (QComboBox *combo : {m_deviceCombo, m_formatCombo})
        combo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    cameraLayout->addWidget(new QLabel(tr("设备")), 0, 0);
    cameraLayout->addWidget(m_deviceCombo, 0, 1);
    cameraLayout->addWidget(new QLabel(tr("画质")), 1, 0);
    cameraLayout->addWidget(m_formatCombo, 1, 1);
    auto *cameraButtons = new QHBoxLayout;
    auto *refreshButton = new QPushButton(tr("刷新设备"));
    m_startButton = new QPushButton(tr("启动预览"));
    m_startButton->setObjectName("primaryButton");
    cameraButtons->addWidget(refreshButton);
    cameraButtons->addWidget(m_startButton);
    cameraLayout->addLayout(cameraButtons, 2, 0, 1, 2);
    cameraLayout->setColumnStretch(1, 1);
    sideLayout->addWidget(cameraGroup);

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

    // Controls page: the hardware controls and the preset bar.
    auto *parameterPage = new QWidget;
    auto *parameterLayout = new QVBoxLayout(parameterPage);
    parameterLayout->setContentsMargins(0, 8, 0, 0);
    auto *parameterTabs = new QTabWidget;
    parameterTabs->setObjectName("parameterTabs");
    parameterLayout->addWidget(parameterTabs, 1);

    QVBoxLayout *exposurePage = addScrollPage(parameterTabs, tr("曝光与色彩"));
    exposurePage->setSpacing(8);
    auto *exposureGroup = new QGroupBox(literalTitle(tr("曝光补偿")));
    auto *exposureLayout = new QVBoxLayout(exposureGroup);
    const auto addSliderRow
        = [exposureGroup, exposureLayout](const QString &title, QSlider *&slider, QLabel *&value) {
              auto *row = new QHBoxLayout;
              row->addWidget(new QLabel(title, exposureGroup));
              row->addStretch();
              value = new QLabel(QStringLiteral("--"), exposureGroup);
              row->addWidget(value);
              slider = new QSlider(Qt::Horizontal, exposureGroup);
              exposureLayout->addLayout(row);
              exposureLayout->addWidget(slider);
          };
    addSliderRow(tr("曝光补偿"), m_exposureSlider, m_exposureValueLabel);
    exposurePage->addWidget(exposureGroup);
    auto *imageGroup = new QGroupBox(literalTitle(tr("色彩与曝光")));
    m_imageControlsLayout = new QVBoxLayout(imageGroup);
    m_imageControlsLayout->addWidget(new QLabel(tr("选择摄像头后读取硬件参数")));
    imageGroup->setVisible(m_nativeControls != nullptr);
    exposurePage->addWidget(imageGroup);
    exposurePage->addStretch();

    QVBoxLayout *lensPage = addScrollPage(parameterTabs, tr("对焦与变焦"));
    auto *zoomGroup = new QGroupBox(literalTitle(tr("变焦")));
    auto *zoomLayout = new QVBoxLayout(zoomGroup);
    m_zoomValueLabel = new QLabel(QStringLiteral("--"), zoomGroup);
    m_zoomSlider = new QSlider(Qt::Horizontal, zoomGroup);
    zoomLayout->addWidget(m_zoomValueLabel);
    zoomLayout->addWidget(m_zoomSlider);
    lensPage->addWidget(zoomGroup);
    auto *lensGroup = new QGroupBox(literalTitle(tr("镜头控制")));
    m_lensControlsLayout = new QVBoxLayout(lensGroup);
    lensPage->addWidget(lensGroup);
    lensPage->addStretch();

    m_presetBar = new QWidget;
    m_presetBar->setEnabled(false);
    auto *presetLayout = new QGridLayout(m_presetBar);
    presetLayout->setContentsMargins(0, 4, 0, 0);
    auto *saveParametersButton = new QPushButton(tr("保存参数"));
    saveParametersButton->setToolTip(tr("保存当前摄像头的参数"));
    auto *applyParametersButton = new QPushButton(tr("应用参数"));
    applyParametersButton->setToolTip(tr("应用之前保存的参数"));
    auto *restoreParametersButton = new QPushButton(tr("恢复初始设置"));
    restoreParametersButton->setToolTip(tr("恢复本次打开摄像头时的参数和自动模式"));
    presetLayout->addWidget(saveParametersButton, 0, 0);
    presetLayout->addWidget(applyParametersButton, 0, 1);
    presetLayout->addWidget(restoreParametersButton, 1, 0, 1, 2);
    parameterLayout->addWidget(m_presetBar);

    // Capture page: snapshot, recording, folders, diagnostics and orientation.
    auto *capturePage = new QWidget;
    auto *captureLayout = new QVBoxLayout(capturePage);
    captureLayout->setContentsMargins(0, 8, 0, 0);
    auto *captureGroup = new QGroupBox(literalTitle(tr("截图与录像")));
    auto *captureGroupLayout = new QVBoxLayout(captureGroup);
    auto *captureButtons = new QHBoxLayout;
    m_snapshotButton = new QPushButton(tr("截图"));
    m_recordButton = new QPushButton(tr("开始录像"));
    m_recordButton->setObjectName("recordButton");
    captureButtons->addWidget(m_snapshotButton);
    captureButtons->addWidget(m_recordButton);
    captureGroupLayout->addLayout(captureButtons);
    m_recordingStatus = new QLabel(tr("未在录像"));
    m_recordingStatus->setObjectName("recordingStatus");
    captureGroupLayout->addWidget(m_recordingStatus);
    connect(m_recorder.get(), &QMediaRecorder::durationChanged, this,
            [this](qint64 durationMs) { updateRecordingTime(durationMs); });
    auto *folderButtons = new QHBoxLayout;
    auto *picturesFolderButton = new QPushButton(tr("图片文件夹"));
    auto *videosFolderButton = new QPushButton(tr("视频文件夹"));
    folderButtons->addWidget(picturesFolderButton);
    folderButtons->addWidget(videosFolderButton);
    captureGroupLayout->addLayout(folderButtons);
    auto *diagnosticsButton = new QPushButton(tr("导出诊断信息"));
    diagnosticsButton->setToolTip(tr("保存软件、系统和摄像头状态，便于排查问题"));
    captureGroupLayout->addWidget(diagnosticsButton);
    captureLayout->addWidget(captureGroup);

    auto *orientationGroup = new QGroupBox(literalTitle(tr("画面方向")));
    auto *orientationLayout = new QVBoxLayout(orientationGroup);
    m_mirrorCheck = new QCheckBox(tr("左右镜像"));
    m_flipCheck = new QCheckBox(tr("上下翻转"));
    m_rotationCombo = new QComboBox;
    m_rotationCombo->addItem(tr("不旋转"), 0);
    m_rotationCombo->addItem(tr("顺时针 90°"), 90);
    m_rotationCombo->addItem(tr("旋转 180°"), 180);
    m_rotationCombo->addItem(tr("顺时针 270°"), 270);
    orientationLayout->addWidget(m_mirrorCheck);
    orientationLayout->addWidget(m_flipCheck);
    orientationLayout->addWidget(new QLabel(tr("画面旋转")));
    orientationLayout->addWidget(m_rotationCombo);
    captureLayout->addWidget(orientationGroup);
    captureLayout->addStretch();

    connect(saveParametersButton, &QPushButton::clicked, this, [this] { saveControlPreset(); });
    connect(applyParametersButton, &QPushButton::clicked, this, [this] { applyControlPreset(); });
    connect(restoreParametersButton, &QPushButton::clicked, this,
            [this] { restoreInitialControls(); });
    controlTabs->addTab(parameterPage, literalTitle(tr("参数设置")));
    controlTabs->addTab(capturePage, literalTitle(tr("拍摄与画面")));
    sideLayout->addWidget(controlTabs, 1);

    m_statusCard = new QLabel(tr("正在查找摄像头…"), sidePanel);
    m_statusCard->setObjectName("statusCard");
    m_statusCard->setWordWrap(true);
    sideLayout->addWidget(m_statusCard, 0);
    contentRow->addWidget(sidePanel, 0);
    setCentralWidget(appRoot);

    connect(refreshButton, &QPushButton::clicked, this, &MainWindow::refreshDevices);
    connect(m_deviceCombo, &QComboBox::currentIndexChanged, this, &MainWindow::selectCamera);
    connect(m_formatCombo, &QComboBox::currentIndexChanged, this, &MainWindow::selectFormat);
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::toggleCamera);
    connect(m_snapshotButton, &QPushButton::clicked, this, &MainWindow::takeSnapshot);
    connect(m_recordButton, &QPushButton::clicked, this, &MainWindow::toggleRecording);
    connect(picturesFolderButton, &QPushButton::clicked, this, [this] { openPicturesFolder(); });
    connect(videosFolderButton, &QPushButton::clicked, this, [this] { openVideosFolder(); });
    connect(diagnosticsButton, &QPushButton::clicked, this, &MainWindow::exportDiagnostics);
    connect(languageCombo, &QComboBox::currentIndexChanged, this, [this, languageCombo](int index) {
        changeLanguage(languageCombo->itemData(index).toString());
    });
    connect(m_mirrorCheck, &QCheckBox::toggled, this, [this](bool mirrored) {
        m_preview->setMirrored(mirrored);
        QSettings().setValue("preview/mirrored", mirrored);
    });
    connect(m_flipCheck, &QCheckBox::toggled, this, [this](bool flipped) {
        m_preview->setFlippedVertically(flipped);
        QSettings().setValue("preview/flippedVertically", flipped);
    });
    connect(m_rotationCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        const int angle = m_rotationCombo->itemData(index).toInt();
        m_preview->setRotation(angle);
        QSettings().setValue("preview/rotation", angle);
    });
    connect(m_recorder.get(), &QMediaRecorder::recorderStateChanged, this,
            &MainWindow::updateRecorderState);
    connect(m_recorder.get(), &QMediaRecorder::errorOccurred, this, &MainWindow::showRecorderError);
    connect(controlTabs, &QTabWidget::currentChanged, this,
            [](int index) { QSettings().setValue("ui/lastControlTab", index); });

    {
        const QSettings settings;
        m_mirrorCheck->setChecked(settings.value("preview/mirrored", false).toBool());
        m_flipCheck->setChecked(settings.value("preview/flippedVertically", false).toBool());
        m_rotationCombo->setCurrentIndex(
            qMax(0, m_rotationCombo->findData(settings.value("preview/rotation", 0).toInt())));
        controlTabs->setCurrentIndex(settings.value("ui/lastControlTab", 0).toInt());
    }

    connect(m_exposureSlider, &QSlider::valueChanged, this, [this](int value) {
        if (!m_camera)
            return;
        const ExposureRequest request = exposureRequestForSliderValue(value);
        m_camera->setExposureCompensation(request.compensation);
        m_exposureValueLabel->setText(request.label);
    });
    connect(m_zoomSlider, &QSlider::valueChanged, this, [this](int value) {
        if (!m_camera)
            return;
        const ZoomRequest request = zoomRequestForSliderValue(value);
        m_camera->zoomTo(request.factor, request.rate);
        m_zoomValueLabel->setText(request.label);
    });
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
