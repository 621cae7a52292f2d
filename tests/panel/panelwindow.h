// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/windowparts.h"
#include "window/mainwindow.h"

#include "fakecameracontrols.h"
#include "virtualcamera.h"

#include <QCameraDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QMediaDevices>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// A window whose hardware-controls backend is a FakeCameraControls the test can script, with
// short waits so that a camera starts within a moment of its choice.
class PanelWindow
{
public:
    explicit PanelWindow(const QList<CameraControlInfo> &deviceControls = {})
    {
        auto backend = std::make_unique<FakeCameraControls>();
        backend->deviceControls = deviceControls;
        fake = backend.get();
        CameraTimings timings;
        timings.startDelayMs = 0;
        timings.deviceSettleMs = 50;
        timings.noPictureMs = 600'000; // a silent camera stays as it started
        window = std::make_unique<MainWindow>(std::move(backend), QString(), timings);
        probe = std::make_unique<WindowParts>(*window);
    }

    ~PanelWindow()
    {
        probe.reset();
        window.reset();
        for (const int handle : std::as_const(m_plugged))
            VirtualCamera::unplug(handle);
        // Else the next window may still find these cameras, and open a device that is gone.
        const bool gone = QTest::qWaitFor([this] {
            const QList<QCameraDevice> listed = QMediaDevices::videoInputs();
            return std::none_of(listed.cbegin(), listed.cend(), [this](const QCameraDevice &d) {
                return m_names.contains(d.description());
            });
        });
        if (!gone)
            qWarning("the cameras of the panel stay listed: %s", qPrintable(m_names.join(", ")));
    }

    // A camera start as a user brings one about: the camera plugged in (once), chosen in the
    // list and started by the window. True once its panel is built and it runs
    // (a camera the test plugged itself may deliver pictures).
    [[nodiscard]] bool openCamera(const QString &name)
    {
        const qsizetype openedBefore = fake->calls.count(FakeCameraControls::openCall(name));
        const bool plugged = listedDevice(name).isNull();
        if (plugged) {
            VirtualCamera::CameraSpec setup;
            setup.displayName = name.toStdString();
            // The panel needs the start, not pictures, whose messages could come at any moment.
            setup.behaviour = VirtualCamera::Behaviour::Silent;
            m_plugged.append(VirtualCamera::plug(setup));
            m_names.append(name);
        }
        QComboBox *devices = probe->deviceCombo();
        const auto listedIndex = [devices, &name] {
            const QCameraDevice device = listedDevice(name);
            return device.isNull() ? -1 : devices->findData(device.id());
        };
        // The window reads the list again once a change has settled.
        if (!QTest::qWaitFor([&] { return listedIndex() >= 0; }, 10000)) {
            qWarning("\"%s\" never came into the window's list", qPrintable(name));
            return false;
        }
        const int index = listedIndex();
        qsizetype opened = fake->calls.count(FakeCameraControls::openCall(name));
        if (plugged && devices->currentIndex() == index) {
            opened = openedBefore; // the window chose the new camera itself
        } else if (devices->currentIndex() == index) {
            probe->refreshButton()->click(); // starts it again
        } else {
            devices->setCurrentIndex(index);
        }
        CameraConnection &connection = probe->connection();
        const bool started = QTest::qWaitFor(
            [&] {
                return fake->calls.count(FakeCameraControls::openCall(name)) > opened
                    && connection.device().description() == name
                    && (connection.state() == CameraConnection::State::WaitingForPicture
                        || connection.state() == CameraConnection::State::Previewing);
            },
            10000);
        if (!started)
            qWarning("\"%s\" did not start: %s", qPrintable(name),
                     qPrintable(probe->statusCard()->text()));
        return started;
    }

    QString status() const { return probe->statusCard()->text(); }

    FakeCameraControls *fake = nullptr;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WindowParts> probe;

private:
    static QCameraDevice listedDevice(const QString &name)
    {
        const QList<QCameraDevice> listed = QMediaDevices::videoInputs();
        const auto it = std::find_if(listed.cbegin(), listed.cend(),
                                     [&name](const auto &d) { return d.description() == name; });
        return it == listed.cend() ? QCameraDevice() : *it;
    }

    QList<int> m_plugged;
    QStringList m_names;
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
inline RowView findRow(WindowParts &probe, const QString &displayName)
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
