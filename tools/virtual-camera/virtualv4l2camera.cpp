// SPDX-License-Identifier: GPL-3.0-or-later
#include "v4l2controltable.h"
#include "virtualcamera_p.h"
#include "virtualv4l2_p.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace VirtualV4l2 {
namespace detail {

namespace {

using VirtualCamera::Behaviour;
using VirtualCamera::Format;
using VirtualCamera::PixelFormat;
using Clock = std::chrono::steady_clock;

// REQBUFS counts are clamped to between 2 and this, so a request for 1 buffer gets 2 and one for
// 100 gets 32.
constexpr unsigned kMaxBuffers = 32;
// The union of both nodes' abilities. QUERYCAP reports it for either node, while device_caps
// carries the set of the node that was opened.
constexpr std::uint32_t kCapabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE
    | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT | V4L2_CAP_DEVICE_CAPS;
constexpr std::uint32_t kCaptureCaps
    = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
constexpr std::uint32_t kMetadataCaps
    = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
// Set in each buffer description. The monotonic flag has to agree with the clock monotonicNow()
// reads, since callers compare the stamps with their own clock.
constexpr std::uint32_t kBufferTimestampFlags
    = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE;

// Anything other than MJPEG counts as YUYV, so the raw layout is always two bytes per pixel.
std::uint32_t fourccOf(PixelFormat format)
{
    return format == PixelFormat::MJPEG ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
}

// A buffer is in one of three states: with the caller (both flags false), queued, or done. QBUF
// refuses a buffer with either flag set and completeFrame() swaps one for the other, so both are
// never true together.
struct BufferState
{
    bool queued = false;
    bool done = false;
    // Zeroed by QBUF, and still zero after completion when no frame set could be had.
    std::uint32_t bytesUsed = 0;
    std::uint32_t sequence = 0;
    timeval timestamp {};
    // Where the frame goes: our mapping's slot (MMAP), or the caller's memory from QBUF (USERPTR).
    unsigned char *data = nullptr;
    // The room the frame writer is given at data, which for USERPTR is the length the caller
    // passed with QBUF.
    std::uint32_t length = 0;
};

// Device points back at its owning Session with a plain pointer, while Session shares ownership of
// Device. That avoids a cycle, and release() clears the pointer before the session goes away.
struct Session;

// One emulated camera. Its mutex guards the streaming state; the atomic counters are read without
// it. Where the registry's mutex is needed as well, that one is taken first, and the reverse order
// could deadlock.
struct Device
{
    // Zero until plug() registers the device. Real handles start at 1, which leaves 0 free as
    // plug()'s failure result.
    int handle = 0;
    std::string card;
    std::vector<Format> formats;
    NodePair nodes;
    std::string captureAlias; // another path this process finds the capture node at

    std::mutex mutex;
    // Notified when a frame completes, the queues are reset, the worker is told to stop or the
    // camera is unplugged. A blocking DQBUF and the frame thread wait on it, and both recheck
    // their condition after waking.
    std::condition_variable changed;
    V4l2ControlTable controls;
    // Goes from true to false once, in unplug(). A device is not plugged in again; a new plug()
    // makes a new one.
    bool plugged = true;
    Behaviour behaviour = Behaviour::Streaming;
    // Added to sensorStartupMs: 300 ms of startup and a delay of 200 ms put the first frame 500 ms
    // after the thread starts.
    int firstFrameDelayMs = 0;
    int sensorStartupMs = VirtualCamera::kSensorStartupMs;
    VirtualCamera::Picture picture = VirtualCamera::Picture::Pattern;
    // The format in force, always one of the listed ones. S_FMT and S_PARM change it, and the
    // frame thread copies it when it starts.
    Format current;

    Session *owner = nullptr; // the open file that holds the buffers
    // Indexed by the V4L2 buffer index. While it is not empty, S_FMT answers EBUSY, because the
    // buffers were sized for the current format.
    std::vector<BufferState> buffers;
    // For MMAP the page-aligned distance between slots, for USERPTR the least length a caller's
    // buffer must have.
    std::size_t bufferSize = 0;
    std::uint32_t io = V4L2_MEMORY_MMAP; // how the buffers were requested
    int memory = -1; // memfd behind MMAP buffers
    unsigned char *pool = nullptr; // our own mapping of it
    // Slots waiting for a frame, oldest first. They may be queued before STREAMON and are kept
    // until it comes.
    std::deque<unsigned> queued;
    // Filled slots in the order DQBUF hands them out. Each one is matched by a byte in the owner's
    // socket, which is what makes poll report the descriptor readable.
    std::deque<unsigned> done;
    bool streaming = false;
    // Restarts at 0 with each STREAMON and advances only for filled buffers, so a frame dropped
    // for want of a buffer leaves no gap.
    std::uint32_t sequence = 0;
    // Stays joinable until stopWorker() moves it out, and streamOn() will not start another before
    // then.
    std::thread worker;
    bool stopWorker = false;
    std::uint64_t controlChanges = 0; // successful VIDIOC_S_CTRLs, for the frames to follow

    // Counts open files, not descriptor numbers: a dup leaves it alone and the last close of the
    // file lowers it.
    int openDescriptors = 0;
    // Set once the program has met the loss, through an ioctl or a poll result, and not cleared
    // afterwards.
    std::atomic<bool> lossNoticed {false};
    // A running total over all streams of this device, unlike sequence.
    std::atomic<std::uint64_t> frames {0};
    std::atomic<int> starts {0};
    // Refused stream starts plus an unplug in the middle of a stream.
    std::atomic<int> errors {0};
    VirtualCamera::detail::Flash flash;
};

// One open file. The caller's descriptors (the first, and its dups) are one end of a socket
// pair; the other end carries one byte per buffer ready to dequeue, so poll and select see
// readiness natively.
struct Session
{
    // Kept apart from the caller's numbers so that bytes can still be taken off after the
    // descriptor first returned by open is closed and only a dup remains.
    int reader = -1; // our own dup of the caller's end, to take the bytes off
    int signal = -1; // the other end
    // Guarded by the registry's mutex, not the device's. The session is released when it reaches
    // zero.
    int descriptors = 0; // the caller's descriptors of this open file
    // Which of the two nodes was opened. It selects the request handler and the device_caps.
    bool metadata = false;
    // Refreshed from the descriptor at each ioctl, so the value from open is only a start.
    bool nonBlocking = false;
    std::shared_ptr<Device> device;
};

// Descriptors from 65536 up have no flag in the table below, so an open that lands there fails
// with EMFILE.
constexpr int kMaxDescriptors = 1 << 16;
// A lock-free mirror of the keys of Registry::sessions. It lets calls on foreign descriptors pass
// without touching the registry's mutex, and must change together with that map.
std::atomic<bool> g_ours[kMaxDescriptors];

// All cameras and open files of the process, found by handle and by descriptor.
struct Registry
{
    std::mutex mutex;
    std::map<int, std::shared_ptr<Device>> devices; // unplugged ones stay for the counters
    // After a dup, several descriptors map to the same Session.
    std::map<int, std::shared_ptr<Session>> sessions;
    int nextHandle = 1;
};

// The first caller constructs it, and the language makes that step thread-safe.
Registry &registry()
{
    static Registry *instance = new Registry; // outlives every static destructor
    return *instance;
}

// The returned pointer stays usable after the mutex is released. Unplugged devices are found too,
// which keeps their counters readable; an unknown handle gives null.
std::shared_ptr<Device> findDevice(int handle)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.devices.find(handle);
    return it == r.devices.end() ? nullptr : it->second;
}

// The copy keeps the session alive for the length of a call even if another thread closes the
// descriptor meanwhile.
std::shared_ptr<Session> findSession(int fd)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.sessions.find(fd);
    return it == r.sessions.end() ? nullptr : it->second;
}

