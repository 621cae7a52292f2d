// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualcamera_p.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace VirtualCamera {

// An eighth of the height, rounded down to an even number and at least 2. A height of 480 gives
// 60, 1080 gives 135 and so 134, and 10 gives 2. It is even because two neighbouring pixels share
// their chroma.
int markerSide(int height)
{
    return std::max(2, (height / 8) & ~1);
}

// Spreads the marker's travel over the cycle, so the last frame touches the right edge. For
// 1280x720 and 30 frames the side is 90 and the travel 1190: frame 1 is at 1190 / 29 = 41, made
// even as 40, frame 29 is at 1190, and frame 30 starts again at 0.
int markerLeft(int width, int height, int index, int frameCount)
{
    const int travel = std::max(0, width - markerSide(height));
    // A cycle of one frame would divide by zero below.
    if (frameCount < 2)
        return 0;
    return (travel * (index % frameCount) / (frameCount - 1)) & ~1;
}

namespace detail {

namespace {

// Enough frames for a smooth marker, but raw 4K frames are 16 MiB each.
constexpr std::size_t kRawCycleBudgetBytes = 128u << 20;
// Also the fixed length of the JPEG test pattern and the upper limit for scene cycles.
constexpr int kMaxCycleFrames = 30;
// Applies even where it exceeds the budget, because a shorter cycle would hardly show movement.
constexpr int kMinCycleFrames = 4;

// Adds a half and cuts off, which rounds to nearest for positive values: 234.6 becomes 235. The
// clamp comes before the cast, as converting an out-of-range double to a byte is undefined.
guint8 clampByte(double value)
{
    return static_cast<guint8>(std::clamp(value + 0.5, 0.0, 255.0));
}

struct Palette
{
    // Pattern rows point at these colours instead of copying them, so a Palette must outlive every
    // Pattern built from it.
    Yuv topLeft, topRight, bottomLeft, bottomRight, marker;
};

Yuv encoded(const YuvEncoding &encoding, const Rgb &rgb)
{
    return encoding(rgb.red / 255.0, rgb.green / 255.0, rgb.blue / 255.0);
}

// The colours follow the colorimetry in `info`, so any change to that, such as setJfifColours, has
// to be made before this call.
Palette paletteFor(const GstVideoInfo &info)
{
    const YuvEncoding encoding(info);
    return {encoded(encoding, kTopLeftColour), encoded(encoding, kTopRightColour),
            encoded(encoding, kBottomLeftColour), encoded(encoding, kBottomRightColour),
            encoded(encoding, kMarkerColour)};
}

int cycleLength(std::size_t frameBytes)
{
    // A 640x480 YUY2 frame has 614400 bytes, so 218 would fit and the cycle gets 30. A 3840x2160
    // frame has 16588800, which gives 8. The inner max keeps a zero size from dividing by zero.
    const auto fitting
        = static_cast<int>(kRawCycleBudgetBytes / std::max<std::size_t>(1, frameBytes));
    return std::clamp(fitting, kMinCycleFrames, kMaxCycleFrames);
}

// One row of the pattern, as colours per pixel column: the quadrants of the top or bottom half,
// and the marker where the row crosses it. Frames are copied together from such rows, because
// drawing pixel by pixel takes seconds under the sanitizers, and that stalls the stream.
std::vector<const Yuv *> patternRow(const Palette &palette, int width, bool top, int markerX,
                                    int markerSide)
{
    // The border between left and right falls on an even column, so no pixel pair spans two
    // colours: a width of 642 gives 320, not 321.
    const int half = (width / 2) & ~1;
    std::vector<const Yuv *> row(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        const bool left = x < half;
        row[x] = top ? (left ? &palette.topLeft : &palette.topRight)
                     : (left ? &palette.bottomLeft : &palette.bottomRight);
    }
    // Both ends are cut off at the width. In a frame 40 wide and 480 high the marker's side is 60,
    // and it simply fills the 40 columns.
    if (markerSide > 0)
        std::fill(row.begin() + std::min(markerX, width),
                  row.begin() + std::min(markerX + markerSide, width), &palette.marker);
    return row;
}

// A frame of the pattern is made of four rows: plain and marked, above and below the middle.
struct Pattern
{
    int height;
    // The marker is centred on the middle line. For a height of 480 it covers rows 210 to 269, the
    // first half of them in the top quadrants and the rest in the bottom ones, which is why both
    // halves need a marked row.
    int markerTop;
    int side;
    // Holds pointers into the Palette given to the constructor.
    std::vector<const Yuv *> rows[2][2]; // [top][marked]

