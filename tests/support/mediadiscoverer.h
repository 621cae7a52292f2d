// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QMap>
#include <QString>

// What gst-discoverer-1.0, a reader that is not ours, makes of a media file.
struct Discovered
{
    bool readable = false;
    bool hasVideo = false;
    QString videoCodec;
    QString videoChroma; // "4:2:0", "4:2:2", ... where the demuxer says
    int videoBitDepth = 0; // of the luma, where the demuxer says
    // As GStreamer names it: "bt601" and "bt709" are limited range with all of matrix, transfer
    // and primaries set; otherwise range:matrix:transfer:primaries ("1:4:0:0" is full-range
    // BT.601 with the rest unknown). Empty where the stream says nothing.
    QString videoColorimetry;
    int width = 0;
    int height = 0;
    double durationS = 0;
    bool hasAudio = false;
    QString audioCodec;
    int audioSampleRate = 0;
    int audioChannels = 0;
};

Discovered discover(const QString &path);

// Empty when the sound track of an MP4 (48 kHz AAC) is as long as its picture, to within
// toleranceS; otherwise what the two lengths are.
QString soundLengthMismatch(const QString &path, double toleranceS = 0.3);

// The settings x264 wrote into the stream of an H.264 file ("cabac=1 ref=1 ... keyint=60 ..."),
// by name; empty when the file holds no such note.
QMap<QString, QString> x264SettingsOfFile(const QString &path);

// The first picture of the file at path as a player built on GStreamer shows it, turned as the
// file says; a null image when it cannot be decoded.
QImage firstShownPicture(const QString &path);
