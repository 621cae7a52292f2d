// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's FFmpeg recorder opens libx264 and the MP4 muxer with options of its own and takes none from
// the program. So the program defines the FFmpeg functions that open them and exports them
// (ffmpeghooks.list): the dynamic linker binds Qt's plugin to these definitions before FFmpeg's,
// and they add the program's options and call FFmpeg's own; the frames sent to the sound encoder
// tell whether the microphone still delivers. Until a recorder is prepared on the FFmpeg backend,
// they only pass each call on.
#include "backend/recordingbackends.h"
#include "backend/recordingpipeline.h"

#include "backend/mediabackend.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <atomic>
#include <cerrno>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcFfmpegHooks, "lumivia.backend.ffmpeg")

// FFmpeg's types stay opaque here: options go in by name, codecs are compared by address.
extern "C" {
struct AVCodec;
struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
int avcodec_open2(AVCodecContext *context, const AVCodec *codec, AVDictionary **options);
int avcodec_send_frame(AVCodecContext *context, const AVFrame *frame);
int avformat_write_header(AVFormatContext *context, AVDictionary **options);
}

namespace {

std::atomic<bool> g_liveEncoder {false};
std::atomic<bool> g_crashSafeMp4 {false};
std::atomic<bool> g_countsSound {false};
// The recorder's sound encoder, opened last; only compared.
std::atomic<AVCodecContext *> g_soundEncoder {nullptr};

// The head of FFmpeg's AVCodec, unchanged since its first release.
struct CodecHead
{
    const char *name;
    const char *longName;
    int mediaType;
};
constexpr int kAudioMediaType = 1; // AVMEDIA_TYPE_AUDIO

struct Ffmpeg
{
    int (*openCodec)(AVCodecContext *, const AVCodec *, AVDictionary **) = nullptr;
    int (*writeHeader)(AVFormatContext *, AVDictionary **) = nullptr;
    int (*sendFrame)(AVCodecContext *, const AVFrame *) = nullptr;
    int (*isEncoder)(const AVCodec *) = nullptr;
    const AVCodec *(*findEncoder)(const char *) = nullptr;
    int (*setOption)(AVDictionary **, const char *, const char *, int) = nullptr;
    void (*freeOptions)(AVDictionary **) = nullptr;
};

// symbol as the first loaded library whose file name starts with library defines it (or one it
// depends on: the dictionary functions live in libavutil).
template<typename Function> Function ffmpegFunction(const char *library, const char *symbol)
{
    for (const QString &path : loadedLibraryPaths()) {
        if (!QFileInfo(path).fileName().startsWith(QLatin1String(library)))
            continue;
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle)
            continue;
        // Looked up from the library itself, not from the program, whose definition comes first.
        void *found = dlsym(handle, symbol);
        dlclose(handle); // the library's own users keep it loaded
        if (found)
            return reinterpret_cast<Function>(found);
    }
    return nullptr;
}

// Looked up on the first call, by when the caller has loaded FFmpeg.
const Ffmpeg &ffmpeg()
{
    static const Ffmpeg functions = [] {
        Ffmpeg found;
        found.openCodec
            = ffmpegFunction<decltype(found.openCodec)>("libavcodec.so", "avcodec_open2");
        found.sendFrame
            = ffmpegFunction<decltype(found.sendFrame)>("libavcodec.so", "avcodec_send_frame");
        found.isEncoder
            = ffmpegFunction<decltype(found.isEncoder)>("libavcodec.so", "av_codec_is_encoder");
        found.findEncoder = ffmpegFunction<decltype(found.findEncoder)>(
            "libavcodec.so", "avcodec_find_encoder_by_name");
        found.setOption = ffmpegFunction<decltype(found.setOption)>("libavcodec.so", "av_dict_set");
        found.freeOptions
            = ffmpegFunction<decltype(found.freeOptions)>("libavcodec.so", "av_dict_free");
        found.writeHeader = ffmpegFunction<decltype(found.writeHeader)>("libavformat.so",
                                                                        "avformat_write_header");
        return found;
    }();
    return functions;
}

// A function FFmpeg lacks here fails as FFmpeg fails an operation it does not implement.
constexpr int kNotImplemented = -ENOSYS;

// Calls open with the caller's options (or a dictionary of its own where the caller has none) and
// the added ones; what names the opened encoder or muxer in a warning.
template<typename Open>
int openWithOptions(const Ffmpeg &functions, AVDictionary **options,
                    const QList<FfmpegOption> &added, const char *what, Open open)
{
    AVDictionary *own = nullptr;
    AVDictionary **used = options ? options : &own;
    bool accepted = functions.setOption != nullptr;
    for (auto option = added.begin(); accepted && option != added.end(); ++option) {
        const int set
            = functions.setOption(used, option->first.constData(), option->second.constData(), 0);
        accepted = set >= 0;
    }
    if (!accepted)
        qCWarning(lcFfmpegHooks) << what << "keeps Qt's settings: an option was refused";
    const int result = open(used);
    if (functions.freeOptions)
        functions.freeOptions(&own);
    return result;
}

} // namespace

extern "C" int avcodec_open2(AVCodecContext *context, const AVCodec *codec, AVDictionary **options)
{
    const Ffmpeg &functions = ffmpeg();
    if (!functions.openCodec) {
        qCCritical(lcFfmpegHooks) << "FFmpeg's avcodec_open2 was not found";
        return kNotImplemented;
    }
    if (g_countsSound && codec && functions.isEncoder && functions.isEncoder(codec)
        && reinterpret_cast<const CodecHead *>(codec)->mediaType == kAudioMediaType)
        g_soundEncoder = context;
    if (!g_liveEncoder || !codec || !functions.findEncoder
        || codec != functions.findEncoder("libx264"))
        return functions.openCodec(context, codec, options);
    return openWithOptions(
        functions, options,
        ffmpegLiveH264Options(recordingQuality(), recordingPictureSize(), recordingFrameRate(),
                              QThread::idealThreadCount()),
        "libx264", [&](AVDictionary **used) { return functions.openCodec(context, codec, used); });
}

extern "C" int avcodec_send_frame(AVCodecContext *context, const AVFrame *frame)
{
    const Ffmpeg &functions = ffmpeg();
    if (!functions.sendFrame) {
        qCCritical(lcFfmpegHooks) << "FFmpeg's avcodec_send_frame was not found";
        return kNotImplemented;
    }
    if (frame && context == g_soundEncoder.load())
        noteRecordingMicrophoneSound();
    return functions.sendFrame(context, frame);
}

extern "C" int avformat_write_header(AVFormatContext *context, AVDictionary **options)
{
    const Ffmpeg &functions = ffmpeg();
    if (!functions.writeHeader) {
        qCCritical(lcFfmpegHooks) << "FFmpeg's avformat_write_header was not found";
        return kNotImplemented;
    }
    if (!g_crashSafeMp4)
        return functions.writeHeader(context, options);
    // Qt's recorder writes only MP4 in this program; other muxers leave these options unused.
    return openWithOptions(
        functions, options, ffmpegCrashSafeMp4Options(), "the MP4 muxer",
        [&](AVDictionary **used) { return functions.writeHeader(context, used); });
}

void prepareFfmpegRecordingPipelines(const BackendQuirks &quirks)
{
    g_liveEncoder = quirks.recordsWithFileEncoderSettings;
    g_crashSafeMp4 = quirks.writesMp4IndexOnlyAtEnd;
    g_countsSound = true;
    countRecordingMicrophoneSounds();
}
