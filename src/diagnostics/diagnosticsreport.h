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
    QList<DiagnosticsDevice> devices;
};

// "Key: value" lines, then an empty line and the "[VideoDevices]" section.
QStringList diagnosticsReportLines(const DiagnosticsState &state);

// UTF-8 without byte order mark; every line, the last included, ends with a bare line feed.
QByteArray diagnosticsReportBytes(const QStringList &lines);

// "Lumivia-Diagnostics-yyyyMMdd-HHmmss.txt".
QString diagnosticsFileName(const QDateTime &time);

// True only when the device took every byte; a failed write (-1) counts as incomplete.
bool writeCompletely(QIODevice &device, const QByteArray &bytes);