// --- Formats ---

std::vector<std::uint32_t> pixelFormats(const Device &device)
{
    // Keeps the order of first appearance, which becomes the index order of ENUM_FMT: a list of
    // YUYV, MJPEG, YUYV gives YUYV, MJPEG.
    std::vector<std::uint32_t> fourccs;
    for (const Format &format : device.formats) {
        const std::uint32_t fourcc = fourccOf(format.pixelFormat);
        if (std::find(fourccs.begin(), fourccs.end(), fourcc) == fourccs.end())
            fourccs.push_back(fourcc);
    }
    return fourccs;
}

// Merges the entries that differ only in frame rate. A pixel format the camera lacks gives an
// empty list, so enumeration ends with EINVAL at index 0.
std::vector<std::pair<int, int>> frameSizes(const Device &device, std::uint32_t fourcc)
{
    std::vector<std::pair<int, int>> sizes;
    for (const Format &format : device.formats) {
        const std::pair<int, int> size {format.width, format.height};
        if (fourccOf(format.pixelFormat) == fourcc
            && std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    }
    return sizes;
}

// The listed formats of one pixel format and size, one per frame rate.
std::vector<Format> ratesOf(const Device &device, std::uint32_t fourcc, int width, int height)
{
    std::vector<Format> rates;
    for (const Format &format : device.formats) {
        if (fourccOf(format.pixelFormat) == fourcc && format.width == width
            && format.height == height)
            rates.push_back(format);
    }
    return rates;
}

// For example 1280x720 gives 1843200 bytes. The factors are widened before they are multiplied, so
// large sizes do not overflow an int.
std::size_t imageSize(int width, int height)
{
    // uvcvideo reports the camera's maximum frame size; for MJPEG it is the raw size, too.
    return std::size_t(width) * std::size_t(height) * 2;
}

// What a size, pixel format and rate request gets: the nearest listed size of that pixel format
// (the first pixel format if it is not offered), keeping the rate where that size has it.
Format nearestFormat(const Device &device, std::uint32_t fourcc, int width, int height)
{
    // The device must list at least one format, as plug() ensures; front() here and at the end
    // relies on it.
    const std::vector<std::uint32_t> fourccs = pixelFormats(device);
    if (std::find(fourccs.begin(), fourccs.end(), fourcc) == fourccs.end())
        fourcc = fourccs.front();
    std::pair<int, int> best {0, 0};
    // Negative means no candidate yet. The strict comparison in the loop keeps the earlier listed
    // size on a tie.
    long bestDistance = -1;
    for (const auto &size : frameSizes(device, fourcc)) {
        // Difference in area plus the differences in width and height. For 800x600, 640x480 scores
        // 172800 + 160 + 120 = 173080 and 1280x720 scores 441600 + 480 + 120 = 442200, so 640x480
        // is taken.
        const long distance = std::labs(long(size.first) * size.second - long(width) * height)
            + std::labs(long(size.first - width)) + std::labs(long(size.second - height));
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = size;
        }
    }
    const std::vector<Format> rates = ratesOf(device, fourcc, best.first, best.second);
    // Rates match only term by term: a current 30/1 would not match a listed 60/2.
    for (const Format &rate : rates) {
        if (rate.fpsNumerator == device.current.fpsNumerator
            && rate.fpsDenominator == device.current.fpsDenominator)
            return rate;
    }
    // Never empty, because the size was picked from the same list under the same pixel format.
    return rates.front();
}

void describeFormat(const Format &format, v4l2_pix_format *pix)
{
    std::memset(pix, 0, sizeof *pix);
    pix->width = std::uint32_t(format.width);
    pix->height = std::uint32_t(format.height);
    pix->pixelformat = fourccOf(format.pixelFormat);
    pix->field = V4L2_FIELD_NONE;
    // Compressed images have no fixed line length, hence 0; a YUYV line of 640 pixels takes 1280
    // bytes.
    pix->bytesperline
        = format.pixelFormat == PixelFormat::MJPEG ? 0 : std::uint32_t(format.width) * 2;
    pix->sizeimage = std::uint32_t(imageSize(format.width, format.height));
    if (format.pixelFormat == PixelFormat::MJPEG) {
        // JFIF: full-range BT.601.
        pix->colorspace = V4L2_COLORSPACE_JPEG;
        pix->ycbcr_enc = V4L2_YCBCR_ENC_601;
        pix->quantization = V4L2_QUANTIZATION_FULL_RANGE;
    } else {
        // The raw frames are drawn with GStreamer's default matrix for the size.
        const bool hd = format.height >= 720 || format.width >= 1280;
        // One large dimension is enough: 960x720 is described as Rec. 709, 640x480 as SMPTE 170M.
        pix->colorspace = hd ? V4L2_COLORSPACE_REC709 : V4L2_COLORSPACE_SMPTE170M;
        pix->ycbcr_enc = hd ? V4L2_YCBCR_ENC_709 : V4L2_YCBCR_ENC_601;
        pix->quantization = V4L2_QUANTIZATION_LIM_RANGE;
    }
    pix->xfer_func = V4L2_XFER_FUNC_DEFAULT;
}

// Microseconds are truncated, not rounded: 1999 ns becomes 1.
timeval monotonicNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return timeval {now.tv_sec, now.tv_nsec / 1000};
}

// --- Buffers and streaming ---

