// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "capture/capturepaths.h"
#include "capture/snapshottimer.h"
#include "capture/snapshotwriter.h"
#include "preview/countdownoverlay.h"
#include "preview/videopreviewwidget.h"
#include "window/lastcaptureview.h"
#include "window/savedfilecard.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

// Covers where captures are stored and how snapshots are started: the folder rows, the delay and
// burst choice, and the view of the latest capture. The build functions create widgets and connect
// them; startOrCancelSnapshot and cancelSnapshotTimer need the timer that buildSnapshotTimerRow
// makes, so that one has to run first. Messages that name a file or folder pass through
// showPathStatus, which creates its card on first use and also emits the finished text as
// statusShown. Its message must still hold one open marker for the path.
void MainWindow::showPathStatus(const QString &message, const QString &path)
{
    if (!m_savedFileCard)
        m_savedFileCard = new SavedFileCard(m_statusCard);
    m_savedFileCard->show(message, path);
    emit statusShown(message.arg(QDir::toNativeSeparators(path)));
}

QLayout *MainWindow::buildOutputFolderRows()
{
    auto *rows = new QGridLayout;
    // Spare width goes to the column of the open buttons, so the change buttons beside them stay
    // narrow.
    rows->setColumnStretch(0, 1);
    addOutputFolderRow(rows, QStandardPaths::PicturesLocation, tr("图片文件夹"), tr("图片"),
                       [this] { openPicturesFolder(); });
    addOutputFolderRow(rows, QStandardPaths::MoviesLocation, tr("视频文件夹"), tr("视频"),
                       [this] { openVideosFolder(); });
    return rows;
}

void MainWindow::addOutputFolderRow(QGridLayout *rows, QStandardPaths::StandardLocation location,
                                    const QString &buttonText, const QString &label,
                                    const std::function<void()> &open)
{
    // Takes the next row after those the grid counts, so callers pass no index. An empty
    // QGridLayout already counts one row, so the first call uses row 1 and the second row 2.
    const int row = rows->rowCount();
    auto *openButton = new QPushButton(buttonText);
    auto *changeButton = new QToolButton;
    changeButton->setText(tr("更改…"));
    changeButton->setToolTip(tr("选择%1保存目录").arg(label));
    changeButton->setAccessibleName(tr("更改%1保存目录").arg(label));
    // The arrow holds the way back to the default folder.
    changeButton->setPopupMode(QToolButton::MenuButtonPopup);
    auto *menu = new QMenu(changeButton);
    QAction *resetAction = menu->addAction(tr("恢复默认目录"));
    changeButton->setMenu(menu);
    rows->addWidget(openButton, row, 0);
    rows->addWidget(changeButton, row, 1);

    // Shared by the first display and both handlers below. It captures copies because the handlers
    // run after this function has returned.
    const auto showFolder = [openButton, resetAction, location, label] {
        openButton->setToolTip(
            tr("打开%1保存目录：%2")
                .arg(label, QDir::toNativeSeparators(outputDirectory(location))));
        // Going back to the default makes sense just while a chosen folder is in force, so the
        // action is greyed out otherwise.
        resetAction->setEnabled(hasChosenOutputDirectory(location));
    };
    showFolder();
    connect(openButton, &QPushButton::clicked, this, open);
    connect(changeButton, &QToolButton::clicked, this, [this, location, label, showFolder] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, tr("选择%1保存目录").arg(label), outputDirectory(location));
        // Cancelling the dialog gives an empty path and must leave the present folder alone.
        if (folder.isEmpty())
            return;
        chooseOutputDirectory(location, folder);
        showFolder();
        // arg() fills the lowest marker present: the label takes %1 here, %2 stays open, and
        // showPathStatus later puts the path there.
        showPathStatus(tr("%1将保存到：%2").arg(label), folder);
    });
    connect(resetAction, &QAction::triggered, this, [this, location, label, showFolder] {
        chooseOutputDirectory(location, QString());
        showFolder();
        // The folder is asked for again after the change, so the message names the one now in use.
        showPathStatus(tr("%1将保存到默认目录：%2").arg(label), outputDirectory(location));
    });
}

