// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class QIODevice;

struct DiagnosticsDevice
{
    QString name;
    QByteArray id;
    bool isDefault = false;
    int formatCount = 0;
};

// The capture format the camera was given; a zero width means the automatic choice.
struct DiagnosticsFormat
{
    int width = 0;
    int height = 0;
    QString pixelFormat;
    float maxFrameRate = 0;
};

// One hardware control as the camera holds it now.
struct DiagnosticsControl
{
    QString name;
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    bool supportsAuto = false;
    bool automatic = false;
};

// Everything the report states, taken at one moment.
struct DiagnosticsState
{
    QDateTime generatedAt;
    QString appVersion;
    QString buildId;
    QString qtVersion;
    QString operatingSystem;
    QString kernel;
    QString cpuArchitecture;
    QString systemLocale;
    QString languageSetting;
    QString selectedDevice;
    QString selectedFormat;
    bool previewRequested = false;
    bool cameraCreated = false;
    bool cameraActive = false;
    bool frameReceived = false;
    QSize lastFrameSize; // invalid when the preview holds no picture
    int cameraErrorCode = 0; // reported only when cameraCreated
    QString cameraErrorText;
    int recorderState = 0;
    int recorderErrorCode = 0;
    QString recorderErrorText;
    QString recorderOutput;
    bool mirrorHorizontal = false;
    bool flipVertical = false;
    int rotation = 0;
    QList<DiagnosticsDevice> devices; // as the window lists them
    QStringList messages; // the in-memory log, oldest first
    DiagnosticsFormat format;
    QList<DiagnosticsControl> controls; // as the hardware controls backend lists them
};

// "Key: value" lines, an empty line and the "[VideoDevices]" section, then another empty line
// and the "[Messages]" section: "Count" and "Message1"… with the recent log lines; last, after
// an empty line, the "[CameraSettings]" section of cameraSettingsLines().
QStringList diagnosticsReportLines(const DiagnosticsState &state);

// "[CameraSettings]", the format ("1280x720 MJPEG 30 fps", or "automatic"), "ControlCount" and
// for each control "Control1.Name", ".Value", ".Minimum", ".Maximum", ".Step" and ".Automatic"
// ("true", "false", or "unsupported" for a control without an automatic mode).
QStringList cameraSettingsLines(const DiagnosticsFormat &format,
                                const QList<DiagnosticsControl> &controls);

// The devices the window lists, in its order: the multimedia layer's entries whose ids the device
// list shows. Ghost entries that the list hides stay out; an id no longer reported is dropped.
QList<DiagnosticsDevice> listedDevices(const QList<QByteArray> &listedIds,
                                       const QList<DiagnosticsDevice> &reported);

// UTF-8 without byte order mark; every line, the last included, ends with a bare line feed.
QByteArray diagnosticsReportBytes(const QStringList &lines);

// "Lumivia-Diagnostics-yyyyMMdd-HHmmss.txt".
QString diagnosticsFileName(const QDateTime &time);

// True only when the device took every byte; a failed write (-1) counts as incomplete.
bool writeCompletely(QIODevice &device, const QByteArray &bytes);