void signalReady(Device &device)
{
    if (device.owner) {
        // Only the number of bytes matters, not their value. MSG_DONTWAIT keeps the frame thread
        // from blocking while it holds the device mutex, and MSG_NOSIGNAL prevents a SIGPIPE when
        // the other end is shut.
        const char byte = 1;
        (void)send(device.owner->signal, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
}

// Takes off up to count readiness bytes and stops early when the socket has none left, so it
// cannot block a caller that holds the device mutex.
void drainReady(const Session &session, std::size_t count)
{
    char bytes[64];
    while (count > 0) {
        const ssize_t got
            = recv(session.reader, bytes, std::min(count, sizeof bytes), MSG_DONTWAIT);
        if (got <= 0)
            break;
        count -= std::size_t(got);
    }
}

// Fills the oldest queued buffer with the frame; the device mutex is held.
void completeFrame(Device &device, const VirtualCamera::detail::FrameSet *frames,
                   std::uint64_t index)
{
    if (device.queued.empty())
        return; // no buffer: the frame is dropped, as uvcvideo drops it
    // Buffers are filled in the order they were queued, which V4L2 callers count on.
    const unsigned slot = device.queued.front();
    device.queued.pop_front();
    BufferState &buffer = device.buffers[slot];
    buffer.queued = false;
    buffer.done = true;
    buffer.bytesUsed = 0;
    bool flashStarts = false;
    // Asked only after a buffer was found, so a dropped frame never reaches the flash.
    const bool white = device.flash.take(&flashStarts);
    // Without a frame set the buffer is still delivered, with 0 bytes used, so the caller sees an
    // empty frame instead of a stall.
    if (frames)
        buffer.bytesUsed = std::uint32_t(frames->write(index, buffer.data, buffer.length, white));
    // One stamp serves both the buffer and the flash, so the two can be compared exactly: 12 s and
    // 345678 us are passed on as 12345678.
    buffer.timestamp = monotonicNow();
    if (flashStarts)
        device.flash.shown(std::int64_t(buffer.timestamp.tv_sec) * 1000000
                           + buffer.timestamp.tv_usec);
    buffer.sequence = device.sequence++;
    device.done.push_back(slot);
    device.frames++;
    // Follows the push to done so that bytes and entries stay equal in number. The byte serves
    // callers in poll or select, the notification those blocked in DQBUF.
    signalReady(device);
    device.changed.notify_all();
}

// A control's place relative to its default: 0 there, -1 at the minimum, 1 at the maximum; 0
// when the camera lacks it or its automatic mode is on, as a camera then ignores the value.
double relativeValue(const V4l2ControlTable &table, std::uint32_t id)
{
    const V4l2ControlEntry *control = table.control(id);
    if (!control || isV4l2ControlInactive(table, id))
        return 0;
    // The two sides of the default are scaled separately. With minimum 0, default 128 and maximum
    // 255, a value of 64 has offset -64 and room 128, giving -0.5, while 255 gives 127 / 127 = 1.
    const int offset = control->value - control->defaultValue;
    const int room = offset >= 0 ? control->maximum - control->defaultValue
                                 : control->defaultValue - control->minimum;
    // There is no room when the default sits at the end of the range, and the test then avoids a
    // division by zero.
    return room > 0 ? double(offset) / room : 0;
}

// Copies plain numbers out of the table, so that the caller, who holds the device mutex, can hand
// them to another thread.
VirtualCamera::detail::ImageControls imageControlsOf(const V4l2ControlTable &table)
{
    VirtualCamera::detail::ImageControls controls;
    controls.brightness = relativeValue(table, V4L2_CID_BRIGHTNESS);
    controls.contrast = relativeValue(table, V4L2_CID_CONTRAST);
    controls.saturation = relativeValue(table, V4L2_CID_SATURATION);
    controls.hue = relativeValue(table, V4L2_CID_HUE);
    controls.gamma = relativeValue(table, V4L2_CID_GAMMA);
    controls.whiteBalance = relativeValue(table, V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    controls.sharpness = relativeValue(table, V4L2_CID_SHARPNESS);
    controls.zoom = relativeValue(table, V4L2_CID_ZOOM_ABSOLUTE);
    return controls;
}

using FrameSetPointer = std::shared_ptr<const VirtualCamera::detail::FrameSet>;

// The frame thread, from STREAMON until stopWorker is set. The plain pointer holds because the
// registry keeps the device. The mutex is held except while waiting or preparing frames, and
// streamOn() still holds it when the thread begins, so the first line waits for that request to
// finish.
void runCamera(Device *device)
{
    std::unique_lock<std::mutex> lock(device->mutex);
    // Copies for the whole stream: setBehaviour() during a stream takes effect at the next
    // STREAMON.
    const Format format = device->current;
    const Behaviour behaviour = device->behaviour;
    // Counted from the start of the thread, so time spent preparing frames below is part of the
    // startup time, not added to it.
    const auto firstDue = Clock::now()
        + std::chrono::milliseconds(device->sensorStartupMs + device->firstFrameDelayMs);
    // The stream counts as on and buffers stay queued, but none is ever filled; a blocking DQBUF
    // waits until the stream is stopped or the camera unplugged.
    if (behaviour == Behaviour::Silent) {
        device->changed.wait(lock, [device] { return device->stopWorker; });
        return;
    }
    // Frames are prepared without the mutex so that requests on the device are answered meanwhile.
    // The picture can be read without it, as only plug() writes it, before the device is
    // registered.
    lock.unlock();
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    const FrameSetPointer frames = VirtualCamera::detail::frameSetFor(format, device->picture);
    lock.lock();
    // Seconds per frame, the inverse of the rate: 30/1 gives 33.3 ms and 15/1 gives 66.7 ms.
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(format.fpsDenominator) / format.fpsNumerator));
    // A scene shows the image controls as a camera applies them: frames with the new values
    // are made beside the stream, which goes on with the old ones meanwhile.
    const bool adjustable = device->picture == VirtualCamera::Picture::Scene;
    // What goes into the buffers now. The unadjusted set in frames stays alive beside it, as each
    // adjustment starts from that one and does not pile up on the last.
    FrameSetPointer shown = frames;
    std::future<FrameSetPointer> adjusting;
    // A value the change counter does not start from, so the first pass looks at the controls even
    // if none was set since plugging.
    std::uint64_t controlsSeen = ~std::uint64_t(0);
    VirtualCamera::detail::ImageControls applied;
    std::uint64_t index = 0;
    while (!device->stopWorker) {
        // Computed from the first due time and not from the previous frame, so small delays do not
        // add up.
        const auto due = firstDue + interval * index;
        // The wait releases the mutex, which is when requests get in. Other notifications only
        // lead to another check of stopWorker; a true result means stop before the next frame.
        if (device->changed.wait_until(lock, due, [device] { return device->stopWorker; }))
            break;
        // A zero wait only asks whether the new frames are ready, and the stream does not pause
        // for them.
        if (adjusting.valid()
            && adjusting.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            const FrameSetPointer adjusted = adjusting.get();
            // If the adjustment yields nothing, the stream returns to the unadjusted frames.
            shown = adjusted ? adjusted : frames;
        }
        // One adjustment runs at a time. Changes made meanwhile leave the counter different from
        // controlsSeen, so they are picked up together once the running one is finished.
        if (adjustable && frames && !adjusting.valid() && controlsSeen != device->controlChanges) {
            controlsSeen = device->controlChanges;
            const VirtualCamera::detail::ImageControls controls = imageControlsOf(device->controls);
            // A control without a place in ImageControls also raises the counter, but leaves these
            // values equal and starts no work.
            if (!(controls == applied)) {
                applied = controls;
                // Everything is captured by value, so the task never touches the device and needs
                // no lock.
                adjusting = std::async(std::launch::async, [frames, format, controls] {
                    return VirtualCamera::detail::adjustedFrameSet(*frames, format, controls);
                });
            }
        }
        completeFrame(*device, shown.get(), index);
        // A stalled process catches up with the camera's clock rather than bursting.
        const auto now = Clock::now();
        // With a 100 ms interval and frame 3 due at 300 ms, running at 650 ms gives 650 / 100 + 1
        // = 7, so frames 4 to 6 are skipped and the next is due at 700 ms. A delay of up to one
        // interval just goes on to the next index.
        index = now > due + interval ? std::uint64_t((now - firstDue) / interval) + 1 : index + 1;
    }
    // Frames still being made are waited for without the device.
    lock.unlock();
}

// Stops the frame thread; called without the device mutex.
void stopWorker(Device &device)
{
    // The thread is moved out under the mutex, so if two callers stop it at once only one joins
    // and the other finds nothing to do. The join comes after the mutex is released, because the
    // thread needs it to finish.
    std::thread worker;
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        device.stopWorker = true;
        device.changed.notify_all();
        worker = std::move(device.worker);
    }
    if (worker.joinable())
        worker.join();
}

