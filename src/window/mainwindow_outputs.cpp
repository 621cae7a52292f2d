// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/mainwindow.h"

#include "capture/capturepaths.h"
#include "window/savedfilecard.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

void MainWindow::showPathStatus(const QString &message, const QString &path)
{
    if (!m_savedFileCard)
        m_savedFileCard = new SavedFileCard(m_statusCard);
    m_savedFileCard->show(message, path);
}

QLayout *MainWindow::buildOutputFolderRows()
{
    auto *rows = new QGridLayout;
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

    const auto showFolder = [openButton, resetAction, location, label] {
        openButton->setToolTip(
            tr("打开%1保存目录：%2")
                .arg(label, QDir::toNativeSeparators(outputDirectory(location))));
        resetAction->setEnabled(hasChosenOutputDirectory(location));
    };
    showFolder();
    connect(openButton, &QPushButton::clicked, this, open);
    connect(changeButton, &QToolButton::clicked, this, [this, location, label, showFolder] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, tr("选择%1保存目录").arg(label), outputDirectory(location));
        if (folder.isEmpty())
            return;
        chooseOutputDirectory(location, folder);
        showFolder();
        showPathStatus(tr("%1将保存到：%2").arg(label), folder);
    });
    connect(resetAction, &QAction::triggered, this, [this, location, label, showFolder] {
        chooseOutputDirectory(location, QString());
        showFolder();
        showPathStatus(tr("%1将保存到默认目录：%2").arg(label), outputDirectory(location));
    });
}
