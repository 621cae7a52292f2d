// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/mainwindowprobe.h"
#include "support/quickwindow.h"
#include "window/mainwindow.h"

#include "fakecameracontrols.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <memory>

// A window whose hardware-controls backend is a FakeCameraControls the test can script.
class PanelWindow
{
public:
    explicit PanelWindow(const QList<CameraControlInfo> &deviceControls = {})
    {
        auto backend = std::make_unique<FakeCameraControls>();
        backend->deviceControls = deviceControls;
        fake = backend.get();
        window = quickWindow(std::move(backend));
        probe = std::make_unique<MainWindowProbe>(*window);
    }

    ~PanelWindow()
    {
        probe.reset();
        window.reset();
    }

    // What a camera start does for the panel: bind the backend, then rebuild.
    void openCamera(const QString &name)
    {
        fake->open(name);
        probe->setCurrentCameraName(name);
        probe->rebuildControlsPanel();
    }

    QString status() const { return probe->statusCard()->text(); }

    FakeCameraControls *fake = nullptr;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
};

// The widgets of one control row.
struct RowView
{
    QWidget *container = nullptr;
    QLabel *name = nullptr;
    QSpinBox *spinBox = nullptr;
    QCheckBox *autoCheck = nullptr;
    QSlider *slider = nullptr;
    QLabel *hint = nullptr;

    bool isValid() const { return name && spinBox && autoCheck && slider && hint; }
};

inline RowView rowView(QWidget *container)
{
    RowView row;
    row.container = container;
    for (QLabel *label : container->findChildren<QLabel *>()) {
        if (label->objectName() == QLatin1String("secondaryText"))
            row.hint = label;
        else
            row.name = label;
    }
    row.spinBox = container->findChild<QSpinBox *>();
    row.autoCheck = container->findChild<QCheckBox *>();
    row.slider = container->findChild<QSlider *>();
    return row;
}

// A layout's content in order: a label as its text, a control row as "row:" and its name.
inline QStringList layoutContent(QLayout *layout)
{
    QStringList content;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget *widget = layout->itemAt(i)->widget();
        if (!widget)
            content.append(QStringLiteral("<not a widget>"));
        else if (auto *label = qobject_cast<QLabel *>(widget))
            content.append(label->text());
        else
            content.append(QStringLiteral("row:") + rowView(widget).name->text());
    }
    return content;
}

// The row showing `displayName` in either controls layout; invalid when there is none.
inline RowView findRow(MainWindowProbe &probe, const QString &displayName)
{
    for (QLayout *layout : {static_cast<QLayout *>(probe.imageControlsLayout()),
                            static_cast<QLayout *>(probe.lensControlsLayout())}) {
        for (int i = 0; i < layout->count(); ++i) {
            QWidget *widget = layout->itemAt(i)->widget();
            if (!widget || qobject_cast<QLabel *>(widget))
                continue;
            const RowView row = rowView(widget);
            if (row.name && row.name->text() == displayName)
                return row;
        }
    }
    return {};
}