// Returns every buffer to the caller, as STREAMOFF does; the device mutex is held.
void resetQueues(Device &device)
{
    // Comes before the queue is cleared, as its size tells how many bytes to take off. Bytes left
    // behind would make poll report buffers that are no longer there.
    if (device.owner)
        drainReady(*device.owner, device.done.size());
    device.queued.clear();
    device.done.clear();
    for (BufferState &buffer : device.buffers) {
        buffer.queued = false;
        buffer.done = false;
    }
    device.streaming = false;
    // Wakes a DQBUF blocked in another thread, which then finds streaming false and returns
    // EINVAL.
    device.changed.notify_all();
}

// Needs the device mutex. The mapped length is computed from the buffer count and size, so
// unmapping has to come before they are reset. Mappings the caller made of the memfd remain valid,
// since the kernel keeps its pages while they are mapped.
void freeBuffers(Device &device)
{
    if (device.pool)
        munmap(device.pool, device.buffers.size() * device.bufferSize);
    if (device.memory >= 0)
        real().close(device.memory);
    device.pool = nullptr;
    device.memory = -1;
    device.buffers.clear();
    device.bufferSize = 0;
    device.io = V4L2_MEMORY_MMAP;
    device.owner = nullptr;
}

// Like the other request handlers, returns 0 or a positive errno value, which ioctlOnOurs() turns
// into -1 and errno.
int requestBuffers(Device &device, Session &session, v4l2_requestbuffers *request)
{
    if (request->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return EINVAL;
    // uvcvideo's queue also imports DMABUF, which nothing here asks for.
    if (request->memory != V4L2_MEMORY_MMAP && request->memory != V4L2_MEMORY_USERPTR)
        return EINVAL;
    // The first open file to get buffers owns the stream; others are refused until it frees them
    // or closes.
    if (device.owner && device.owner != &session)
        return EBUSY;
    if (device.streaming)
        return EBUSY;
    // The old set goes in either case: a count of 0 is how a caller gives its buffers back, and
    // any other count replaces them. It also clears the owner, so S_FMT works again.
    freeBuffers(device);
    std::memset(request->reserved, 0, sizeof request->reserved);
    request->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP | V4L2_BUF_CAP_SUPPORTS_USERPTR;
    if (request->count == 0)
        return 0;
    const unsigned count = std::clamp(request->count, 2u, kMaxBuffers);
    const std::size_t size = imageSize(device.current.width, device.current.height);
    if (request->memory == V4L2_MEMORY_USERPTR) {
        // The caller brings the memory with each QBUF; the frames are written straight into it.
        device.io = V4L2_MEMORY_USERPTR;
        device.bufferSize = size;
        // The data pointers stay null until QBUF supplies the caller's addresses.
        device.buffers.assign(count, BufferState());
        device.owner = &session;
        request->count = count;
        return 0;
    }
    const long page = sysconf(_SC_PAGESIZE);
    // Rounded up to whole pages because mmap accepts only page-aligned offsets. With 4096-byte
    // pages, 320x240 needs 153600 bytes, or 37.5 pages, and becomes 38 pages, 155648 bytes.
    const std::size_t aligned
        = (size + std::size_t(page) - 1) / std::size_t(page) * std::size_t(page);
    const int memory = memfd_create("lumivia-virtual-v4l2", MFD_CLOEXEC);
    if (memory < 0)
        return ENOMEM;
    // Stays MAP_FAILED when ftruncate fails too, so one check covers both steps.
    void *pool = MAP_FAILED;
    if (ftruncate(memory, off_t(aligned * count)) == 0)
        pool = real().mmap(nullptr, aligned * count, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (pool == MAP_FAILED) {
        real().close(memory);
        return ENOMEM;
    }
    device.memory = memory;
    device.pool = static_cast<unsigned char *>(pool);
    device.bufferSize = aligned;
    device.buffers.assign(count, BufferState());
    for (unsigned slot = 0; slot < count; ++slot) {
        // The same offset describeBuffer() reports, so a caller's mapping of slot n shows what the
        // frame thread writes to slot n.
        device.buffers[slot].data = device.pool + std::size_t(slot) * aligned;
        device.buffers[slot].length = std::uint32_t(aligned);
    }
    // Set only after all allocations succeeded; a failure above leaves the device with neither
    // buffers nor owner.
    device.owner = &session;
    request->count = count;
    return 0;
}

// The index is passed by value because callers hand in the index field of the very structure that
// is cleared here.
void describeBuffer(const Device &device, unsigned index, v4l2_buffer *out)
{
    const BufferState &buffer = device.buffers[index];
    std::memset(out, 0, sizeof *out);
    out->index = index;
    out->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    out->memory = device.io;
    // A USERPTR slot that was not queued yet has no memory, so the size it will need is reported
    // instead.
    out->length = buffer.data ? buffer.length : std::uint32_t(device.bufferSize);
    // The union carries the caller's address for USERPTR and otherwise the offset to pass to mmap:
    // slot 2 of buffers of 155648 bytes is at 311296.
    if (device.io == V4L2_MEMORY_USERPTR)
        out->m.userptr = reinterpret_cast<unsigned long>(buffer.data);
    else
        out->m.offset = std::uint32_t(std::size_t(index) * device.bufferSize);
    out->flags = kBufferTimestampFlags | (buffer.queued ? V4L2_BUF_FLAG_QUEUED : 0)
        | (buffer.done ? V4L2_BUF_FLAG_DONE : 0);
    out->field = V4L2_FIELD_NONE;
    out->bytesused = buffer.bytesUsed;
    out->sequence = buffer.sequence;
    out->timestamp = buffer.timestamp;
}

// The index test is what allows the caller to use the index on device.buffers directly.
bool ownsBuffer(const Device &device, const Session &session, const v4l2_buffer *buffer)
{
    return device.owner == &session && buffer->type == V4L2_BUF_TYPE_VIDEO_CAPTURE
        && buffer->memory == device.io && buffer->index < device.buffers.size();
}

int dequeueBuffer(Device &device, Session &session, std::unique_lock<std::mutex> &lock,
                  v4l2_buffer *buffer)
{
    if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->memory != device.io)
        return EINVAL;
    if (device.owner != &session)
        return EBUSY;
    // All conditions are checked again after each wake, and their order matters: loss of the
    // camera comes before buffers still waiting, and a stopped stream before an empty queue.
    for (;;) {
        if (!device.plugged) {
            device.lossNoticed = true;
            return ENODEV;
        }
        if (!device.streaming)
            return EINVAL;
        if (!device.done.empty())
            break;
        if (session.nonBlocking)
            return EAGAIN;
        // Releases the mutex while it sleeps; otherwise the frame thread could not complete the
        // buffer being waited for.
        device.changed.wait(lock);
    }
    const unsigned slot = device.done.front();
    device.done.pop_front();
    // One byte for one buffer keeps poll in step with the done queue.
    drainReady(session, 1);
    // Cleared before the description is made, so the caller gets the buffer without the DONE flag
    // and may queue it again.
    device.buffers[slot].done = false;
    describeBuffer(device, slot, buffer);
    return 0;
}

int streamOn(Device &device, Session &session)
{
    if (device.owner != &session || device.buffers.empty())
        return EINVAL;
    // Turning on a running stream is a success without effect, and starts no second thread.
    if (device.streaming)
        return 0;
    if (device.behaviour == Behaviour::Failing) {
        // A camera whose interface will not start streaming: uvcvideo passes the USB error on.
        device.errors++;
        return EIO;
    }
    // Another thread's STREAMOFF has cleared streaming but not yet taken the worker out. Assigning
    // to a joinable std::thread would terminate the process.
    if (device.worker.joinable())
        return EBUSY;
    device.streaming = true;
    device.sequence = 0;
    // Still true from the last stop; left so, the new thread would end before its first frame.
    device.stopWorker = false;
    device.starts++;
    device.worker = std::thread(runCamera, &device);
    return 0;
}

// --- The requests ---

int captureRequest(Device &device, Session &session, std::unique_lock<std::mutex> &lock,
                   unsigned long request, void *argument)
{
    switch (request) {
    case VIDIOC_ENUM_FMT: {
        auto *description = static_cast<v4l2_fmtdesc *>(argument);
        const std::vector<std::uint32_t> fourccs = pixelFormats(device);
        if (description->type != V4L2_BUF_TYPE_VIDEO_CAPTURE
            || description->index >= fourccs.size())
            return EINVAL;
        // Saved because the clearing below wipes it.
        const std::uint32_t index = description->index;
        std::memset(description, 0, sizeof *description);
        description->index = index;
        description->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        description->pixelformat = fourccs[index];
        const bool jpeg = fourccs[index] == V4L2_PIX_FMT_MJPEG;
        description->flags = jpeg ? V4L2_FMT_FLAG_COMPRESSED : 0;
        std::strcpy(reinterpret_cast<char *>(description->description),
                    jpeg ? "Motion-JPEG" : "YUYV 4:2:2");
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto *size = static_cast<v4l2_frmsizeenum *>(argument);
        const auto sizes = frameSizes(device, size->pixel_format);
        if (size->index >= sizes.size())
            return EINVAL;
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete.width = std::uint32_t(sizes[size->index].first);
        size->discrete.height = std::uint32_t(sizes[size->index].second);
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto *interval = static_cast<v4l2_frmivalenum *>(argument);
        const auto rates
            = ratesOf(device, interval->pixel_format, int(interval->width), int(interval->height));
        if (interval->index >= rates.size())
            return EINVAL;
        interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        // V4L2 wants seconds per frame while Format holds frames per second, so the terms swap:
        // 30/1 becomes 1/30.
        interval->discrete.numerator = std::uint32_t(rates[interval->index].fpsDenominator);
        interval->discrete.denominator = std::uint32_t(rates[interval->index].fpsNumerator);
        return 0;
    }
    case VIDIOC_G_FMT: {
        auto *format = static_cast<v4l2_format *>(argument);
        if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        describeFormat(device.current, &format->fmt.pix);
        return 0;
    }
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT: {
        auto *format = static_cast<v4l2_format *>(argument);
        if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        // An unlisted size or pixel format is adjusted to the nearest one and reported back, not
        // refused. TRY_FMT stops there and S_FMT also applies it.
        const Format chosen
            = nearestFormat(device, format->fmt.pix.pixelformat, int(format->fmt.pix.width),
                            int(format->fmt.pix.height));
        if (request == VIDIOC_S_FMT) {
            // The buffers were sized for the current format, so the caller must free them with
            // REQBUFS before changing it.
            if (!device.buffers.empty() || device.streaming)
                return EBUSY;
            device.current = chosen;
        }
        describeFormat(chosen, &format->fmt.pix);
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto *parameters = static_cast<v4l2_streamparm *>(argument);
        if (parameters->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        if (request == VIDIOC_S_PARM) {
            if (device.streaming)
                return EBUSY;
            const v4l2_fract asked = parameters->parm.capture.timeperframe;
            const auto rates = ratesOf(device, fourccOf(device.current.pixelFormat),
                                       device.current.width, device.current.height);
            // Stays the answer when the caller passes a zero in either term, which also avoids the
            // division by zero below.
            Format best = rates.front();
            if (asked.numerator && asked.denominator) {
                const double wanted = double(asked.numerator) / asked.denominator;
                for (const Format &rate : rates) {
                    const auto gap = [wanted](const Format &f) {
                        // Compares durations. For 1/25 s, a rate of 30/1 is off by about 0.007 s
                        // and 15/1 by about 0.027 s, so 30/1 is chosen; on a tie the earlier one
                        // stays.
                        return std::abs(double(f.fpsDenominator) / f.fpsNumerator - wanted);
                    };
                    if (gap(rate) < gap(best))
                        best = rate;
                }
            }
            device.current = best;
        }
        // Both requests answer with the rate in force, so after S_PARM the caller sees what it
        // really got.
        std::memset(&parameters->parm, 0, sizeof parameters->parm);
        parameters->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        parameters->parm.capture.timeperframe.numerator
            = std::uint32_t(device.current.fpsDenominator);
        parameters->parm.capture.timeperframe.denominator
            = std::uint32_t(device.current.fpsNumerator);
        return 0;
    }
    case VIDIOC_ENUMINPUT: {
        auto *input = static_cast<v4l2_input *>(argument);
        if (input->index != 0)
            return EINVAL;
        std::memset(input, 0, sizeof *input);
        std::strcpy(reinterpret_cast<char *>(input->name), "Camera 1");
        input->type = V4L2_INPUT_TYPE_CAMERA;
        return 0;
    }
    case VIDIOC_G_INPUT:
        *static_cast<int *>(argument) = 0;
        return 0;
    case VIDIOC_S_INPUT:
        return *static_cast<int *>(argument) == 0 ? 0 : EINVAL;
    case VIDIOC_REQBUFS:
        return requestBuffers(device, session, static_cast<v4l2_requestbuffers *>(argument));
    case VIDIOC_QUERYBUF: {
        auto *buffer = static_cast<v4l2_buffer *>(argument);
        if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->index >= device.buffers.size())
            return EINVAL;
        describeBuffer(device, buffer->index, buffer);
        return 0;
    }
    case VIDIOC_QBUF: {
        auto *buffer = static_cast<v4l2_buffer *>(argument);
        if (!ownsBuffer(device, session, buffer))
            return EINVAL;
        BufferState &state = device.buffers[buffer->index];
        // Queuing it twice would put one slot in the queues twice and let a frame overwrite a
        // buffer the caller has yet to collect.
        if (state.queued || state.done)
            return EINVAL;
        if (device.io == V4L2_MEMORY_USERPTR) {
            // As videobuf2 checks: memory the whole image fits in.
            if (buffer->m.userptr == 0 || buffer->length < device.bufferSize)
                return EINVAL;
            // The frame thread writes here later, so the caller must keep the memory valid until
            // the buffer is dequeued or the stream is stopped.
            state.data = reinterpret_cast<unsigned char *>(buffer->m.userptr);
            state.length = buffer->length;
        }
        state.queued = true;
        state.bytesUsed = 0;
        // No stream is needed yet; buffers queued beforehand are filled once STREAMON comes.
        device.queued.push_back(buffer->index);
        describeBuffer(device, buffer->index, buffer);
        return 0;
    }
    case VIDIOC_DQBUF:
        return dequeueBuffer(device, session, lock, static_cast<v4l2_buffer *>(argument));
    case VIDIOC_STREAMON:
        if (*static_cast<int *>(argument) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        return streamOn(device, session);
    case VIDIOC_STREAMOFF: {
        if (*static_cast<int *>(argument) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return EINVAL;
        // With no owner there is nothing to stop, which counts as success; another file's stream
        // may not be stopped from here.
        if (device.owner != &session)
            return device.owner ? EBUSY : 0;
        // The queues are emptied first, so the thread has no buffer to write to while it winds
        // down. The mutex is then released because stopWorker() locks it and waits for a thread
        // that needs it too.
        resetQueues(device);
        lock.unlock();
        stopWorker(device);
        lock.lock();
        return 0;
    }
    default:
        if (isV4l2ControlRequest(request)) {
            // The table answers the control requests itself. Counting successful changes lets the
            // frame thread see that something changed without comparing values for each frame.
            const int result = answerV4l2ControlRequest(device.controls, request, argument);
            if (result == 0 && request == VIDIOC_S_CTRL)
                ++device.controlChanges;
            return result;
        }
        // The kernel's answer to an ioctl a driver does not implement, which callers use to probe
        // for features.
        return ENOTTY;
    }
}

// Answers format questions alone, from constants, and so needs neither the device nor the session;
// other requests get ENOTTY.
int metadataRequest(unsigned long request, void *argument)
{
    switch (request) {
    case VIDIOC_ENUM_FMT: {
        auto *description = static_cast<v4l2_fmtdesc *>(argument);
        if (description->type != V4L2_BUF_TYPE_META_CAPTURE || description->index != 0)
            return EINVAL;
        std::memset(description, 0, sizeof *description);
        description->type = V4L2_BUF_TYPE_META_CAPTURE;
        description->pixelformat = V4L2_META_FMT_UVC;
        std::strcpy(reinterpret_cast<char *>(description->description),
                    "UVC Payload Header Metadata");
        return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT: {
        auto *format = static_cast<v4l2_format *>(argument);
        if (format->type != V4L2_BUF_TYPE_META_CAPTURE)
            return EINVAL;
        // There is a single format, so setting or trying another one just reports this one back.
        format->fmt.meta.dataformat = V4L2_META_FMT_UVC;
        format->fmt.meta.buffersize = 10240;
        return 0;
    }
    default:
        return ENOTTY;
    }
}

// The entry point for each ioctl on a node. It holds the device mutex for the whole request,
// except where DQBUF waits or STREAMOFF joins the frame thread.
int answer(Session &session, unsigned long request, void *argument)
{
    Device &device = *session.device;
    std::unique_lock<std::mutex> lock(device.mutex);
    // The kernel answers nothing but close once the device is gone.
    if (!device.plugged) {
        device.lossNoticed = true;
        return ENODEV;
    }
    if (request == VIDIOC_QUERYCAP) {
        auto *capability = static_cast<v4l2_capability *>(argument);
        std::memset(capability, 0, sizeof *capability);
        std::strcpy(reinterpret_cast<char *>(capability->driver), "uvcvideo");
        // Copies at most one byte less than the field holds; the cleared last byte ends the
        // string. In the 32-byte field a name of 40 characters is cut to 31.
        std::memcpy(capability->card, device.card.data(),
                    std::min(device.card.size(), sizeof capability->card - 1));
        // The handle makes the bus string differ between cameras, so programs that tell devices
        // apart by it see two: handle 3 ends in -3.
        const std::string bus = "usb-0000:00:14.0-" + std::to_string(device.handle);
        std::memcpy(capability->bus_info, bus.data(),
                    std::min(bus.size(), sizeof capability->bus_info - 1));
        // The kernel's version encoding with the major number from bit 16 and the minor from bit
        // 8, so this reads as 6.1.0.
        capability->version = (6u << 16) | (1u << 8);
        capability->capabilities = kCapabilities;
        capability->device_caps = session.metadata ? kMetadataCaps : kCaptureCaps;
        return 0;
    }
    if (session.metadata)
        return metadataRequest(request, argument);
    return captureRequest(device, session, lock, request, argument);
}

// Ends what a descriptor held: its stream and its buffers.
void release(Session &session)
{
    Device &device = *session.device;
    // Remembered across the two locked sections, since the join between them must run without the
    // mutex. Until freeBuffers() clears the owner, other files still get EBUSY and cannot claim
    // the device halfway through.
    bool owned = false;
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        owned = device.owner == &session;
        if (owned)
            resetQueues(device);
        --device.openDescriptors;
    }
    if (owned) {
        stopWorker(device);
        std::lock_guard<std::mutex> lock(device.mutex);
        freeBuffers(device);
    }
}

std::string tableFor(const std::string &name)
{
    // A path is used as it stands, and a bare name is looked up in the table folder: webcam
    // becomes webcam.txt there.
    if (name.empty() || name.find('/') != std::string::npos)
        return name;
    return controlTableFolder() + "/" + name + ".txt";
}

} // namespace

// The range is tested before the table is indexed. The answer may be out of date by the time it is
// used, so callers look the session up again and cope with finding none.
bool mayBeOurs(int fd)
{
    return fd >= 0 && fd < kMaxDescriptors && g_ours[fd].load(std::memory_order_acquire);
}

bool aliasedCapturePath(const char *path, std::string *node)
{
    // The prefix test keeps the many unrelated paths a process uses away from the locks.
    if (!path || std::strncmp(path, "/dev/video", 10) != 0)
        return false;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto &entry : r.devices) {
        std::lock_guard<std::mutex> deviceLock(entry.second->mutex);
        if (entry.second->plugged && entry.second->captureAlias == path) {
            *node = entry.second->nodes.capture;
            return true;
        }
    }
    return false;
}

// True means the path was ours, even if opening failed; then the result is -1 with errno set. An
// alias is reached only if it starts with /dev/video, because of the test below.
bool openIfOurs(const char *path, int flags, int *result)
{
    if (!path || std::strncmp(path, "/dev/video", 10) != 0)
        return false;
    std::shared_ptr<Device> device;
    bool metadata = false;
    Registry &r = registry();
    // Held to the end, so the session and its flag become visible to other threads as one step.
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto &entry : r.devices) {
        std::lock_guard<std::mutex> deviceLock(entry.second->mutex);
        if (!entry.second->plugged)
            continue;
        if (entry.second->nodes.capture == path || entry.second->nodes.metadata == path
            || entry.second->captureAlias == path) {
            device = entry.second;
            metadata = entry.second->nodes.metadata == path;
            break;
        }
    }
    if (!device)
        return false;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        *result = -1;
        return true;
    }
    // Such a number has no place in g_ours, so later calls on it could not be recognised.
    if (ends[0] >= kMaxDescriptors) {
        real().close(ends[0]);
        real().close(ends[1]);
        errno = EMFILE;
        *result = -1;
        return true;
    }
    // Both ends were created close-on-exec, and the caller's end loses that unless it was asked
    // for. The other end keeps it, so it does not leak into programs the process starts.
    if (!(flags & O_CLOEXEC))
        fcntl(ends[0], F_SETFD, 0);
    if (flags & O_NONBLOCK)
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
    auto session = std::make_shared<Session>();
    session->reader = fcntl(ends[0], F_DUPFD_CLOEXEC, 0);
    session->signal = ends[1];
    session->descriptors = 1;
    session->metadata = metadata;
    session->nonBlocking = flags & O_NONBLOCK;
    session->device = device;
    {
        std::lock_guard<std::mutex> deviceLock(device->mutex);
        ++device->openDescriptors;
    }
    // Stored before the flag is raised, so a thread that sees the flag also finds the session.
    r.sessions[ends[0]] = session;
    g_ours[ends[0]].store(true, std::memory_order_release);
    *result = ends[0];
    return true;
}

