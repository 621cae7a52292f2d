// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QToolButton>

#include <functional>

class QImage;
class QUrl;

// The last snapshot or recording as a small picture with its name; a click opens the file in
// the system's viewer. Unavailable until there is one.
class LastCaptureView : public QToolButton
{
    Q_OBJECT

public:
    // Hands the file to the desktop; false when nothing could open it.
    using Opener = std::function<bool(const QUrl &)>;

    explicit LastCaptureView(const QString &placeholder, QWidget *parent = nullptr);

    void setOpener(Opener opener) { m_opener = std::move(opener); }
    // A null picture shows a film icon (a recording).
    void showCapture(const QString &path, const QImage &picture);
    QString path() const { return m_path; }

signals:
    void openFailed(const QString &path);

private:
    void open();

    Opener m_opener;
    QString m_path;
};
