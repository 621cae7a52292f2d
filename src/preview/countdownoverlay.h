// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

// The seconds left before a timed snapshot, large over the picture; covers its parent and lets
// every click through.
class CountdownOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit CountdownOverlay(QWidget *parent);

    // 0 hides the overlay.
    void setSeconds(int seconds);
    int seconds() const { return m_seconds; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_seconds = 0;
};
