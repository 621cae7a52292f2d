// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backend/mediabackend.h"

// Faults of particular Qt versions and media backends that the program works around. Each one is
// named here once, and decided at run time for the backend actually loaded, so that a fix for one
// backend never touches another. Dropping a Qt version means deleting its rows here.
struct BackendQuirks
{
    // Qt 6.4 GStreamer: cameras present at start are listed again under new ids once the event
    // loop runs, and the repeats stay behind as ghosts after unplug (DeviceListFilter).
    bool repeatsStartupCameras = false;
    // Qt 6.4 GStreamer: the preview's sink joins a playing pipeline and now and then never
    // leaves PAUSED; it is made to change state at once (preparePreviewPipelines).
    bool previewSinkMayStayPaused = false;
    // GStreamer: a preview that falls late asks the camera's decoder and converter, before the
    // tee, to skip frames (quality-of-service events), and the recording loses them too; the
    // preview's sink keeps its lateness to itself (preparePreviewPipelines).
    bool previewLatenessSkipsRecordedFrames = false;
    // GStreamer: an element error tears the encoder down before the muxer writes the MP4 index,
    // so a recording that ends in an error waits for the index first.
    bool tearsEncoderDownOnError = false;
    // GStreamer: camera failures reach only the recorder's error, never QCamera::errorOccurred.
    bool reportsCameraErrorsToRecorderOnly = false;
    // FFmpeg: the encoder picks the sampling nearest the camera's frames, so a YUYV camera is
    // recorded as H.264 4:2:2 and a JPEG camera as 10-bit 4:4:4, which browsers and phones do
    // not play; the recorder is fed 4:2:0 copies of the frames instead (RecordingFeed).
    bool encodesCameraSampling = false;
    // FFmpeg: the recorder opens its microphone only when a recording starts and counts the sound
    // from the first sample the source gives, so a source slow to start puts the sound track
    // behind the picture and ends it short; where the recorder takes the program's frames, the
    // program reads the microphone itself and gives it the sound of the picture's span
    // (RecordingFeed).
    bool startsSoundAtFirstSample = false;
    // Both: the recorder's H.264 encoder keeps its defaults, made for files rather than a live
    // camera (a look-ahead and a thread for every CPU, each holding frames); on GStreamer it also
    // never hears the recorder's quality and turns a YUY2 camera into High 4:2:2, which browsers
    // and phones do not play (prepareRecordingPipelines).
    bool recordsWithFileEncoderSettings = false;
    // FFmpeg: loading the backend probes every hardware device type FFmpeg knows, and VDPAU's
    // library prints to stderr where its driver is missing; the types to try are named before
    // the backend loads (prepareMediaBackendEnvironment).
    bool probesEveryHardwareDevice = false;
    // Both: the MP4 muxer writes its index only at the end, so a recording whose program dies
    // leaves a file nothing opens (prepareRecordingPipelines).
    bool writesMp4IndexOnlyAtEnd = false;
};

BackendQuirks backendQuirks(MediaBackend backend, int qtMajor, int qtMinor);

// The quirks of this process's backend and Qt version.
const BackendQuirks &activeBackendQuirks();