bool closeIfOurs(int fd)
{
    std::shared_ptr<Session> session;
    bool last = false;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.sessions.find(fd);
        if (it == r.sessions.end())
            return false;
        session = it->second;
        r.sessions.erase(it);
        // The entry and flag go before the real close. As soon as that returns, the kernel may
        // give the same number to another thread, whose new entry would otherwise be erased.
        g_ours[fd].store(false, std::memory_order_release);
        last = --session->descriptors == 0;
    }
    real().close(fd);
    if (last) {
        // Has to come before the two closes: it stops the thread that sends on signal and drains
        // bytes through reader.
        release(*session);
        real().close(session->signal);
        real().close(session->reader);
    }
    return true;
}

void addDuplicate(int fd, int duplicate)
{
    if (duplicate < 0 || duplicate >= kMaxDescriptors)
        return;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.sessions.find(fd);
    if (it == r.sessions.end())
        return;
    // With descriptor 5 duplicated as 6 the count is 2; closing 5 leaves the stream running and
    // closing 6 releases it.
    ++it->second->descriptors;
    r.sessions[duplicate] = it->second;
    g_ours[duplicate].store(true, std::memory_order_release);
}

int ioctlOnOurs(int fd, unsigned long request, void *argument)
{
    const std::shared_ptr<Session> session = findSession(fd);
    // Another thread closed the descriptor after the cheap test, so the call goes on to the real
    // function.
    if (!session)
        return real().ioctl(fd, request, argument);
    // LOG_STATUS takes no argument; the handlers for other requests read through the pointer
    // without checking it.
    if (!argument && request != VIDIOC_LOG_STATUS) {
        errno = EFAULT;
        return -1;
    }
    // The caller may have set O_NONBLOCK with fcntl since the open.
    session->nonBlocking = fcntl(fd, F_GETFL) & O_NONBLOCK;
    // The kernel takes the request as 32 bits; callers that pass it as an int (Qt's FFmpeg
    // backend does) sign-extend the read-write ones.
    const int error = answer(*session, static_cast<unsigned int>(request), argument);
    if (error == 0)
        return 0;
    errno = error;
    return -1;
}

