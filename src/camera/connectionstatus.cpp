// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/connectionstatus.h"

#include "camera/framerate.h"

#include <QCoreApplication>

namespace {

// Maps each state of the camera connection to what the window shows: a badge text, one of these
// three untranslated badge kinds, and a hint. The functions keep no state and translate on every
// call, so a status made earlier keeps the language it was made in. The Chinese literals are the
// lookup keys of the translations, and editing one detaches it from its translated text.
const QString kReady = QStringLiteral("ready");
const QString kWaiting = QStringLiteral("waiting");
const QString kError = QStringLiteral("error");

} // namespace

ConnectionStatus connectionStatus(CameraConnection::State state, const QString &detail,
                                  const QSize &pictureSize)
{
    using State = CameraConnection::State;
    // There is no default label, so a compiler that checks switches over enums can point out a
    // state added without a case.
    switch (state) {
    case State::Idle:
        return {};
    case State::Preparing:
        return {QCoreApplication::translate("Camera", "●  正在启动"), kWaiting,
                QCoreApplication::translate("Camera", "正在准备：%1").arg(detail)};
    case State::Starting:
        return {QCoreApplication::translate("Camera", "●  正在启动"), kWaiting,
                QCoreApplication::translate("Camera", "正在启动：%1").arg(detail)};
    case State::StartingCompatible:
        return {QCoreApplication::translate("Camera", "●  正在启动"), kWaiting,
                QCoreApplication::translate("Camera", "正在使用兼容格式重试：%1").arg(detail)};
    case State::WaitingForPicture:
        return {QCoreApplication::translate("Camera", "●  等待画面"), kWaiting,
                QCoreApplication::translate("Camera", "摄像头正在运行")};
    case State::Running:
        // The first picture came before the camera said it runs; its badge stays.
        return {QString(), QString(), QCoreApplication::translate("Camera", "摄像头正在运行")};
    // The only case that uses pictureSize; the detail is not shown here.
    case State::Previewing:
        return {QCoreApplication::translate("Camera", "●  预览正常"), kReady,
                previewReadyText(pictureSize)};
    case State::Stopped:
        return {QCoreApplication::translate("Camera", "●  已停止"), kWaiting,
                QCoreApplication::translate("Camera", "摄像头已停止")};
    case State::Error:
        return {QCoreApplication::translate("Camera", "●  摄像头错误"), kError,
                QCoreApplication::translate("Camera", "摄像头错误：%1").arg(detail)};
    // The detail is the restart's number, so "1" reads as 1/2. The 2 is fixed text and has to
    // follow CameraConnection::kMaximumRestarts, in the translations too.
    case State::Retrying:
        return {
            QCoreApplication::translate("Camera", "●  正在重试"), kWaiting,
            QCoreApplication::translate("Camera", "尚未收到画面，正在重新建立摄像头连接（%1/2）…")
                .arg(detail)};
    // Shown as waiting, although hasFailed() counts this state as a failure, because the hint
    // tells the user that the camera is expected back. NoVideo asks for the user's help and is
    // shown as an error.
    case State::Disconnected:
        return {QCoreApplication::translate("Camera", "●  等待重连"), kWaiting,
                QCoreApplication::translate("Camera", "USB 摄像头已断开，等待重新连接…")};
    case State::NoVideo:
        return {
            QCoreApplication::translate("Camera", "●  无视频画面"), kError,
            QCoreApplication::translate("Camera", "USB 摄像头没有返回画面，请重新插拔后再试。")};
    case State::FormatWithoutPicture:
        // The camera still runs; only the hint changes.
        return {
            QString(), QString(),
            QCoreApplication::translate("Camera", "当前格式没有收到画面，请改回“自动（推荐）”。")};
    case State::DevicesChanging:
        return {QCoreApplication::translate("Camera", "●  设备变化"), kWaiting,
                QCoreApplication::translate("Camera", "检测到摄像头变化，正在重新连接…")};
    }
    // Reached only by a value outside the enumerators; it gets the same default status as Idle.
    return {};
}

// Stands apart from the states and leaves the hint empty, as no device's description is passed in.
ConnectionStatus connectingStatus()
{
    return {QCoreApplication::translate("Camera", "●  正在连接"), kWaiting, QString()};
}

ConnectionStatus noCameraStatus()
{
    return {QCoreApplication::translate("Camera", "●  未连接"), kError,
            QCoreApplication::translate("Camera", "未检测到摄像头，请连接 USB 摄像头后刷新。")};
}