    Pattern(const Palette &palette, int width, int frameHeight, int markerX)
        : height(frameHeight)
        , markerTop(frameHeight / 2 - markerSide(frameHeight) / 2)
        , side(markerSide(frameHeight))
    {
        for (int top = 0; top < 2; ++top) {
            rows[top][0] = patternRow(palette, width, top, markerX, 0);
            rows[top][1] = patternRow(palette, width, top, markerX, side);
        }
    }

    bool top(int row) const { return row < height / 2; }
    bool marked(int row) const { return row >= markerTop && row < markerTop + side; }
};

// Fills `rowCount` rows of a plane from the pattern's four rows, each packed into bytes by
// `pack`; row r of the plane shows row r * step of the frame.
template<typename Pack>
void fillRows(guint8 *data, int stride, int rowCount, int step, const Pattern &pattern, Pack pack)
{
    // Each of the four rows is packed once, and the loop below only copies. That is where the time
    // is saved compared with drawing every row.
    std::vector<guint8> lines[2][2];
    for (int top = 0; top < 2; ++top)
        for (int marked = 0; marked < 2; ++marked)
            lines[top][marked] = pack(pattern.rows[top][marked]);
    for (int row = 0; row < rowCount; ++row) {
        const int frameRow = row * step;
        // The bools serve as indices. With a step of 2, row 105 of a chroma plane stands for frame
        // row 210, which is the first marked one at a height of 480.
        const auto &line = lines[pattern.top(frameRow)][pattern.marked(frameRow)];
        // Copies as much as `pack` returned, which must not exceed the stride. YUY2 lines are as
        // long as the stride, with zeros as padding, while I420 lines end with the plane's width
        // and leave the padding as it is.
        std::memcpy(data + static_cast<std::size_t>(row) * stride, line.data(), line.size());
    }
}

void drawYuy2(guint8 *data, int stride, int width, int height, const Palette &palette, int markerX)
{
    fillRows(data, stride, height, 1, Pattern(palette, width, height, markerX),
             [stride, width](const std::vector<const Yuv *> &colours) {
                 std::vector<guint8> line(static_cast<std::size_t>(stride), 0);
                 for (int x = 0; x + 1 < width; x += 2) {
                     // One pixel speaks for its pair. That loses nothing, since the marker and the
                     // middle border sit on even columns. The pair at x = 2 fills bytes 4 to 7 in
                     // the order Y, U, Y, V.
                     const Yuv &c = *colours[x];
                     line[2 * x] = c.y;
                     line[2 * x + 1] = c.u;
                     line[2 * x + 2] = c.y;
                     line[2 * x + 3] = c.v;
                 }
                 return line;
             });
}

// One plane of an I420 frame, sampling the pattern every `step` pixels in both directions.
void fillPlane(guint8 *plane, int stride, int planeWidth, int planeHeight, int step,
               const Pattern &pattern, guint8 Yuv::*component)
{
    fillRows(plane, stride, planeHeight, step, pattern,
             [planeWidth, step, component](const std::vector<const Yuv *> &colours) {
                 std::vector<guint8> line(static_cast<std::size_t>(planeWidth));
                 for (int x = 0; x < planeWidth; ++x)
                     line[x] = colours[static_cast<std::size_t>(x) * step]->*component;
                 return line;
             });
}

void drawI420(GstVideoFrame *frame, const Palette &palette, int markerX)
{
    const int width = GST_VIDEO_FRAME_WIDTH(frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(frame);
    const Pattern pattern(palette, width, height, markerX);
    const auto plane = [frame](int index) {
        return static_cast<guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(frame, index));
    };
    fillPlane(plane(0), GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0), width, height, 1, pattern, &Yuv::y);
    // Rounded up, so that an odd last column or row still has a chroma sample.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    fillPlane(plane(1), GST_VIDEO_FRAME_PLANE_STRIDE(frame, 1), chromaWidth, chromaHeight, 2,
              pattern, &Yuv::u);
    fillPlane(plane(2), GST_VIDEO_FRAME_PLANE_STRIDE(frame, 2), chromaWidth, chromaHeight, 2,
              pattern, &Yuv::v);
}