void *mmapOnOurs(void *address, size_t length, int protection, int flags, int fd, off_t offset)
{
    const std::shared_ptr<Session> session = findSession(fd);
    if (!session)
        return real().mmap(address, length, protection, flags, fd, offset);
    Device &device = *session->device;
    std::lock_guard<std::mutex> lock(device.mutex);
    const std::size_t total = device.buffers.size() * device.bufferSize;
    if (!device.plugged) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    // Only the owner may map, and only from the start of a slot. With four slots of 155648 bytes,
    // offset 311296 is slot 2 and accepted, while 4096 falls inside slot 0 and gives EINVAL.
    if (device.owner != session.get() || device.io != V4L2_MEMORY_MMAP || offset < 0
        || !(flags & MAP_SHARED)
        || std::size_t(offset) % std::max<std::size_t>(device.bufferSize, 1) != 0
        || std::size_t(offset) + length > total || length == 0) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // Offsets reported to the caller are offsets in the memfd, so they pass through unchanged and
    // the mapping shares its pages with the pool.
    return real().mmap(address, length, protection, flags, device.memory, offset);
}

// Runs on results poll or ppoll has already filled in; entries of foreign descriptors are left as
// they are.
void adjustPollResults(struct pollfd *fds, nfds_t count)
{
    for (nfds_t i = 0; i < count; ++i) {
        if (!mayBeOurs(fds[i].fd))
            continue;
        const std::shared_ptr<Session> session = findSession(fds[i].fd);
        if (!session)
            continue;
        Device &device = *session->device;
        std::lock_guard<std::mutex> lock(device.mutex);
        // A socket is always writable; a capture node never is.
        fds[i].revents &= short(~(POLLOUT | POLLWRNORM));
        if (!device.plugged) {
            fds[i].revents |= POLLERR | POLLHUP;
            device.lossNoticed = true;
        }
    }
}

} // namespace detail

