// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
    int width = 0;
    int height = 0;
    double durationS = 0;
    bool hasAudio = false;
    QString audioCodec;
    int audioSampleRate = 0;
    int audioChannels = 0;
};

Discovered discover(const QString &path);

// The settings x264 wrote into the stream of an H.264 file ("cabac=1 ref=1 ... keyint=60 ..."),
// by name; empty when the file holds no such note.
QMap<QString, QString> x264SettingsOfFile(const QString &path);
