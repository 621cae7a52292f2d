// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/lastcaptureview.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <QUrl>

namespace {

// Shows the latest saved file as a button with picture and name, and opens it on a click. It
// starts disabled; showCapture() stores the path, replaces the picture and enables it, after which
// open() hands the path to m_opener and reports a refusal through openFailed().
const QSize kPictureSize(96, 54);

} // namespace

LastCaptureView::LastCaptureView(const QString &placeholder, QWidget *parent)
    : QToolButton(parent)
    , m_opener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(kPictureSize);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An empty picture of the same size keeps the row as tall as it will be.
    QPixmap empty(kPictureSize);
    empty.fill(Qt::transparent);
    setIcon(empty);
    setText(placeholder);
    setEnabled(false);
    connect(this, &QToolButton::clicked, this, &LastCaptureView::open);
}

void LastCaptureView::showCapture(const QString &path, const QImage &picture)
{
    m_path = path;
    if (picture.isNull()) {
        setIcon(QIcon::fromTheme(QStringLiteral("video-x-generic"),
                                 style()->standardIcon(QStyle::SP_MediaPlay)));
    } else {
        // Fits the picture inside 96 x 54 without distortion: 640 x 480 becomes 72 x 54.
        setIcon(QPixmap::fromImage(
            picture.scaled(kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    setText(QFileInfo(path).fileName());
    setToolTip(QDir::toNativeSeparators(path));
    setEnabled(true);
}

void LastCaptureView::open()
{
    // Without a path the opener is not called and no failure is reported.
    if (!m_path.isEmpty() && !m_opener(QUrl::fromLocalFile(m_path)))
        emit openFailed(m_path);
}
