// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QLabel;

// Shows saved-file messages on the status card: fitted again whenever the card's width changes,
// the whole message with the full path in its tooltip while the message is on the card.
class SavedFileCard : public QObject
{
public:
    explicit SavedFileCard(QLabel *card);

    // message's %1 is the path.
    void show(const QString &message, const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool stillShown() const;
    void fit();

    QLabel *m_card;
    QString m_message;
    QString m_path;
    QString m_shown;
};
