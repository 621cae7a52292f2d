// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/recordingbackends.h"
#include "backend/recordingpipeline.h"

#include "backend/gstreamerhooks.h"
#include "backend/planeflip.h"

#include <QByteArray>
#include <QThread>

#include <gst/pbutils/encoding-profile.h>
#include <gst/video/video.h>

#include <atomic>

namespace {

// A recording cut off by a crash loses at most the fragment being written.
constexpr guint kFragmentMs = 500;

std::atomic<bool> g_liveEncoder {false};
std::atomic<bool> g_fragmentedMp4 {false};

bool isRecorderEncodeBin(GstElement *element)
{
    // Qt's recorder makes the only encodebin, under this name.
    return g_strcmp0(G_OBJECT_TYPE_NAME(element), "GstEncodeBin") == 0
        && g_strcmp0(GST_OBJECT_NAME(element), "encodebin") == 0;
}

// Qt adds the recorder's file sink next to its encodebin.
bool isRecorderFileSink(GstBin *bin, GstElement *element)
{
    if (g_strcmp0(factoryNameOf(element), "filesink") != 0)
        return false;
    GstElement *encodeBin = gst_bin_get_by_name(bin, "encodebin");
    if (!encodeBin)
        return false;
    const bool sibling
        = isRecorderEncodeBin(encodeBin) && GST_OBJECT_PARENT(encodeBin) == GST_OBJECT_CAST(bin);
    gst_object_unref(encodeBin);
    return sibling;
}

void setProperty(GstElement *element, const char *name, const char *value)
{
    gst_util_set_object_arg(G_OBJECT(element), name, value);
}

// x264enc's defaults suit files: preset medium with a 40-frame look-ahead and a thread for every
// CPU hold hundreds of MB of raw frames and fall behind a 1080p camera on two CPUs. Without
// look-ahead or B-frames it encodes each frame as it comes, at a constant quantizer in place of
// the fixed 2 Mbit/s that starves 4K and wastes bits on a still picture.
void setUpLiveH264Encoder(GstElement *encoder)
{
    const int threads = h264EncoderThreadsFor(recordingPictureSize(), recordingFrameRate(),
                                              QThread::idealThreadCount());
    setProperty(encoder, "speed-preset", "veryfast");
    setProperty(encoder, "tune", "zerolatency");
    setProperty(encoder, "key-int-max", QByteArray::number(kH264KeyframeInterval).constData());
    // A constant quantizer: the bit rate, 2 Mbit/s by default, is then not used.
    setProperty(encoder, "pass", "quant");
    setProperty(encoder, "quantizer",
                QByteArray::number(h264QuantizerFor(recordingQuality())).constData());
    setProperty(encoder, "threads", QByteArray::number(threads).constData());
    setProperty(encoder, "option-string", kH264LiveOptions);
}

// Sound reaches the encodebin at the rate the microphone's source settled on, 44.1 kHz from
// PulseAudio unless asked, and in stereo; restricted, the encodebin converts it.
void restrictSound(GstEncodingProfile *stream)
{
    GstCaps *restriction
        = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, recordingSoundSampleRate(),
                              "channels", G_TYPE_INT, recordingSoundChannels(), nullptr);
    gst_encoding_profile_set_restriction(stream, restriction); // takes the caps
}

// AAC encoders that the encodebin may pick, all with a bit rate in bits per second.
bool isAacEncoder(const char *factory)
{
    for (const char *name : {"avenc_aac", "voaacenc", "fdkaacenc", "faac"}) {
        if (g_strcmp0(factory, name) == 0)
            return true;
    }
    return false;
}

// The samples an AAC encoder puts before the sound, which GStreamer 1.22's MP4 muxer leaves
// unmarked: a click fed in comes out this much later once decoded. Others are not known here.
int aacEncoderDelaySamples(const char *factory)
{
    if (g_strcmp0(factory, "voaacenc") == 0)
        return 1600;
    if (g_strcmp0(factory, "avenc_aac") == 0)
        return 1024;
    return 0;
}

// The colorimetry GStreamer names for a recording's colours: limited range with matrix,
// transfer and primaries of the standard.
const char *gstColorimetryOf(RecordingColours colours)
{
    return colours == RecordingColours::Bt709 ? GST_VIDEO_COLORIMETRY_BT709
                                              : GST_VIDEO_COLORIMETRY_BT601;
}