// Keeps two white pixels in YUY2 byte order for writeWhite. In limited range they are 235, 128,
// 235, 128.
void setWhitePair(FrameSet *frames, const GstVideoInfo &info)
{
    const Yuv white = YuvEncoding(info)(1, 1, 1);
    const guint8 pair[4] = {white.y, white.u, white.y, white.v};
    std::memcpy(frames->whitePair, pair, 4);
}

// Draws the whole cycle in advance, which makes each delivered frame a cheap copy of a buffer. If
// a buffer cannot be mapped, the cycle ends with the frames made so far.
std::shared_ptr<FrameSet> renderYuy2(const Format &format)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_YUY2, format.width, format.height);
    const Palette palette = paletteFor(info);
    const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    const int count = cycleLength(info.size);
    auto frames = std::make_shared<FrameSet>();
    setWhitePair(frames.get(), info);
    for (int index = 0; index < count; ++index) {
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, info.size, nullptr);
        GstMapInfo map;
        if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            gst_buffer_unref(buffer);
            break;
        }
        drawYuy2(map.data, stride, format.width, format.height, palette,
                 markerLeft(format.width, format.height, index, count));
        gst_buffer_unmap(buffer, &map);
        // The set takes over the reference, and its destructor releases it.
        frames->buffers.push_back(buffer);
    }
    return frames;
}

// Encodes `count` frames drawn by `draw` into a cycle of JPEGs.
template<typename Draw>
std::shared_ptr<FrameSet> encodeJpegCycle(const GstVideoInfo &info, int count, Draw draw)
{
    auto frames = std::make_shared<FrameSet>();
    GError *error = nullptr;
    // Runs the encoder as fast as it can: with sync=false the sink does not wait for the
    // timestamps. The appsrc has to work in time format, since the buffers are stamped in
    // nanoseconds.
    GstElement *pipeline = gst_parse_launch(
        "appsrc name=src format=time ! jpegenc quality=90 ! appsink name=sink sync=false", &error);
    if (!pipeline) {
        g_clear_error(&error);
        return frames;
    }
    // A pipeline can come back together with a warning in `error`, so it is cleared on success as
    // well.
    g_clear_error(&error);
    GstElement *src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstCaps *caps = gst_video_info_to_caps(&info);
    // Raw buffers do not describe themselves. The encoder learns size, pixel format and
    // colorimetry from these caps, so they must be set before the first push.
    gst_app_src_set_caps(GST_APP_SRC(src), caps);
    gst_caps_unref(caps);

    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Pushes all frames before pulling one. This does not block, because by default appsrc only
    // queues and appsink sets no limit on what it holds.
    for (int index = 0; index < count; ++index) {
        GstBuffer *buffer = gst_buffer_new_allocate(nullptr, info.size, nullptr);
        GstVideoFrame frame;
        if (gst_video_frame_map(&frame, &info, buffer, GST_MAP_WRITE)) {
            draw(&frame, index);
            gst_video_frame_unmap(&frame);
        }
        // Spacing for the encoder only: frame 15 gets 500 ms. sourceCreate replaces the timestamps
        // on delivery, whatever the camera's framerate.
        GST_BUFFER_PTS(buffer) = index * GST_SECOND / 30;
        // Takes ownership of the buffer, so there is no unref here.
        gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
    }
    // Without the end of stream, a pull for a frame that does not come would wait forever. With
    // it, the pull returns null and the loop ends.
    gst_app_src_end_of_stream(GST_APP_SRC(src));
    for (int index = 0; index < count; ++index) {
        GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
        if (!sample)
            break;
        GstBuffer *encoded = gst_sample_get_buffer(sample);
        // The encoded buffer belongs to the sample, which is released below. A deep copy has its
        // own memory and does not depend on the pipeline, which is shut down before the set is
        // used.
        GstBuffer *copy = gst_buffer_copy_deep(encoded);
        GST_BUFFER_FLAG_UNSET(copy, GST_BUFFER_FLAG_DELTA_UNIT);
        frames->buffers.push_back(copy);
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(src);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    if (static_cast<int>(frames->buffers.size()) != count)
        frames->buffers.clear();
    return frames;
}

// UVC MJPEG is JFIF: full-range BT.601, whatever the resolution.
void setJfifColours(GstVideoInfo *info)
{
    // Has to run before a YuvEncoding or Palette is made from `info`, because both read these
    // fields once, when they are built.
    info->colorimetry.matrix = GST_VIDEO_COLOR_MATRIX_BT601;
    info->colorimetry.range = GST_VIDEO_COLOR_RANGE_0_255;
}

// Fills a frame with white, planar or packed.
void drawWhite(GstVideoFrame *frame)
{
    const Yuv white = YuvEncoding(frame->info)(1, 1, 1);
    if (GST_VIDEO_FRAME_FORMAT(frame) == GST_VIDEO_FORMAT_YUY2) {
        const guint8 pair[4] = {white.y, white.u, white.y, white.v};
        auto *data = static_cast<guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0));
        const std::size_t size = std::size_t(GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0))
            * std::size_t(GST_VIDEO_FRAME_HEIGHT(frame));
        // Covers the rows' padding as well, which is harmless and allows a single loop over the
        // plane.
        for (std::size_t i = 0; i + 4 <= size; i += 4)
            std::memcpy(data + i, pair, 4);
        return;
    }
    // The planes of I420 come in the order Y, U, V with one component each, so a single byte value
    // fills a plane. The height is the component's own, as chroma planes have half the rows.
    const guint8 values[3] = {white.y, white.u, white.v};
    for (guint plane = 0; plane < 3; ++plane)
        std::memset(GST_VIDEO_FRAME_PLANE_DATA(frame, plane), values[plane],
                    std::size_t(GST_VIDEO_FRAME_PLANE_STRIDE(frame, plane))
                        * std::size_t(GST_VIDEO_FRAME_COMP_HEIGHT(frame, plane)));
}

