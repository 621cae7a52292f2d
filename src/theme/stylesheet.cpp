// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme/stylesheet.h"

#include <QStyle>
#include <QWidget>

// Supplies the texts that give the widgets their look and re-applies them to one widget on demand.
// The application sheet is a single literal with marks such as @check@, and each mark is replaced
// by the path themeIcon() builds for the platform, so the rules stay the same on all of them. The
// smaller sheets are bare declarations for one widget's own setStyleSheet(). Some rules read
// dynamic properties, such as state="ready" or recording="true": a caller sets the property first
// and then calls repolish(). Nothing is stored here between calls.
QString themeIcon(const QString &name)
{
#ifdef Q_OS_WIN
    // "check" becomes ":/icons/check.png". The ":/" prefix makes it a Qt resource path, so the
    // drawing must be compiled into the program.
    return QStringLiteral(":/icons/%1.png").arg(name);
#else
    // "spin-up" becomes ":/icons/spin-up.svg". Callers pass the name without an extension, because
    // the extension differs between the two branches.
    return QStringLiteral(":/icons/%1.svg").arg(name);
#endif
}

// Selectors match the widgets by text: #startButton or #statusCard must equal what setObjectName()
// was given, and state="error" the property's value. A name changed on one side only raises no
// error; the rule just stops applying.
QString applicationStyleSheet()
{
    // The raw literal ends at the first closing parenthesis directly followed by a double quote,
    // so the rules must not contain that pair. Between rules the more specific selector wins,
    // whatever the order: "QTabWidget#parameterTabs QTabBar::tab" comes before the general
    // "QTabBar::tab", yet its 0px minimum width beats the 112px because it names an object. With
    // equal weight the later rule wins.
    QString sheet = QStringLiteral(R"(* {
    font-family: "Segoe UI", "Microsoft YaHei UI", "PingFang SC";
    font-size: 13px;
    color: #1d1d1f;
}
QMainWindow, QWidget#appRoot {
    background: #f5f5f7;
}
QFrame#headerBar {
    background: #ffffff;
    border: 1px solid #dedee3;
    border-radius: 14px;
}
QLabel#appTitle {
    font-size: 20px;
    font-weight: 700;
    color: #1d1d1f;
}
QLabel#appSubtitle {
    color: #6e6e73;
}
QLabel#secondaryText {
    color: #6e6e73;
}
QLabel#connectionBadge {
    background: #eeeeF2;
    color: #6e6e73;
    border-radius: 14px;
    padding: 7px 12px;
    font-weight: 600;
}
QLabel#connectionBadge[state="ready"] {
    background: #e5f5eb;
    color: #18794e;
}
QLabel#connectionBadge[state="error"] {
    background: #fdebec;
    color: #c93442;
}
QScrollArea, QScrollArea > QWidget > QWidget {
    background: transparent;
}
QFrame#sidePanel {
    background: transparent;
}
QGroupBox {
    background: #ffffff;
    border: 1px solid #dedee3;
    border-radius: 12px;
    margin-top: 14px;
    padding: 16px 12px 12px 12px;
    font-weight: 700;
    color: #1d1d1f;
}
QGroupBox::title {
    subcontrol-origin: margin;
    left: 12px;
    padding: 0 5px;
}
QTabWidget#controlTabs::pane {
    border: none;
    background: transparent;
}
QTabWidget#parameterTabs::pane {
    border: none;
    background: transparent;
}
QTabWidget#parameterTabs QTabBar::tab {
    min-width: 0px;
    padding: 7px 9px;
    font-size: 12px;
}
QTabBar::tab {
    min-width: 112px;
    padding: 9px 14px;
    margin: 0 2px;
    background: #e8e8ed;
    color: #6e6e73;
    border: none;
    border-radius: 9px;
    font-weight: 600;
}
QTabBar::tab:selected {
    background: #ffffff;
    color: #0071e3;
}
QTabBar::tab:hover:!selected {
    background: #dedee3;
    color: #1d1d1f;
}
QComboBox, QPushButton {
    min-height: 34px;
    background: #ffffff;
    border: 1px solid #d2d2d7;
    border-radius: 8px;
    padding: 0 10px;
}
QComboBox:hover, QPushButton:hover {
    border-color: #0071e3;
    background: #f7f9fc;
}
QSpinBox {
    min-height: 34px;
    background: #ffffff;
    border: 1px solid #d2d2d7;
    border-radius: 8px;
    padding: 0 25px 0 9px;
}
QSpinBox:hover {
    border-color: #0071e3;
}
QSpinBox::up-button, QSpinBox::down-button {
    subcontrol-origin: border;
    width: 22px;
    background: #f5f5f7;
    border-left: 1px solid #d2d2d7;
}
QSpinBox::up-button {
    subcontrol-position: top right;
    border-bottom: 1px solid #d2d2d7;
    border-top-right-radius: 8px;
}
QSpinBox::down-button {
    subcontrol-position: bottom right;
    border-bottom-right-radius: 8px;
}
QSpinBox::up-button:hover, QSpinBox::down-button:hover {
    background: #e8e8ed;
}
QSpinBox::up-arrow {
    image: url(@spin-up@);
    width: 12px;
    height: 8px;
}
QSpinBox::down-arrow {
    image: url(@spin-down@);
    width: 12px;
    height: 8px;
}
QPushButton:pressed {
    background: #ececf1;
}
QPushButton#startButton {
    background: #0071e3;
    border-color: #0071e3;
    color: white;
    font-weight: 700;
}
QPushButton#startButton:hover {
    background: #0077ed;
}
QPushButton#recordButton[recording="true"] {
    background: #e43d4c;
    border-color: #e43d4c;
    color: white;
}
QComboBox::drop-down {
    border: none;
    width: 24px;
}
QCheckBox {
    spacing: 8px;
    min-height: 25px;
}
QCheckBox::indicator {
    width: 17px;
    height: 17px;
    background: #ffffff;
    border: 1px solid #c7c7cc;
    border-radius: 4px;
}
QCheckBox::indicator:checked {
    background: #0071e3;
    border-color: #0071e3;
    image: url(@check@);
}
QCheckBox:disabled {
    color: #a1a1a6;
}
QCheckBox::indicator:disabled {
    background: #f0f0f3;
    border-color: #dcdce0;
}
QCheckBox::indicator:checked:disabled {
    background: #a9c9ee;
    border-color: #a9c9ee;
}
QSlider::groove:horizontal {
    height: 5px;
    background: #d9d9df;
    border-radius: 2px;
}
QSlider::sub-page:horizontal {
    background: #0071e3;
    border-radius: 2px;
}
QSlider::handle:horizontal {
    width: 15px;
    margin: -5px 0;
    border-radius: 7px;
    background: #ffffff;
    border: 2px solid #0071e3;
}
QSlider::groove:horizontal:disabled {
    background: #ebebef;
}
QSlider::sub-page:horizontal:disabled {
    background: #c5c5cb;
}
QSlider::handle:horizontal:disabled {
    background: #f5f5f7;
    border-color: #c5c5cb;
}
QSpinBox:disabled {
    color: #a1a1a6;
    background: #f5f5f7;
    border-color: #e3e3e8;
}
QSpinBox::up-button:disabled, QSpinBox::down-button:disabled {
    border-color: #e3e3e8;
}
QSpinBox::up-arrow:disabled {
    image: url(@spin-up-disabled@);
}
QSpinBox::down-arrow:disabled {
    image: url(@spin-down-disabled@);
}
QScrollBar:vertical {
    width: 12px;
    background: transparent;
    margin: 14px 0 14px 0;
}
QScrollBar::handle:vertical {
    min-height: 28px;
    background: #c7c7cc;
    border-radius: 4px;
    margin: 0 2px;
}
QScrollBar::handle:vertical:hover {
    background: #a1a1a6;
}
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {
    background: transparent;
}
QScrollBar::sub-line:vertical, QScrollBar::add-line:vertical {
    height: 14px;
    background: transparent;
    subcontrol-origin: margin;
}
QScrollBar::sub-line:vertical {
    subcontrol-position: top;
}
QScrollBar::add-line:vertical {
    subcontrol-position: bottom;
}
QScrollBar::sub-line:vertical:hover, QScrollBar::add-line:vertical:hover {
    background: #e8e8ed;
    border-radius: 4px;
}
QScrollBar::up-arrow:vertical {
    image: url(@spin-up@);
    width: 10px;
    height: 7px;
}
QScrollBar::down-arrow:vertical {
    image: url(@spin-down@);
    width: 10px;
    height: 7px;
}
QSplitter::handle:horizontal {
    background: transparent;
}
QSplitter::handle:horizontal:hover {
    background: #e8e8ed;
    border-radius: 4px;
}
QLabel#statusCard {
    background: #ffffff;
    border: 1px solid #dedee3;
    border-radius: 10px;
    padding: 10px;
    color: #6e6e73;
}
QStatusBar {
    background: #f5f5f7;
    color: #86868b;
}
QToolTip {
    background: #ffffff;
    color: #1d1d1f;
    border: 1px solid #d2d2d7;
}
)");
    // The closing @ belongs to the searched text, so "@spin-up@" does not match inside
    // "@spin-up-disabled@" and the order of the names is free. replace() changes every occurrence:
    // the spin box arrows and the scroll bar arrows share two of the drawings. A new mark in the
    // sheet needs its name in this list, or the mark stays in the url() as it is.
    for (const char *icon :
         {"spin-up", "spin-down", "spin-up-disabled", "spin-down-disabled", "check"})
        sheet.replace(QStringLiteral("@%1@").arg(QLatin1String(icon)),
                      themeIcon(QLatin1String(icon)));
    return sheet;
}

// Works on this one widget through the style it uses now; the widget must not be null.
void repolish(QWidget *widget)
{
    // Dropping the old look comes first, so that the polish() after it matches the selectors
    // against the current property values. In the opposite order the widget would be left
    // unpolished.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Declarations without a selector count for the widget the sheet is set on and also for the
// widgets inside it.
QString previewFrameStyleSheet()
{
    return QStringLiteral("background: #e9ebef; border: 1px solid #d2d2d7; border-radius: 12px;");
}

// Names the same three properties as the frame's sheet, so swapping one for the other changes
// background, border and corners together.
QString previewEdgeToEdgeStyleSheet()
{
    return QStringLiteral("background: #000000; border: none; border-radius: 0px;");
}

// While nothing is recorded the line gets no declarations of its own, and the colour and weight of
// the application sheet apply again.
QString recordingStatusStyleSheet(bool recording)
{
    return recording ? QStringLiteral("color: #c93442; font-weight: 600;") : QString();
}
