// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCameraFormat>
#include <QList>
#include <QString>

// The three figures of a capture format that ordering, naming and the compatible choice use.
struct FormatSpec
{
    int width = 0;
    int height = 0;
    float maxFrameRate = 0;
};

FormatSpec formatSpec(const QCameraFormat &format);

// Catalogue order: more pixels first, then the higher maximum frame rate.
bool precedesInCatalogue(const FormatSpec &a, const FormatSpec &b);
QList<QCameraFormat> catalogueOrder(QList<QCameraFormat> formats);

// "1920 × 1080   30 fps": the frame rate rounded to whole frames.
QString formatItemText(const FormatSpec &format);

// Distance from 1920 × 1080, plus a large penalty above 30.5 fps; 32-bit signed, wrapping.
qint32 compatibilityScore(const FormatSpec &format);

// Index of the lowest score, the earliest on a tie; -1 for an empty list.
int compatibleFormatIndex(const QList<FormatSpec> &formats);

// The compatible format of a device's own list, or a null format when the list is empty.
QCameraFormat compatibleFormat(const QList<QCameraFormat> &formats);