// A JPEG cycle's flash: one white frame encoded as the cycle's frames are.
void addFlashFrame(FrameSet *frames, const GstVideoInfo &info)
{
    auto white = encodeJpegCycle(info, 1, [](GstVideoFrame *frame, int) { drawWhite(frame); });
    // `white` releases its buffers when it goes out of scope, so the cycle needs a reference of
    // its own.
    if (!white->buffers.empty())
        frames->flashFrame = gst_buffer_ref(white->buffers.front());
}

std::shared_ptr<FrameSet> renderMjpeg(const Format &format)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, format.width, format.height);
    setJfifColours(&info);
    const Palette palette = paletteFor(info);
    const int count = kMaxCycleFrames;
    // The lambda borrows the palette and the format. That is fine, as encodeJpegCycle has drawn
    // and encoded every frame by the time it returns.
    auto frames = encodeJpegCycle(info, count, [&](GstVideoFrame *frame, int index) {
        drawI420(frame, palette, markerLeft(format.width, format.height, index, count));
    });
    addFlashFrame(frames.get(), info);
    return frames;
}

// A scene's frames as a JPEG cycle that runs forwards and back, so the pan never jumps.
std::shared_ptr<FrameSet> encodeSceneCycle(const GstVideoInfo &info, int count, const Scene &scene)
{
    auto frames = encodeJpegCycle(info, count, [&scene](GstVideoFrame *frame, int index) {
        scene.drawYuy2(std::uint64_t(index),
                       static_cast<guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0)),
                       GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0));
    });
    // Only affects the order in which cyclePosition walks through the frames. Each one is stored
    // once.
    frames->pingPong = true;
    addFlashFrame(frames.get(), info);
    return frames;
}

// Scene JPEGs are large (noise does not compress), so big frames get a shorter cycle; it runs
// forwards and back, so the pan never jumps. 4:2:2, as most UVC cameras send.
constexpr double kSceneCyclePixels = 1920.0 * 1080.0 * kMaxCycleFrames;
// Keeps large formats moving: 3840x2160 comes out at 7 frames and is raised to 8. 2560x1440 gets
// 16, and 1920x1080 or smaller gets the full 30.
constexpr int kMinSceneCycleFrames = 8;