using namespace detail;

std::string unavailableReason()
{
    return nodeUnavailableReason();
}

// Makes the same frameSetFor() call as the frame thread, for MJPEG only; other pixel formats
// return at once.
void prepareFrames(const Format &format, VirtualCamera::Picture picture)
{
    if (format.pixelFormat != VirtualCamera::PixelFormat::MJPEG)
        return;
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    VirtualCamera::detail::frameSetFor(format, picture);
}

std::uint64_t encodedJpegCycles()
{
    return VirtualCamera::detail::encodedJpegCycles();
}

// The environment variable wins if it is set and not empty; otherwise the folder fixed at build
// time is used.
std::string controlTableFolder()
{
    const char *folder = std::getenv("LUMIVIA_VIRTUAL_V4L2_CONTROLS");
    return folder && *folder ? folder : LUMIVIA_CONTROL_TABLES;
}

// Returns a handle from 1 up, or 0 on failure with the reason in error, which may be null.
int plug(const CameraSetup &setup, std::string *error)
{
    std::string why;
    auto device = std::make_shared<Device>();
    device->card = setup.card;
    device->formats = setup.formats.empty() ? VirtualCamera::typicalUvcFormats() : setup.formats;
    device->current = device->formats.front();
    device->behaviour = setup.behaviour;
    device->firstFrameDelayMs = setup.firstFrameDelayMs;
    device->sensorStartupMs = std::max(0, setup.sensorStartupMs);
    device->picture = setup.picture;
    // Read before the nodes are claimed, so a failure here leaves nothing to undo. Without a table
    // name the camera simply has no controls.
    if (!setup.controlTable.empty()) {
        device->controls = loadV4l2ControlTable(tableFor(setup.controlTable));
        if (device->controls.controls.empty()) {
            if (error)
                *error = "cannot read the control table " + tableFor(setup.controlTable);
            return 0;
        }
    }
    if (!claimNodePair(&device->nodes, &why)) {
        if (error)
            *error = why;
        return 0;
    }
    Registry &r = registry();
    // The device is published only when complete. Until then no other thread can reach it, which
    // is why its fields are set without its mutex.
    std::lock_guard<std::mutex> lock(r.mutex);
    device->handle = r.nextHandle++;
    r.devices[device->handle] = device;
    return device->handle;
}

