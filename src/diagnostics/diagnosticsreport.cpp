// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/diagnosticsreport.h"

#include <QFileDevice>

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString dataLine(const QString &key, const QString &value)
{
    // Both texts go in through one arg() call, which replaces the markers in a single pass. With
    // chained calls, a key containing "%2" would have that marker replaced by the value.
    return QStringLiteral("%1: %2").arg(key, value);
}

QString formatText(const DiagnosticsFormat &format)
{
    // A width of zero or less stands for no fixed format, and the other fields are then ignored.
    if (format.width <= 0)
        return QStringLiteral("automatic");
    // The numbers are filled in first and the two texts together last, so a percent sign in the
    // pixel format is never taken for a marker. Four significant digits keep fractional rates
    // readable: 29.97003 gives "29.97", and 30 gives "30".
    return QStringLiteral("%1x%2 %3 %4 fps")
        .arg(format.width)
        .arg(format.height)
        .arg(format.pixelFormat, QString::number(format.maxFrameRate, 'g', 4));
}

} // namespace

QStringList cameraSettingsLines(const DiagnosticsFormat &format,
                                const QList<DiagnosticsControl> &controls)
{
    QStringList lines {QStringLiteral("[CameraSettings]")};
    lines.append(dataLine(QStringLiteral("Format"), formatText(format)));
    lines.append(dataLine(QStringLiteral("ControlCount"), QString::number(controls.size())));
    // Keys count from one, so the control at index 0 is written as "Control1.Name",
    // "Control1.Value" and so on, and the last number equals ControlCount.
    for (int i = 0; i < controls.size(); ++i) {
        const DiagnosticsControl &control = controls.at(i);
        const QString prefix = QStringLiteral("Control%1.").arg(i + 1);
        lines.append(dataLine(prefix + QStringLiteral("Name"), control.name));
        lines.append(dataLine(prefix + QStringLiteral("Value"), QString::number(control.value)));
        lines.append(
            dataLine(prefix + QStringLiteral("Minimum"), QString::number(control.minimum)));
        lines.append(
            dataLine(prefix + QStringLiteral("Maximum"), QString::number(control.maximum)));
        lines.append(dataLine(prefix + QStringLiteral("Step"), QString::number(control.step)));
        // Three answers are possible: a control without an automatic mode reads "unsupported"
        // whatever its automatic flag holds, which keeps it distinct from one that is merely set
        // to manual.
        lines.append(dataLine(prefix + QStringLiteral("Automatic"),
                              control.supportsAuto ? boolText(control.automatic)
                                                   : QStringLiteral("unsupported")));
    }
    return lines;
}