std::shared_ptr<FrameSet> renderSceneMjpeg(const Format &format)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_YUY2, format.width, format.height);
    setJfifColours(&info);
    auto scene = std::make_unique<const Scene>(format.width, format.height, YuvEncoding(info));
    const int count = std::clamp(int(kSceneCyclePixels / (double(format.width) * format.height)),
                                 kMinSceneCycleFrames, kMaxCycleFrames);
    auto frames = encodeSceneCycle(info, count, *scene);
    // Kept so that adjustedFrameSet can render the same landscape with other image controls. It
    // goes into `landscape` and not `scene`, since a set with a `scene` is treated as raw frames
    // drawn on demand. The move comes last because the encoding above borrows the scene.
    frames->landscape = std::move(scene);
    return frames;
}

// Stores no frames at all: the picture is drawn anew for each index, into pooled buffers or into
// the caller's memory. The pan therefore has no cycle to repeat.
std::shared_ptr<FrameSet> renderSceneYuy2(const Format &format)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_YUY2, format.width, format.height);
    auto frames = std::make_shared<FrameSet>();
    frames->scene = std::make_unique<Scene>(format.width, format.height, YuvEncoding(info));
    setWhitePair(frames.get(), info);
    frames->frameBytes = info.size;
    frames->stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    frames->pool = gst_buffer_pool_new();
    GstStructure *config = gst_buffer_pool_get_config(frames->pool);
    // Two buffers from the start and no upper limit, so a downstream that holds on to frames does
    // not stall the camera.
    gst_buffer_pool_config_set_params(config, nullptr, guint(info.size), 2, 0);
    if (!gst_buffer_pool_set_config(frames->pool, config)
        || !gst_buffer_pool_set_active(frames->pool, TRUE))
        frames->scene.reset();
    return frames;
}

using FormatKey = std::tuple<int, int, int, int>;

// The framerate is left out on purpose: the pictures are the same at any rate, so sources that
// differ only in that share one set.
FormatKey keyFor(const Format &format, Picture picture)
{
    return {static_cast<int>(format.pixelFormat), format.width, format.height,
            static_cast<int>(picture)};
}

// Maps a running frame number to a stored frame. Forwards and back, the two end frames are not
// shown twice in a row: with 4 frames the period is 6 and the order 0, 1, 2, 3, 2, 1, where index
// 4 gives 6 - 4 = 2. The count must not be zero, which the callers check first.
std::size_t cyclePosition(std::uint64_t index, std::size_t count, bool pingPong)
{
    // A single frame also takes this way, since its period below would be zero.
    if (!pingPong || count < 2)
        return std::size_t(index % count);
    const std::size_t period = 2 * count - 2;
    const auto phase = std::size_t(index % period);
    return phase < count ? phase : period - phase;
}

} // namespace

YuvEncoding::YuvEncoding(const GstVideoInfo &info)
{
    gst_video_color_matrix_get_Kr_Kb(info.colorimetry.matrix, &kr, &kb);
    // For 8-bit limited range, luma gets an offset of 16 and a scale of 219, and chroma 128 and
    // 224.
    gst_video_color_range_offsets(info.colorimetry.range, info.finfo, offset, scale);
}

// Takes components from 0 to 1. The divisors bring both colour differences into the range -0.5 to
// 0.5 before they are scaled. Pure blue in limited-range BT.601 has a luma of 0.114 and a blue
// difference of 0.5, which gives 41, 240 and 110.
Yuv YuvEncoding::operator()(double red, double green, double blue) const
{
    const double y = kr * red + (1.0 - kr - kb) * green + kb * blue;
    const double pb = (blue - y) / (2.0 * (1.0 - kb));
    const double pr = (red - y) / (2.0 * (1.0 - kr));
    return {clampByte(offset[0] + scale[0] * y), clampByte(offset[1] + scale[1] * pb),
            clampByte(offset[2] + scale[2] * pr)};
}

FrameSet::~FrameSet()
{
    for (GstBuffer *buffer : buffers)
        gst_buffer_unref(buffer);
    if (flashFrame)
        gst_buffer_unref(flashFrame);
    if (pool) {
        // A pool has to be inactive to free its buffers. Those still downstream hold the pool
        // themselves and are freed once they come back.
        gst_buffer_pool_set_active(pool, FALSE);
        gst_object_unref(pool);
    }
}

