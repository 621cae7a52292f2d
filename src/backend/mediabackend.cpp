// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/mediabackend.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QMediaFormat>
#include <QVersionNumber>

// Works out which media backend Qt uses, first from the plugin library loaded in the process, then
// from the requested name and Qt version. activeMediaBackend() makes Qt load its plugin before it
// searches the library paths, and keeps the answer for the life of the process.
std::optional<MediaBackend> backendOfPluginLibrary(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    if (name.contains(QLatin1String("gstreamermediaplugin")))
        return MediaBackend::GStreamer;
    if (name.contains(QLatin1String("ffmpegmediaplugin")))
        return MediaBackend::FFmpeg;
    // Must come last: "gstreamermediaplugin" and "ffmpegmediaplugin" contain this text too.
    if (name.contains(QLatin1String("mediaplugin")))
        return MediaBackend::Other;
    return std::nullopt;
}

MediaBackend defaultMediaBackend(const QString &requested, int qtMajor, int qtMinor)
{
    if (requested == QLatin1String("gstreamer"))
        return MediaBackend::GStreamer;
    if (requested == QLatin1String("ffmpeg"))
        return MediaBackend::FFmpeg;
    // An unknown name gives Other rather than the version's default; the comparison is
    // case-sensitive.
    if (!requested.isEmpty())
        return MediaBackend::Other;
    // With nothing requested, 6.4 gives GStreamer, while 6.5 and 7.0 give FFmpeg.
    const bool ffmpegIsDefault = qtMajor > 6 || (qtMajor == 6 && qtMinor >= 5);
    return ffmpegIsDefault ? MediaBackend::FFmpeg : MediaBackend::GStreamer;
}

MediaBackend activeMediaBackend()
{
    static const MediaBackend backend = [] {
        // Any question about formats makes Qt load its backend plugin.
        QMediaFormat().supportedFileFormats(QMediaFormat::Encode);
        for (const QString &path : loadedLibraryPaths()) {
            if (const std::optional<MediaBackend> found = backendOfPluginLibrary(path))
                return *found;
        }
        // Reached when no loaded path names a media plugin; an unset variable reads as empty and
        // leaves the choice to the version.
        const QVersionNumber qt = QLibraryInfo::version();
        return defaultMediaBackend(qEnvironmentVariable("QT_MEDIA_BACKEND"), qt.majorVersion(),
                                   qt.minorVersion());
    }();
    return backend;
}

QString mediaBackendName(MediaBackend backend)
{
    switch (backend) {
    case MediaBackend::GStreamer:
        return QStringLiteral("gstreamer");
    case MediaBackend::FFmpeg:
        return QStringLiteral("ffmpeg");
    case MediaBackend::Other:
        break;
    }
    return QStringLiteral("other");
}