// Tells whether a stream was cut off. False also stands for an idle camera, an unknown handle and
// one already unplugged.
bool unplug(int handle)
{
    const std::shared_ptr<Device> device = findDevice(handle);
    if (!device)
        return false;
    // Gathered under the registry's mutex and held as shared pointers, so their sockets can be
    // shut down later without that lock.
    std::vector<std::shared_ptr<Session>> sessions;
    bool streaming = false;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto &entry : r.sessions)
            if (entry.second->device == device)
                sessions.push_back(entry.second);
    }
    {
        std::lock_guard<std::mutex> lock(device->mutex);
        // Only the first of several calls gets past this, so the error is counted and the nodes
        // are released once.
        if (!device->plugged)
            return false;
        device->plugged = false;
        streaming = device->streaming;
        if (streaming)
            device->errors++;
        // A DQBUF blocked in another thread wakes, sees the camera gone and returns ENODEV.
        device->changed.notify_all();
    }
    stopWorker(*device);
    // The caller's end reads end-of-file and polls POLLHUP, like a disconnected device.
    for (const auto &session : sessions)
        shutdown(session->signal, SHUT_RDWR);
    releaseNodePair(device->nodes);
    return streaming;
}

void unplugAll()
{
    // Walks a copy of the handles, since unplug() takes the registry's mutex itself.
    for (int handle : pluggedCameras())
        unplug(handle);
}

// A running stream keeps the values it started with; the next STREAMON uses these. Unknown handles
// are ignored.
void setBehaviour(int handle, VirtualCamera::Behaviour behaviour, int firstFrameDelayMs)
{
    if (const auto device = findDevice(handle)) {
        std::lock_guard<std::mutex> lock(device->mutex);
        device->behaviour = behaviour;
        device->firstFrameDelayMs = firstFrameDelayMs;
    }
}

// Handles come in ascending order, which is the order of plugging, and unplugged cameras are left
// out.
std::vector<int> pluggedCameras()
{
    std::vector<int> handles;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto &entry : r.devices) {
        std::lock_guard<std::mutex> deviceLock(entry.second->mutex);
        if (entry.second->plugged)
            handles.push_back(entry.first);
    }
    return handles;
}

// Read without the device mutex, because the name does not change once the camera is registered.
// The same holds for the formats and node paths below.
std::string card(int handle)
{
    const auto device = findDevice(handle);
    return device ? device->card : std::string();
}

std::vector<VirtualCamera::Format> formats(int handle)
{
    const auto device = findDevice(handle);
    return device ? device->formats : std::vector<VirtualCamera::Format>();
}

// A camera has one alias, so a second call replaces the first. It is compared as plain text with
// the path given to open.
bool answerCaptureAlso(int handle, const std::string &path)
{
    const auto device = findDevice(handle);
    if (!device)
        return false;
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::lock_guard<std::mutex> deviceLock(device->mutex);
    device->captureAlias = path;
    return true;
}

std::string capturePath(int handle)
{
    const auto device = findDevice(handle);
    return device ? device->nodes.capture : std::string();
}

std::string metadataPath(int handle)
{
    const auto device = findDevice(handle);
    return device ? device->nodes.metadata : std::string();
}

// Counts filled buffers over all streams and stays readable after unplugging; an unknown handle
// gives 0.
std::uint64_t framesDelivered(int handle)
{
    const auto device = findDevice(handle);
    return device ? device->frames.load() : 0;
}

void flash(int handle, int frames)
{
    if (const auto device = findDevice(handle))
        device->flash.trigger(frames);
}

// The handle being unknown gives -1. Times come from the buffer timestamps, so they are on the
// monotonic clock.
std::int64_t lastFlashUs(int handle)
{
    const auto device = findDevice(handle);
    return device ? device->flash.shownUs() : -1;
}

int startCount(int handle)
{
    const auto device = findDevice(handle);
    return device ? device->starts.load() : 0;
}

int errorCount(int handle)
{
    const auto device = findDevice(handle);
    return device ? device->errors.load() : 0;
}

// Either node counts, and an unplugged camera remains open until the program closes its last
// descriptor.
bool isOpen(int handle)
{
    const auto device = findDevice(handle);
    if (!device)
        return false;
    std::lock_guard<std::mutex> lock(device->mutex);
    return device->openDescriptors > 0;
}

bool lossNoticed(int handle)
{
    const auto device = findDevice(handle);
    return device && device->lossNoticed.load();
}

} // namespace VirtualV4l2