// Zero means that there is no frame to deliver. The first buffer can speak for a raw cycle because
// all its frames are allocated with the same size.
std::size_t FrameSet::rawFrameBytes() const
{
    if (scene)
        return frameBytes;
    return buffers.empty() ? 0 : gst_buffer_get_size(buffers.front());
}

// Writes whole pixel pairs only; up to three bytes left over at the end stay untouched.
void FrameSet::writeWhite(guint8 *data, std::size_t size) const
{
    for (std::size_t i = 0; i + 4 <= size; i += 4)
        std::memcpy(data + i, whitePair, 4);
}

// The caller owns the returned buffer. There are three ways to get it: a copy of a stored frame, a
// scene drawn into a pooled buffer, or white written into a raw buffer. Null means that nothing
// could be made, which sourceCreate turns into a flow error.
GstBuffer *FrameSet::frame(std::uint64_t index, bool flash) const
{
    if (scene && !pool)
        return nullptr; // an adjusted copy, written in place only
    // A copy has its own timestamps and offsets but shares the picture's memory, so sourceCreate
    // can stamp each delivery without touching the stored frame.
    if (flash && flashFrame)
        return gst_buffer_copy(flashFrame);
    if (!scene && !flash) {
        if (buffers.empty())
            return nullptr;
        // Shares the cycle's memory; downstream never writes to a camera's buffer.
        return gst_buffer_copy(buffers[cyclePosition(index, buffers.size(), pingPong)]);
    }
    GstBuffer *buffer = nullptr;
    if (scene) {
        if (gst_buffer_pool_acquire_buffer(pool, &buffer, nullptr) != GST_FLOW_OK)
            return nullptr;
    } else if (const std::size_t size = rawFrameBytes()) {
        // White goes into fresh memory, since the cycle's buffers are shared with frames that may
        // still be on their way downstream.
        buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
    } else {
        return nullptr;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        gst_buffer_unref(buffer);
        return nullptr;
    }
    if (flash)
        writeWhite(map.data, map.size);
    else
        scene->drawYuy2(index, map.data, stride);
    gst_buffer_unmap(buffer, &map);
    return buffer;
}

// The counterpart of frame() for callers with memory of their own. It returns the number of bytes
// written and 0 if there is nothing to write. A raw frame is written whole or not at all.
std::size_t FrameSet::write(std::uint64_t index, guint8 *data, std::size_t capacity,
                            bool flash) const
{
    if (flash && !flashFrame) {
        const std::size_t size = rawFrameBytes();
        if (size == 0 || capacity < size)
            return 0;
        writeWhite(data, size);
        return size;
    }
    if (scene && !flash) {
        if (capacity < frameBytes)
            return 0;
        scene->drawYuy2(index, data, stride);
        return frameBytes;
    }
    if (buffers.empty())
        return 0;
    // The buffer still belongs to the set and is only mapped for reading, so no reference is taken
    // or dropped.
    GstBuffer *frame = flash ? flashFrame : buffers[cyclePosition(index, buffers.size(), pingPong)];
    GstMapInfo map;
    if (!gst_buffer_map(frame, &map, GST_MAP_READ))
        return 0;
    const std::size_t size = std::min(map.size, capacity);
    std::memcpy(data, map.data, size);
    gst_buffer_unmap(frame, &map);
    return size;
}

// One structure for each format, in the order of the list, which caps read as the order of
// preference. The caller owns the result.
GstCaps *capsForFormats(const std::vector<Format> &formats)
{
    GstCaps *caps = gst_caps_new_empty();
    for (const Format &format : formats) {
        GstStructure *structure = nullptr;
        if (format.pixelFormat == PixelFormat::MJPEG) {
            structure = gst_structure_new("image/jpeg", "width", G_TYPE_INT, format.width, "height",
                                          G_TYPE_INT, format.height, nullptr);
        } else {
            structure = gst_structure_new("video/x-raw", "format", G_TYPE_STRING, "YUY2", "width",
                                          G_TYPE_INT, format.width, "height", G_TYPE_INT,
                                          format.height, nullptr);
        }
        gst_structure_set(structure, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, "framerate",
                          GST_TYPE_FRACTION, format.fpsNumerator, format.fpsDenominator, nullptr);
        // Appended, not merged: merging would drop formats that are subsets of others.
        gst_caps_append_structure(caps, structure);
    }
    return caps;
}