QLayout *MainWindow::buildSnapshotTimerRow()
{
    m_snapshotTimer = new SnapshotTimer(systemTimerSource().createCountdown(), this);
    m_snapshotTimer->setObjectName("snapshotTimer");
    auto *overlay = new CountdownOverlay(m_preview);
    overlay->setObjectName("countdownOverlay");

    auto *row = new QHBoxLayout;
    m_snapshotDelayCombo = new QComboBox;
    m_snapshotDelayCombo->setObjectName("snapshotDelayCombo");
    m_snapshotDelayCombo->setAccessibleName(tr("截图定时"));
    // The number of seconds travels as item data, so startOrCancelSnapshot does not depend on the
    // translated text.
    m_snapshotDelayCombo->addItem(tr("立即截图"), 0);
    m_snapshotDelayCombo->addItem(tr("3 秒后"), 3);
    m_snapshotDelayCombo->addItem(tr("10 秒后"), 10);
    m_snapshotBurstCombo = new QComboBox;
    m_snapshotBurstCombo->setObjectName("snapshotBurstCombo");
    m_snapshotBurstCombo->setAccessibleName(tr("连拍张数"));
    m_snapshotBurstCombo->setToolTip(tr("连拍时每 0.5 秒一张"));
    for (const int count : {1, 3, 5})
        m_snapshotBurstCombo->addItem(tr("%1 张").arg(count), count);
    row->addWidget(m_snapshotDelayCombo, 1);
    row->addWidget(m_snapshotBurstCombo, 1);

    connect(m_snapshotTimer, &SnapshotTimer::remainingChanged, overlay,
            &CountdownOverlay::setSeconds);
    connect(m_snapshotTimer, &SnapshotTimer::snapshotDue, this, &MainWindow::takeSnapshot);
    // The button's text follows the timer's state, the same state startOrCancelSnapshot tests, so
    // the word on it matches what a click does.
    connect(m_snapshotTimer, &SnapshotTimer::activeChanged, this, [this](bool active) {
        m_snapshotButton->setText(active ? tr("取消截图") : tr("截图"));
    });
    return row;
}

// One entry for both roles: a running timer is cancelled, otherwise the two combo boxes decide how
// to start.
void MainWindow::startOrCancelSnapshot()
{
    if (m_snapshotTimer->isActive()) {
        m_snapshotTimer->cancel();
        showStatus(tr("已取消定时截图"));
        return;
    }
    const int seconds = m_snapshotDelayCombo->currentData().toInt();
    const int snapshots = m_snapshotBurstCombo->currentData().toInt();
    // A single immediate picture needs no timer. Other choices do: 0 seconds with 3 pictures goes
    // to start(0, 3), and 3 seconds with 1 picture to start(3, 1).
    if (seconds == 0 && snapshots == 1) {
        takeSnapshot();
        return;
    }
    m_snapshotTimer->start(seconds, snapshots);
}

// Tells the caller whether there was a countdown or burst to stop. As the timer was just found
// active, the call below is sure to take its cancelling branch.
bool MainWindow::cancelSnapshotTimer()
{
    if (!m_snapshotTimer->isActive())
        return false;
    startOrCancelSnapshot();
    return true;
}

QWidget *MainWindow::buildLastCaptureView()
{
    m_lastCapture = new LastCaptureView(tr("还没有截图或录像"));
    m_lastCapture->setObjectName("lastCapture");
    m_lastCapture->setAccessibleName(tr("最近一次截图或录像"));
    m_lastCapture->setAccessibleDescription(tr("点击用系统程序打开"));
    // The view is the context object, so the connection ends with it. m_snapshotWriter must exist
    // before this runs.
    connect(m_snapshotWriter.get(), &SnapshotWriter::written, m_lastCapture,
            [this](const QString &path, SnapshotOutcome outcome, const QImage &thumbnail) {
                // Any other outcome leaves the previous capture on show.
                if (outcome == SnapshotOutcome::Written)
                    m_lastCapture->showCapture(path, thumbnail);
            });
    connect(m_lastCapture, &LastCaptureView::openFailed, this,
            [this](const QString &path) { showPathStatus(tr("无法打开文件：%1"), path); });
    return m_lastCapture;
}