// Builds the report from the given state alone, without querying any device. General lines come
// first, then the device, message and camera settings sections, each set off by an empty line and
// a bracketed title.
QStringList diagnosticsReportLines(const DiagnosticsState &state)
{
    QStringList lines;
    // Captures the list by reference, so each call appends to the report being built. Empty lines
    // and section titles bypass it because they have no key.
    const auto addLine = [&lines](const QString &key, const QString &value) {
        lines.append(dataLine(key, value));
    };

    addLine(QStringLiteral("GeneratedAt"), state.generatedAt.toString(Qt::ISODateWithMs));
    addLine(QStringLiteral("AppVersion"), state.appVersion);
    addLine(QStringLiteral("BuildId"), state.buildId);
    addLine(QStringLiteral("QtVersion"), state.qtVersion);
    addLine(QStringLiteral("OperatingSystem"), state.operatingSystem);
    addLine(QStringLiteral("Kernel"), state.kernel);
    addLine(QStringLiteral("CpuArchitecture"), state.cpuArchitecture);
    addLine(QStringLiteral("SystemLocale"), state.systemLocale);
    addLine(QStringLiteral("LanguageSetting"), state.languageSetting);
    addLine(QStringLiteral("SelectedDevice"), state.selectedDevice);
    addLine(QStringLiteral("SelectedFormat"), state.selectedFormat);
    addLine(QStringLiteral("PreviewRequested"), boolText(state.previewRequested));
    addLine(QStringLiteral("CameraCreated"), boolText(state.cameraCreated));
    addLine(QStringLiteral("CameraActive"), boolText(state.cameraActive));
    addLine(QStringLiteral("FrameReceived"), boolText(state.frameReceived));
    // Assuming nothing about a frame's content, a size counts as valid once neither side is
    // negative: 0x0 is printed as such, while a default-constructed QSize (-1, -1) gives "none".
    addLine(QStringLiteral("LastFrameSize"),
            state.lastFrameSize.isValid() ? QStringLiteral("%1x%2")
                                                .arg(state.lastFrameSize.width())
                                                .arg(state.lastFrameSize.height())
                                          : QStringLiteral("none"));
    // Without a camera both error lines are left out, so their absence differs from an error code
    // of 0. The recorder's lines below are written in either case.
    if (state.cameraCreated) {
        addLine(QStringLiteral("CameraErrorCode"), QString::number(state.cameraErrorCode));
        addLine(QStringLiteral("CameraErrorText"), state.cameraErrorText);
    }
    addLine(QStringLiteral("RecorderState"), QString::number(state.recorderState));
    addLine(QStringLiteral("RecorderErrorCode"), QString::number(state.recorderErrorCode));
    addLine(QStringLiteral("RecorderErrorText"), state.recorderErrorText);
    addLine(QStringLiteral("RecorderOutput"), state.recorderOutput);
    addLine(QStringLiteral("MirrorHorizontal"), boolText(state.mirrorHorizontal));
    addLine(QStringLiteral("FlipVertical"), boolText(state.flipVertical));
    addLine(QStringLiteral("Rotation"), QString::number(state.rotation));

    lines.append(QString());
    lines.append(QStringLiteral("[VideoDevices]"));
    addLine(QStringLiteral("Count"), QString::number(state.devices.size()));
    for (int i = 0; i < state.devices.size(); ++i) {
        const DiagnosticsDevice &device = state.devices.at(i);
        const QString prefix = QStringLiteral("Device%1").arg(i + 1);
        addLine(prefix + QStringLiteral(".Name"), device.name);
        // The id is raw bytes, so it is written as two hex digits per byte, which keeps it on one
        // line whatever it holds. An id starting with "/dev" starts with "2f646576" here.
        addLine(prefix + QStringLiteral(".Id"), QString::fromLatin1(device.id.toHex()));
        addLine(prefix + QStringLiteral(".Default"), boolText(device.isDefault));
        addLine(prefix + QStringLiteral(".FormatCount"), QString::number(device.formatCount));
    }

    lines.append(QString());
    lines.append(QStringLiteral("[Messages]"));
    addLine(QStringLiteral("Count"), QString::number(state.messages.size()));
    // Messages keep the order of the list, the first one becoming "Message1".
    for (int i = 0; i < state.messages.size(); ++i)
        addLine(QStringLiteral("Message%1").arg(i + 1), state.messages.at(i));

    lines.append(QString());
    // Appending a list adds its lines one by one, so the section continues the report directly
    // after the empty line.
    lines.append(cameraSettingsLines(state.format, state.controls));
    return lines;
}

// The result follows the order of listedIds, not of the reported devices, and ids nobody reported
// are dropped: listed b, a, c with reported a, b gives b, a. An id listed twice yields its device
// twice.
QList<DiagnosticsDevice> listedDevices(const QList<QByteArray> &listedIds,
                                       const QList<DiagnosticsDevice> &reported)
{
    QList<DiagnosticsDevice> devices;
    for (const QByteArray &id : listedIds) {
        for (const DiagnosticsDevice &device : reported) {
            if (device.id == id) {
                devices.append(device);
                // Only the first reported device with this id is taken; without the break,
                // duplicates in the report would add further entries.
                break;
            }
        }
    }
    return devices;
}

QByteArray diagnosticsReportBytes(const QStringList &lines)
{
    // Joining puts line feeds only between lines, so one more is added to end the last line. An
    // empty list therefore gives a single line feed.
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

QString diagnosticsFileName(const QDateTime &time)
{
    // The case of the pattern letters matters: MM is the month, mm the minutes. The time has no
    // separators, so 14:07:09 becomes "140709", and two calls within the same second give the same
    // name.
    return QStringLiteral("Lumivia-Diagnostics-%1.txt")
        .arg(time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

bool writeCompletely(QIODevice &device, const QByteArray &bytes)
{
    // A short write counts as failure just like the -1 of an error, and bytes already written stay
    // in the device. Empty input succeeds if the device accepts a write of zero bytes.
    if (device.write(bytes) != bytes.size())
        return false;
    // A file device keeps small writes in its buffer; only the flush hears the disk's answer.
    if (auto *file = qobject_cast<QFileDevice *>(&device))
        return file->flush();
    // Devices that are not files, such as a QBuffer, are judged by the write alone.
    return true;
}
