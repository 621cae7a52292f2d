// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The Qt Multimedia backend that runs the cameras and the recorder in this process.
enum class MediaBackend { GStreamer, FFmpeg, Other };

// The backend a loaded plugin library belongs to, from its file path; nothing for other libraries.
std::optional<MediaBackend> backendOfPluginLibrary(const QString &path);

// The backend Qt picks when no plugin is seen loaded: QT_MEDIA_BACKEND if set, else the default of
// that Qt version on Linux (GStreamer before 6.5, FFmpeg since).
MediaBackend defaultMediaBackend(const QString &requested, int qtMajor, int qtMinor);

// The backend of this process, decided once from the plugin Qt actually loaded. Loads Qt
// Multimedia's backend when nothing has done so yet.
MediaBackend activeMediaBackend();

QString mediaBackendName(MediaBackend backend);

// Paths of the shared libraries mapped into this process; empty where the platform does not say.
QStringList loadedLibraryPaths();
