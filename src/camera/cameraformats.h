// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCameraFormat>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVideoFrameFormat>

// The figures of a capture format that ordering, naming and the compatible choice use.
struct FormatSpec
{
    int width = 0;
    int height = 0;
    float maxFrameRate = 0;
    QVideoFrameFormat::PixelFormat pixelFormat = QVideoFrameFormat::Format_Invalid;
};

FormatSpec formatSpec(const QCameraFormat &format);
QList<FormatSpec> formatSpecs(const QList<QCameraFormat> &formats);

// Catalogue order: more pixels first, then the higher maximum frame rate.
bool precedesInCatalogue(const FormatSpec &a, const FormatSpec &b);
QList<QCameraFormat> catalogueOrder(QList<QCameraFormat> formats);

// "1920 × 1080   30 fps": the frame rate rounded to whole frames.
QString formatItemText(const FormatSpec &format);

// The name cameras and their tools give a pixel format: "MJPEG", "YUYV", "NV12", ...
QString pixelFormatName(QVideoFrameFormat::PixelFormat format);

// The list's texts, in its order; entries that would read alike name their pixel format too
// ("640 × 480   30 fps   MJPEG").
QStringList formatItemTexts(const QList<FormatSpec> &formats);

// How a chosen format is remembered: "1280x720 MJPEG 29.97".
QString formatSettingText(const FormatSpec &format);
// Index of the format a remembered text names, the earliest if several do; -1 if none does.
int formatIndexForSetting(const QList<FormatSpec> &formats, const QString &text);

// Distance from 1920 × 1080, plus a large penalty above 30.5 fps; 32-bit signed, wrapping.
qint32 compatibilityScore(const FormatSpec &format);

// Index of the lowest score, the earliest on a tie; -1 for an empty list.
int compatibleFormatIndex(const QList<FormatSpec> &formats);

// The compatible format of a device's own list, or a null format when the list is empty.
QCameraFormat compatibleFormat(const QList<QCameraFormat> &formats);