// Mirrors and flips each frame on its way into the encoder; the flips are those set when the
// recording started. Frames the encoder shares with the preview are copied first.
GstPadProbeReturn flipFrame(GstPad *pad, GstPadProbeInfo *info, gpointer flipsBits)
{
    const auto bits = GPOINTER_TO_UINT(flipsBits);
    const bool mirrored = bits & 1;
    const bool flipped = bits & 2;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstVideoInfo video;
    const bool known = caps && gst_video_info_from_caps(&video, caps);
    if (caps)
        gst_caps_unref(caps);
    // Packed 4:2:2 would need its pixel pairs taken apart; the encoder gets planar 4:2:0 here.
    if (!known || GST_VIDEO_INFO_IS_RGB(&video) || GST_VIDEO_FORMAT_INFO_HAS_PALETTE(video.finfo)
        || GST_VIDEO_INFO_FORMAT(&video) == GST_VIDEO_FORMAT_YUY2
        || GST_VIDEO_INFO_FORMAT(&video) == GST_VIDEO_FORMAT_UYVY)
        return GST_PAD_PROBE_OK;
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &video, buffer, GST_MAP_READWRITE))
        return GST_PAD_PROBE_OK;
    guint done = 0; // planes done, one bit each
    for (guint component = 0; component < GST_VIDEO_FRAME_N_COMPONENTS(&frame); ++component) {
        const guint plane = GST_VIDEO_FORMAT_INFO_PLANE(video.finfo, component);
        if (done & (1u << plane))
            continue;
        done |= 1u << plane;
        flipPlane(static_cast<uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane)),
                  GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane),
                  GST_VIDEO_FRAME_COMP_WIDTH(&frame, component),
                  GST_VIDEO_FRAME_COMP_HEIGHT(&frame, component),
                  GST_VIDEO_FRAME_COMP_PSTRIDE(&frame, component), mirrored, flipped);
    }
    gst_video_frame_unmap(&frame);
    return GST_PAD_PROBE_OK;
}

void flipFramesInto(GstElement *encoder)
{
    const RecordingFlips flips = recordingFlips();
    if (!flips.any())
        return;
    GstPad *sink = gst_element_get_static_pad(encoder, "sink");
    if (!sink)
        return;
    const guint bits = (flips.mirrored ? 1 : 0) | (flips.flipped ? 2 : 0);
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, flipFrame, GUINT_TO_POINTER(bits), nullptr);
    gst_object_unref(sink);
}

// Asked for nothing, x264 keeps the camera's chroma and makes High 4:2:2 of a YUY2 camera (and
// of most MJPEG ones); asked for High, it takes 4:2:0, converted inside the encodebin. The
// encodebin's converter also brings every camera's picture to the recording's colours: an MJPEG
// camera's full-range JPEG colours would otherwise go into the file as they are. The stream
// profile still holds the format here: the muxer comes first, the streams on request.
void adjustStreamProfiles(GstBin *encodeBin)
{
    GstEncodingProfile *profile = nullptr;
    g_object_get(encodeBin, "profile", &profile, nullptr);
    if (!profile)
        return;
    if (GST_IS_ENCODING_CONTAINER_PROFILE(profile)) {
        for (const GList *item
             = gst_encoding_container_profile_get_profiles(GST_ENCODING_CONTAINER_PROFILE(profile));
             item; item = item->next) {
            auto *stream = static_cast<GstEncodingProfile *>(item->data);
            if (GST_IS_ENCODING_AUDIO_PROFILE(stream)) {
                restrictSound(stream);
                continue;
            }
            if (!g_liveEncoder)
                continue;
            GstCaps *format = gst_encoding_profile_get_format(stream);
            if (!format)
                continue;
            const GstStructure *structure
                = gst_caps_get_size(format) == 1 ? gst_caps_get_structure(format, 0) : nullptr;
            if (structure && gst_structure_has_name(structure, "video/x-h264")
                && !gst_structure_has_field(structure, "profile")) {
                GstCaps *high = gst_caps_copy(format);
                gst_caps_set_simple(high, "profile", G_TYPE_STRING, "high", nullptr);
                gst_encoding_profile_set_format(stream, high);
                gst_caps_unref(high);
                GstCaps *colours = gst_caps_new_simple(
                    "video/x-raw", "colorimetry", G_TYPE_STRING,
                    gstColorimetryOf(recordingColoursFor(recordingPictureSize())), nullptr);
                gst_encoding_profile_set_restriction(stream, colours); // takes colours
            }
            gst_caps_unref(format);
        }
    }
    gst_encoding_profile_unref(profile);
}

