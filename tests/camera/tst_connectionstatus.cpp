// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/connectionstatus.h"

#include <QtTest>

using State = CameraConnection::State;

// Lets a ConnectionStatus sit in a QVariant, which is how QtTest keeps the values of a column;
// addColumn and QFETCH need the type known to the meta-type system.
Q_DECLARE_METATYPE(ConnectionStatus)

namespace {

// The size is fixed at 1280 × 720, so the previewing row can spell out "1280 × 720"; the texts
// expected for the other states name no size.
ConnectionStatus at(State state, const QString &detail = QString())
{
    return connectionStatus(state, detail, QSize(1280, 720));
}

// An empty text leaves what is shown as it is.
void addRow(const char *name, const ConnectionStatus &status, const QString &badgeText,
            const QString &badgeState, const QString &statusText)
{
    QTest::newRow(name) << status << badgeText << badgeState << statusText;
}

} // namespace

// QtTest pairs the two slots by name: texts_data() fills the table once, then texts() runs once
// for each row. A renamed slot must keep the _data suffix or its rows are no longer used.
class TestConnectionStatus : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
};

void TestConnectionStatus::texts_data()
{
    QTest::addColumn<ConnectionStatus>("status");
    QTest::addColumn<QString>("badgeText");
    QTest::addColumn<QString>("badgeState");
    QTest::addColumn<QString>("statusText");

    // A null QString equals an empty one, so a row using keep matches either.
    const QString keep;
    addRow("idle changes nothing", at(State::Idle), keep, keep, keep);
    addRow("preparing names the device", at(State::Preparing, "Desk Cam"), "●  正在启动", "waiting",
           "正在准备：Desk Cam");
    addRow("starting names the device", at(State::Starting, "Desk Cam"), "●  正在启动", "waiting",
           "正在启动：Desk Cam");
    addRow("the compatible restart names the device", at(State::StartingCompatible, "Desk Cam"),
           "●  正在启动", "waiting", "正在使用兼容格式重试：Desk Cam");
    addRow("active without a picture waits for one", at(State::WaitingForPicture), "●  等待画面",
           "waiting", "摄像头正在运行");
    addRow("running again keeps the badge of the picture", at(State::Running), keep, keep,
           "摄像头正在运行");
    addRow("previewing names the picture's size", at(State::Previewing), "●  预览正常", "ready",
           "预览正常：1280 × 720");
    addRow("stopped", at(State::Stopped), "●  已停止", "waiting", "摄像头已停止");
    addRow("an error carries the camera's text", at(State::Error, "Device busy"), "●  摄像头错误",
           "error", "摄像头错误：Device busy");
    // For a retry the detail is the number of the attempt as text: "1" turns into （1/2）. The total
    // is not passed in.
    addRow("a restart counts out of two", at(State::Retrying, "1"), "●  正在重试", "waiting",
           "尚未收到画面，正在重新建立摄像头连接（1/2）…");
    addRow("a vanished camera waits for the reconnect", at(State::Disconnected), "●  等待重连",
           "waiting", "USB 摄像头已断开，等待重新连接…");
    addRow("no picture after the restarts is an error", at(State::NoVideo), "●  无视频画面",
           "error", "USB 摄像头没有返回画面，请重新插拔后再试。");
    addRow("a format without a picture only hints", at(State::FormatWithoutPicture), keep, keep,
           "当前格式没有收到画面，请改回“自动（推荐）”。");
    addRow("before the first list, only the badge", connectingStatus(), "●  正在连接", "waiting",
           keep);
    addRow("no camera listed", noCameraStatus(), "●  未连接", "error",
           "未检测到摄像头，请连接 USB 摄像头后刷新。");
    addRow("the list changed", at(State::DevicesChanging), "●  设备变化", "waiting",
           "检测到摄像头变化，正在重新连接…");
}

void TestConnectionStatus::texts()
{
    QFETCH(ConnectionStatus, status);
    // QTEST compares with the named column of the current row. A mismatch leaves the function, so
    // the later texts of that row go unchecked.
    QTEST(status.badgeText, "badgeText");
    QTEST(status.badgeState, "badgeState");
    QTEST(status.statusText, "statusText");
}

QTEST_GUILESS_MAIN(TestConnectionStatus)
#include "tst_connectionstatus.moc"
