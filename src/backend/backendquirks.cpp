// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/backendquirks.h"

#include <QLibraryInfo>
#include <QVersionNumber>

// Works out which workarounds apply to a backend and Qt version; the set for the running process
// is computed on first use and then kept. Quirks start out false, so a backend that is neither
// FFmpeg nor GStreamer gets none.
BackendQuirks backendQuirks(MediaBackend backend, int qtMajor, int qtMinor)
{
    BackendQuirks quirks;
    const bool ffmpeg = backend == MediaBackend::FFmpeg;
    quirks.encodesCameraSampling = ffmpeg;
    quirks.startsSoundAtFirstSample = ffmpeg;
    quirks.recordsWithFileEncoderSettings = ffmpeg;
    quirks.writesMp4IndexOnlyAtEnd = ffmpeg;
    quirks.probesEveryHardwareDevice = ffmpeg;
    if (backend != MediaBackend::GStreamer)
        return quirks;
    // True for 6.4, false for 6.5 and for 5.15.
    const bool qt64 = qtMajor == 6 && qtMinor < 5;
    quirks.repeatsStartupCameras = qt64;
    quirks.previewSinkMayStayPaused = qt64;
    quirks.previewLatenessSkipsRecordedFrames = true;
    quirks.tearsEncoderDownOnError = true;
    quirks.reportsCameraErrorsToRecorderOnly = true;
    // This and the next flag were set to false above, where only FFmpeg turns them on.
    quirks.recordsWithFileEncoderSettings = true;
    quirks.writesMp4IndexOnlyAtEnd = true;
    return quirks;
}

const BackendQuirks &activeBackendQuirks()
{
    static const BackendQuirks quirks = [] {
        const QVersionNumber qt = QLibraryInfo::version();
        return backendQuirks(activeMediaBackend(), qt.majorVersion(), qt.minorVersion());
    }();
    return quirks;
}