// Fragments, each with its own index, reach the disk as the recording goes, so a crash keeps all
// but the last one; at the end the muxer writes one index for the whole file, as players expect.
void setUpFragmentedMuxer(GstElement *muxer)
{
    g_object_set(muxer, "fragment-duration", kFragmentMs, nullptr);
    setProperty(muxer, "fragment-mode", "first-moov-then-finalise");
}

GstPadProbeReturn noteMicrophoneSound(GstPad *, GstPadProbeInfo *, gpointer)
{
    setRecordingMicrophoneDelivers(true);
    noteRecordingMicrophoneSound();
    return GST_PAD_PROBE_OK;
}

// Qt's audio input is a bin of this name; the microphone's source in it is made again for each
// device, under the second name.
bool isRecorderMicrophone(GstBin *bin, GstElement *element)
{
    return g_strcmp0(GST_OBJECT_NAME(bin), "audioInput") == 0
        && g_strcmp0(GST_OBJECT_NAME(element), "audiosrc") == 0;
}

void watchMicrophone(GstElement *source)
{
    GstPad *pad = gst_element_get_static_pad(source, "src");
    if (!pad)
        return;
    setRecordingMicrophoneDelivers(false);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, noteMicrophoneSound, nullptr, nullptr);
    gst_object_unref(pad);
}

// The elements of the branch that Qt adds to the running pipeline for a recording: the encodebin,
// its file sink, and a caps filter per stream between the stream's tee and the encodebin.
bool isRecorderBranchElement(GstBin *bin, GstElement *element)
{
    if (!GST_IS_PIPELINE(bin))
        return false;
    if (g_strcmp0(factoryNameOf(element), "capsfilter") == 0) {
        const char *name = GST_OBJECT_NAME(element);
        return g_strcmp0(name, "encoderVideoCapsFilter") == 0
            || g_strcmp0(name, "encoderAudioCapsFilter") == 0;
    }
    return isRecorderEncodeBin(element) || isRecorderFileSink(bin, element);
}

void configureRecorderElement(GstBin *bin, GstElement *element)
{
    if (isRecorderMicrophone(bin, element)) {
        watchMicrophone(element);
        return;
    }
    if (isRecorderBranchElement(bin, element)) {
        // Buffered, the index of the last fragment would wait in memory for the next one.
        if (g_fragmentedMp4 && isRecorderFileSink(bin, element))
            setProperty(element, "buffer-mode", "unbuffered");
        // Qt links the branch to the running tee first and starts it after: a buffer reaching a
        // stopped element comes back as "flushing", the tee hands that to the camera's or the
        // microphone's source, and a live source then stops for good. Started as it joins, the
        // branch takes the first buffer.
        gst_element_sync_state_with_parent(element);
        return;
    }
    if (!isRecorderEncodeBin(GST_ELEMENT_CAST(bin)))
        return;
    const char *factory = factoryNameOf(element);
    if (g_strcmp0(factory, "x264enc") == 0) {
        if (g_liveEncoder)
            setUpLiveH264Encoder(element);
        flipFramesInto(element);
    } else if (isAacEncoder(factory)) {
        setProperty(element, "bitrate", QByteArray::number(recordingSoundBitRate()).constData());
        setRecordingSoundEncoderDelaySamples(aacEncoderDelaySamples(factory));
    } else if (g_strcmp0(factory, "mp4mux") == 0 || g_strcmp0(factory, "qtmux") == 0) {
        adjustStreamProfiles(bin);
        if (g_fragmentedMp4)
            setUpFragmentedMuxer(element);
    }
}

} // namespace

void prepareGStreamerRecordingPipelines(const BackendQuirks &quirks)
{
    g_liveEncoder = quirks.recordsWithFileEncoderSettings;
    g_fragmentedMp4 = quirks.writesMp4IndexOnlyAtEnd;
    countRecordingMicrophoneSounds();
    watchAddedElements(configureRecorderElement);
}