// Needs fixed values: a range or list for width, height or framerate makes the getters fail.
// `format` is written only on success, so a caller's earlier value survives a refusal.
bool formatFromStructure(const GstStructure *structure, Format *format)
{
    Format result;
    if (gst_structure_has_name(structure, "image/jpeg")) {
        result.pixelFormat = PixelFormat::MJPEG;
    } else if (gst_structure_has_name(structure, "video/x-raw")) {
        const gchar *name = gst_structure_get_string(structure, "format");
        if (!name || std::strcmp(name, "YUY2") != 0)
            return false;
        result.pixelFormat = PixelFormat::YUY2;
    } else {
        return false;
    }
    if (!gst_structure_get_int(structure, "width", &result.width)
        || !gst_structure_get_int(structure, "height", &result.height)
        || !gst_structure_get_fraction(structure, "framerate", &result.fpsNumerator,
                                       &result.fpsDenominator))
        return false;
    *format = result;
    return true;
}

namespace {

// Counts the cycles rendered in frameSetFor. Those that adjustedFrameSet encodes are not included,
// and a flash frame does not count separately.
std::atomic<std::uint64_t> jpegCyclesEncoded {0};

} // namespace

std::uint64_t encodedJpegCycles()
{
    return jpegCyclesEncoded.load();
}

// Sources with the same format and picture share one set. The mutex is held while rendering, so
// two sources that start together do not both do the work; the second waits and finds the finished
// set.
std::shared_ptr<const FrameSet> frameSetFor(const Format &format, Picture picture)
{
    static std::mutex mutex;
    // Encoding is slow, so JPEG cycles stay for the process; raw frames are cheap to redraw
    // but large, so they live only while a source uses them.
    static std::map<FormatKey, std::shared_ptr<FrameSet>> jpegCycles;
    static std::map<FormatKey, std::weak_ptr<FrameSet>> rawCycles;

    std::lock_guard<std::mutex> lock(mutex);
    const FormatKey key = keyFor(format, picture);
    const bool scene = picture == Picture::Scene;
    if (format.pixelFormat == PixelFormat::MJPEG) {
        auto &cycle = jpegCycles[key];
        // An empty set is a failed encoding. It is not kept as an answer, so the next request
        // tries again.
        if (!cycle || cycle->empty()) {
            cycle = scene ? renderSceneMjpeg(format) : renderMjpeg(format);
            ++jpegCyclesEncoded;
        }
        return cycle;
    }
    // The first request for a key creates an empty weak pointer here, whose lock() gives null,
    // just as an expired one does.
    if (auto cycle = rawCycles[key].lock())
        return cycle;
    auto cycle = scene ? renderSceneYuy2(format) : renderYuy2(format);
    rawCycles[key] = cycle;
    return cycle;
}

// Returns null if the controls are neutral or if the set is a test pattern, which has no scene to
// adjust. The result is not cached, so each call with an MJPEG format encodes a new cycle.
std::shared_ptr<const FrameSet> adjustedFrameSet(const FrameSet &frames, const Format &format,
                                                 const ImageControls &controls)
{
    const Scene *original = frames.scene ? frames.scene.get() : frames.landscape.get();
    if (!original || controls.isNeutral())
        return nullptr;
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_YUY2, format.width, format.height);
    if (format.pixelFormat == PixelFormat::MJPEG) {
        setJfifColours(&info);
        const Scene scene(*original, controls, YuvEncoding(info));
        // Uses as many frames as the original cycle, so a given index shows the same point of the
        // pan before and after a change of the controls.
        return encodeSceneCycle(info, int(frames.buffers.size()), scene);
    }
    auto adjusted = std::make_shared<FrameSet>();
    // The flash's white is taken over as it is; the controls change only the scene.
    std::memcpy(adjusted->whitePair, frames.whitePair, 4);
    adjusted->scene = std::make_unique<Scene>(*original, controls, YuvEncoding(info));
    adjusted->frameBytes = frames.frameBytes;
    adjusted->stride = frames.stride;
    // No pool has been set, so this set works only through write().
    return adjusted;
}

} // namespace detail
} // namespace VirtualCamera
