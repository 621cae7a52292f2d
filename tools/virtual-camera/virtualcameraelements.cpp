// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualcamera_p.h"

#include <gst/base/gstbasesrc.h>

#include <condition_variable>
#include <mutex>

using namespace VirtualCamera;
using namespace VirtualCamera::detail;

namespace {

// What a source needs across its streaming thread and the thread that unplugs or stops it.
struct SourcePrivate
{
    // Guards the fields below. The streaming thread in sourceCreate shares them with sourceUnlock
    // and failSourceAsUnplugged, which run on other threads while it waits.
    std::mutex mutex;
    // Ends the waits that have no clock behind them: the one of a silent camera and the one of a
    // lost source whose error is still to be posted. Both waiters test flushing and lossReported,
    // so a change to either flag that should end a wait needs a notify.
    std::condition_variable wake;
    // Set by sourceUnlock and cleared by sourceUnlockStop. When a wait ends with both this and a
    // loss pending, flushing wins, so a pipeline being stopped sees a flush and not an error.
    bool flushing = false;
    bool lost = false;
    // A lost source fails its flow only once its own read error is on the bus, so the base
    // class's "Internal data stream error" always comes second, as with v4l2src.
    bool lossReported = false;
    // Non-null only while sourceCreate waits on the clock. It is set and cleared under the mutex,
    // and the reference is dropped after it is cleared, so whoever finds it set under the mutex
    // may unschedule it.
    GstClockID clockId = nullptr;

    SourceStart start;
    std::shared_ptr<const FrameSet> frames;
    // Set by sourceSetCaps. Until then it is invalid, and the latency query answers FALSE because
    // it has no frame length to compute with.
    GstClockTime frameDuration = GST_CLOCK_TIME_NONE;
    GstClockTime firstDue = GST_CLOCK_TIME_NONE; // running time the first frame is due
    // Frames delivered since sourceStart. It gives the due time, the buffer offsets and the
    // picture to show, so all three move on together.
    std::uint64_t frameIndex = 0;
};

} // namespace

G_BEGIN_DECLS

#define LUMIVIA_TYPE_VIRTUAL_CAMERA_SRC (lumivia_virtual_camera_src_get_type())
G_DECLARE_FINAL_TYPE(LumiviaVirtualCameraSrc, lumivia_virtual_camera_src, LUMIVIA,
                     VIRTUAL_CAMERA_SRC, GstBaseSrc)

#define LUMIVIA_TYPE_VIRTUAL_CAMERA_DEVICE (lumivia_virtual_camera_device_get_type())
G_DECLARE_FINAL_TYPE(LumiviaVirtualCameraDevice, lumivia_virtual_camera_device, LUMIVIA,
                     VIRTUAL_CAMERA_DEVICE, GstDevice)

#define LUMIVIA_TYPE_VIRTUAL_CAMERA_PROVIDER (lumivia_virtual_camera_provider_get_type())
G_DECLARE_FINAL_TYPE(LumiviaVirtualCameraProvider, lumivia_virtual_camera_provider, LUMIVIA,
                     VIRTUAL_CAMERA_PROVIDER, GstDeviceProvider)

G_END_DECLS

struct _LumiviaVirtualCameraSrc
{
    // GObject casts between the instance and its parent by address, so the parent struct has to be
    // the first member.
    GstBaseSrc parent;
    // sourceStart registers under this handle and sourceStop unregisters under it, so it has to
    // keep its value from one to the other.
    int handle;
    // GObject hands out zeroed memory and runs no C++ constructors. The members that need one live
    // in a heap object, created in the instance init and deleted in sourceFinalize.
    SourcePrivate *d;
};

struct _LumiviaVirtualCameraDevice
{
    GstDevice parent;
    int handle;
};

struct _LumiviaVirtualCameraProvider
{
    GstDeviceProvider parent;
};

// Each macro also defines the get_type function and a static parent_class pointer, and expects the
// class_init and init functions further down. sourceFinalize and sourceQuery use that pointer to
// chain up.
G_DEFINE_TYPE(LumiviaVirtualCameraSrc, lumivia_virtual_camera_src, GST_TYPE_BASE_SRC)
G_DEFINE_TYPE(LumiviaVirtualCameraDevice, lumivia_virtual_camera_device, GST_TYPE_DEVICE)
G_DEFINE_TYPE(LumiviaVirtualCameraProvider, lumivia_virtual_camera_provider,
              GST_TYPE_DEVICE_PROVIDER)

namespace {

// GObject property ids start at 1, so PROP_0 only takes up the zero.
enum { PROP_0, PROP_CAMERA };

// Wider than what the source accepts: the template admits a framerate of 0/1, but sourceSetCaps
// refuses it, since a frame duration cannot be computed from it.
const char *kTemplateCaps = "video/x-raw, format = (string) YUY2, width = (int) [ 1, MAX ], "
                            "height = (int) [ 1, MAX ], framerate = (fraction) [ 0/1, MAX ]; "
                            "image/jpeg, width = (int) [ 1, MAX ], height = (int) [ 1, MAX ], "
                            "framerate = (fraction) [ 0/1, MAX ]";

LumiviaVirtualCameraSrc *sourceOf(GstBaseSrc *base)
{
    return LUMIVIA_VIRTUAL_CAMERA_SRC(base);
}

void sourceSetProperty(GObject *object, guint id, const GValue *value, GParamSpec *setup)
{
    auto *self = LUMIVIA_VIRTUAL_CAMERA_SRC(object);
    if (id == PROP_CAMERA)
        self->handle = g_value_get_int(value);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, setup);
}

void sourceGetProperty(GObject *object, guint id, GValue *value, GParamSpec *setup)
{
    auto *self = LUMIVIA_VIRTUAL_CAMERA_SRC(object);
    if (id == PROP_CAMERA)
        g_value_set_int(value, self->handle);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, setup);
}

// Frees the C++ state before chaining up, because the parent's finalize goes on to release the
// instance itself.
void sourceFinalize(GObject *object)
{
    auto *self = LUMIVIA_VIRTUAL_CAMERA_SRC(object);
    delete self->d;
    self->d = nullptr;
    G_OBJECT_CLASS(lumivia_virtual_camera_src_parent_class)->finalize(object);
}

// Offers the camera's own formats when the handle is known and the pad template otherwise, so an
// element without a camera can still be asked for caps. The caller owns the result, hence the
// extra reference on the camera's caps.
GstCaps *sourceGetCaps(GstBaseSrc *base, GstCaps *filter)
{
    auto camera = findCamera(sourceOf(base)->handle);
    GstCaps *caps = camera ? gst_caps_ref(camera->caps)
                           : gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(base));
    if (filter) {
        // With the filter as first operand, INTERSECT_FIRST keeps the filter's order, so
        // downstream's preference decides between formats that both sides support.
        GstCaps *filtered = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = filtered;
    }
    return caps;
}

// Takes the mutex twice and renders in between without it. Preparing a JPEG cycle is slow, and
// sourceUnlock or an unplugging must not wait for it.
gboolean sourceSetCaps(GstBaseSrc *base, GstCaps *caps)
{
    auto *self = sourceOf(base);
    Format format;
    // Both framerate parts must be positive: the numerator becomes a divisor below, and a zero
    // denominator would make every frame last no time at all.
    if (gst_caps_get_size(caps) < 1
        || !formatFromStructure(gst_caps_get_structure(caps, 0), &format)
        || format.fpsNumerator <= 0 || format.fpsDenominator <= 0)
        return FALSE;
    bool silent = false;
    Picture picture = Picture::Pattern;
    {
        std::lock_guard<std::mutex> lock(self->d->mutex);
        silent = self->d->start.behaviour == Behaviour::Silent;
        if (self->d->start.camera)
            picture = self->d->start.camera->picture;
        // Rounded down to whole nanoseconds: 30/1 gives 1000000000 * 1 / 30 = 33333333.
        self->d->frameDuration
            = gst_util_uint64_scale_int(GST_SECOND, format.fpsDenominator, format.fpsNumerator);
    }
    // A silent camera negotiates like any other but delivers no frame, so there is nothing to
    // render. The duration is already set, which lets the latency query succeed.
    if (silent)
        return TRUE;
    auto frames = frameSetFor(format, picture);
    if (frames->empty()) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("Could not prepare the test pattern."),
                          ("no frames for %dx%d", format.width, format.height));
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(self->d->mutex);
    self->d->frames = std::move(frames);
    return TRUE;
}

// Registers first, because that call returns the camera's state to decide on. Both failing paths
// therefore take the registration back before they post their error, and both count an error on
// the camera if there is one.
gboolean sourceStart(GstBaseSrc *base)
{
    auto *self = sourceOf(base);
    SourceStart start = registerRunningSource(self->handle, GST_ELEMENT(self));
    if (!start.camera || !start.plugged) {
        const std::string path = start.camera ? start.camera->path : std::string("(none)");
        if (start.camera)
            start.camera->errors++;
        unregisterRunningSource(self->handle, GST_ELEMENT(self));
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("Cannot identify device '%s'.", path.c_str()),
                          ("the camera is not plugged in"));
        return FALSE;
    }
    if (start.behaviour == Behaviour::Failing) {
        start.camera->errors++;
        unregisterRunningSource(self->handle, GST_ELEMENT(self));
        GST_ELEMENT_ERROR(
            self, RESOURCE, OPEN_READ_WRITE,
            ("Could not open device '%s' for reading and writing.", start.camera->path.c_str()),
            ("the virtual camera is set to fail"));
        return FALSE;
    }
    // Counted at the device's opening: a pipeline that pauses and resumes has not restarted it.
    start.camera->starts++;
    std::lock_guard<std::mutex> lock(self->d->mutex);
    self->d->start = std::move(start);
    self->d->lost = false;
    self->d->lossReported = false;
    // An invalid time makes the next sourceCreate work out the first due time from the clock, so
    // the startup delay applies again after each start.
    self->d->firstDue = GST_CLOCK_TIME_NONE;
    self->d->frameIndex = 0;
    return TRUE;
}

// Releases the frames as well as the registration. frameSetFor keeps only weak references to raw
// frames, so the last source to let go of a format frees their memory.
gboolean sourceStop(GstBaseSrc *base)
{
    auto *self = sourceOf(base);
    unregisterRunningSource(self->handle, GST_ELEMENT(self));
    std::lock_guard<std::mutex> lock(self->d->mutex);
    self->d->frames.reset();
    self->d->start = SourceStart();
    return TRUE;
}

// Called from another thread to get sourceCreate out of its wait. The flag is set before either
// wakeup, so the streaming thread finds it when it looks again. Both wakeups are needed, since the
// wait may be on the clock or on the condition variable.
gboolean sourceUnlock(GstBaseSrc *base)
{
    auto *self = sourceOf(base);
    std::lock_guard<std::mutex> lock(self->d->mutex);
    self->d->flushing = true;
    if (self->d->clockId)
        gst_clock_id_unschedule(self->d->clockId);
    self->d->wake.notify_all();
    return TRUE;
}

// Leaves firstDue and frameIndex alone, so a source that was only interrupted goes on with its
// numbering and its timeline.
gboolean sourceUnlockStop(GstBaseSrc *base)
{
    auto *self = sourceOf(base);
    std::lock_guard<std::mutex> lock(self->d->mutex);
    self->d->flushing = false;
    return TRUE;
}

gboolean sourceQuery(GstBaseSrc *base, GstQuery *query)
{
    auto *self = sourceOf(base);
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        std::lock_guard<std::mutex> lock(self->d->mutex);
        if (!GST_CLOCK_TIME_IS_VALID(self->d->frameDuration))
            return FALSE;
        // A frame is delivered once it has been fully "captured", like a UVC frame.
        const int frames = self->d->start.camera ? self->d->start.camera->latencyFrames : 1;
        // At 30 fps with latencyFrames of 1, the minimum is 33.3 ms. The maximum adds four frames
        // and comes to about 166.7 ms.
        const GstClockTime latency = frames * self->d->frameDuration;
        gst_query_set_latency(query, TRUE, latency, latency + 4 * self->d->frameDuration);
        return TRUE;
    }
    // All other queries belong to the base class, which has to get them or they would go
    // unanswered.
    return GST_BASE_SRC_CLASS(lumivia_virtual_camera_src_parent_class)->query(base, query);
}

// Waits until the next frame is due, then builds it and stamps it. The loss and flushing flags are
// tested before the wait and again after it, because the mutex is released in between and either
// may change there. The offset and size arguments are ignored, as a live camera has no position to
// read from.
GstFlowReturn sourceCreate(GstBaseSrc *base, guint64, guint, GstBuffer **out)
{
    auto *self = sourceOf(base);
    SourcePrivate *d = self->d;
    std::unique_lock<std::mutex> lock(d->mutex);
    // Waiting on the condition variable releases the mutex, which failSourceAsUnplugged needs to
    // set lossReported. Returning an error straight away could let the base class post its own
    // message first.
    const auto failLost = [d, &lock] {
        d->wake.wait(lock, [d] { return d->lossReported || d->flushing; });
        return d->flushing ? GST_FLOW_FLUSHING : GST_FLOW_ERROR;
    };
    if (d->lost)
        return failLost();
    if (d->flushing)
        return GST_FLOW_FLUSHING;
    // Blocks instead of returning, so downstream sees a camera that runs but sends nothing. Only a
    // flush or a reported loss ends it.
    if (d->start.behaviour == Behaviour::Silent) {
        d->wake.wait(lock, [d] { return d->flushing || d->lossReported; });
        return d->flushing ? GST_FLOW_FLUSHING : GST_FLOW_ERROR;
    }
    // No frames means that sourceSetCaps has not succeeded since the last start.
    if (!d->frames || d->frames->empty())
        return GST_FLOW_NOT_NEGOTIATED;

    GstClock *clock = gst_element_get_clock(GST_ELEMENT(self));
    const GstClockTime baseTime = gst_element_get_base_time(GST_ELEMENT(self));
    if (clock && !GST_CLOCK_TIME_IS_VALID(d->firstDue)) {
        const GstClockTime now = gst_clock_get_time(clock);
        // Running time is clock time less base time. It is held at zero while the clock is still
        // short of the base time, since the unsigned subtraction would wrap.
        const GstClockTime running = now > baseTime ? now - baseTime : 0;
        // With 20 ms of running time, 300 ms of sensor startup and no further delay, firstDue is
        // 320 ms. At 30 fps the first frame then leaves at about 353.3 ms and carries a timestamp
        // of 320 ms.
        d->firstDue = running
            + static_cast<GstClockTime>(d->start.sensorStartupMs + d->start.firstFrameDelayMs)
                * GST_MSECOND;
    } else if (!GST_CLOCK_TIME_IS_VALID(d->firstDue)) {
        d->firstDue = 0;
    }
    // Each frame is delivered once its exposure is over, the first one too: a frame that came at
    // the instant of PLAYING would race Qt 6.4's element-by-element state changes.
    const GstClockTime due = d->firstDue + (d->frameIndex + 1) * d->frameDuration;
    // The clock's time against CLOCK_MONOTONIC once the frame is due, for a flash's timestamp.
    GstClockTime wokeAt = baseTime + due;
    std::int64_t wokeAtUs = 0;
    if (clock) {
        // Published while the mutex is still held. If a flush or a loss comes between the unlock
        // and the wait, it unschedules this id and the wait returns at once.
        d->clockId = gst_clock_new_single_shot_id(clock, baseTime + due);
        GstClockID id = d->clockId;
        lock.unlock();
        // The result is not looked at: an unscheduled wait and a finished one both go on to the
        // flag tests below, which tell them apart.
        gst_clock_id_wait(id, nullptr);
        // The two clocks are read back to back, so that both values stand for the same instant and
        // one can be converted into the other.
        wokeAt = gst_clock_get_time(clock);
        wokeAtUs = g_get_monotonic_time();
        lock.lock();
        d->clockId = nullptr;
        gst_clock_id_unref(id);
        gst_object_unref(clock);
    }
    if (d->lost)
        return failLost();
    if (d->flushing)
        return GST_FLOW_FLUSHING;

    bool flashStarts = false;
    // The flash decides whether this frame is white. flashStarts tells whether the moment of this
    // frame has to be reported back to it below.
    const bool white = d->start.camera->flash.take(&flashStarts);
    GstBuffer *buffer = d->frames->frame(d->frameIndex, white);
    if (!buffer)
        return GST_FLOW_ERROR;
    // The timestamp marks the start of the exposure, one frame before the delivery.
    GST_BUFFER_PTS(buffer) = due - d->frameDuration;
    if (flashStarts) {
        // Time passed since the frame's timestamp. Waking 2 ms late at 30 fps gives 2 + 33.333 =
        // 35.333 ms, so the flash is reported 35333 microseconds before wokeAtUs, on the monotonic
        // clock.
        const auto sincePts = GstClockTimeDiff(wokeAt) - GstClockTimeDiff(baseTime + due)
            + GstClockTimeDiff(d->frameDuration);
        d->start.camera->flash.shown(wokeAtUs - sincePts / 1000);
    }
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = d->frameDuration;
    GST_BUFFER_OFFSET(buffer) = d->frameIndex;
    GST_BUFFER_OFFSET_END(buffer) = d->frameIndex + 1;
    ++d->frameIndex;
    d->start.camera->frames++;
    *out = buffer;
    return GST_FLOW_OK;
}

// Looks the camera up by handle at the time of the call, so the kind of element depends on the
// camera's state now. An unknown handle gets the GStreamer-level source, whose start then fails
// with a not-found error.
GstElement *deviceCreateElement(GstDevice *device, const gchar *name)
{
    const int handle = LUMIVIA_VIRTUAL_CAMERA_DEVICE(device)->handle;
    if (auto camera = findCamera(handle); camera && camera->v4l2) {
        // The picture crosses the V4L2 calls, as from a real camera's v4l2src.
        GstElement *element = gst_element_factory_make("v4l2src", name);
        // The factory returns null when the plugin is not installed, and that null goes on to the
        // caller.
        if (element) {
            g_object_set(element, "device", camera->path.c_str(), nullptr);
            addV4l2Source(handle, element);
        }
        return element;
    }
    GstElement *element = gst_element_factory_make(kSourceFactoryName, name);
    if (element)
        g_object_set(element, "camera", LUMIVIA_VIRTUAL_CAMERA_DEVICE(device)->handle, nullptr);
    return element;
}

GList *providerProbe(GstDeviceProvider *)
{
    return probeDevices();
}

gboolean providerStart(GstDeviceProvider *provider)
{
    providerStarted(provider);
    return TRUE;
}

void providerStop(GstDeviceProvider *provider)
{
    providerStopped(provider);
}

} // namespace

static void lumivia_virtual_camera_src_class_init(LumiviaVirtualCameraSrcClass *klass)
{
    auto *objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = sourceSetProperty;
    objectClass->get_property = sourceGetProperty;
    objectClass->finalize = sourceFinalize;
    // Readable and writable with a default of 0, the same value the instance init gives the
    // handle.
    g_object_class_install_property(
        objectClass, PROP_CAMERA,
        g_param_spec_int("camera", "Camera", "Handle of the virtual camera this source reads", 0,
                         G_MAXINT, 0,
                         static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    auto *elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(elementClass, "Lumivia virtual camera source",
                                          "Source/Video", "Test pattern camera for tests and demos",
                                          "Lumivia developers");
    gst_element_class_add_pad_template(elementClass,
                                       gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                                                            gst_caps_from_string(kTemplateCaps)));

    auto *baseClass = GST_BASE_SRC_CLASS(klass);
    baseClass->get_caps = sourceGetCaps;
    baseClass->set_caps = sourceSetCaps;
    baseClass->start = sourceStart;
    baseClass->stop = sourceStop;
    baseClass->unlock = sourceUnlock;
    baseClass->unlock_stop = sourceUnlockStop;
    baseClass->query = sourceQuery;
    baseClass->create = sourceCreate;
}

// A live source produces data only in PLAYING, and the base class then asks it for latency. The
// time format makes the segment count in nanoseconds, as the timestamps do.
static void lumivia_virtual_camera_src_init(LumiviaVirtualCameraSrc *self)
{
    self->handle = 0;
    self->d = new SourcePrivate;
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}

static void lumivia_virtual_camera_device_class_init(LumiviaVirtualCameraDeviceClass *klass)
{
    GST_DEVICE_CLASS(klass)->create_element = deviceCreateElement;
}

static void lumivia_virtual_camera_device_init(LumiviaVirtualCameraDevice *self)
{
    self->handle = 0;
}

static void lumivia_virtual_camera_provider_class_init(LumiviaVirtualCameraProviderClass *klass)
{
    auto *providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    providerClass->probe = providerProbe;
    providerClass->start = providerStart;
    providerClass->stop = providerStop;
    gst_device_provider_class_set_static_metadata(providerClass, "Lumivia virtual cameras",
                                                  "Source/Video", "Lists the virtual cameras",
                                                  "Lumivia developers");
}

static void lumivia_virtual_camera_provider_init(LumiviaVirtualCameraProvider *) { }

namespace VirtualCamera::detail {

// Rank NONE keeps automatic element selection away from the source, which is made by name. The
// provider needs a rank above that for device monitors to list it. It is registered only if the
// source was.
gboolean registerFeatures(GstPlugin *plugin)
{
    return gst_element_register(plugin, kSourceFactoryName, GST_RANK_NONE,
                                LUMIVIA_TYPE_VIRTUAL_CAMERA_SRC)
        && gst_device_provider_register(plugin, kProviderFactoryName, GST_RANK_PRIMARY,
                                        LUMIVIA_TYPE_VIRTUAL_CAMERA_PROVIDER);
}

GstDevice *createDevice(const CameraState &camera)
{
    // A V4L2 camera's device carries the properties of GStreamer's own V4L2 provider, so Qt
    // treats it as that provider's. The GStreamer-level camera has no file to name: Qt 6.8 opens
    // every "device.path" and drops the cameras whose path it cannot open.
    GstStructure *properties = camera.v4l2
        ? gst_structure_new("v4l2deviceprovider", "device.path", G_TYPE_STRING, camera.path.c_str(),
                            "udev-probed", G_TYPE_BOOLEAN, FALSE, "device.api", G_TYPE_STRING,
                            "v4l2", "v4l2.device.driver", G_TYPE_STRING, "uvcvideo",
                            "v4l2.device.card", G_TYPE_STRING, camera.displayName.c_str(), nullptr)
        : gst_structure_new("lumivia-virtual-camera", "lumivia.camera-path", G_TYPE_STRING,
                            camera.path.c_str(), nullptr);
    gst_structure_set(properties, "is-default", G_TYPE_BOOLEAN, camera.isDefault ? TRUE : FALSE,
                      "device.bus", G_TYPE_STRING, "usb", "device.product.name", G_TYPE_STRING,
                      camera.displayName.c_str(), nullptr);
    auto *device = static_cast<LumiviaVirtualCameraDevice *>(g_object_new(
        LUMIVIA_TYPE_VIRTUAL_CAMERA_DEVICE, "display-name", camera.displayName.c_str(),
        "device-class", "Video/Source", "caps", camera.caps, "properties", properties, nullptr));
    // The device holds its own copy of the properties, so the structure built here is still ours
    // to free.
    gst_structure_free(properties);
    // The handle is not a GObject property, so it is set after construction. deviceCreateElement
    // needs it to find the camera again.
    device->handle = camera.handle;
    return GST_DEVICE(device);
}

// Works in three steps: mark the source lost, post the error, then mark the loss as reported and
// wake the streaming thread. A sourceCreate that notices the loss between the steps waits in
// failLost. The element must be a LumiviaVirtualCameraSrc, not a v4l2src.
void failSourceAsUnplugged(GstElement *element)
{
    auto *self = LUMIVIA_VIRTUAL_CAMERA_SRC(element);
    std::string path;
    {
        std::lock_guard<std::mutex> lock(self->d->mutex);
        // A second call for the same run leaves here, so one removal posts one error and is
        // counted once.
        if (self->d->lost)
            return;
        self->d->lost = true;
        if (self->d->start.camera) {
            path = self->d->start.camera->path;
            self->d->start.camera->errors++;
        }
    }
    // The default text of RESOURCE/READ, as v4l2src posts when the device goes away.
    GST_ELEMENT_ERROR(self, RESOURCE, READ, (nullptr), ("Device '%s' was removed.", path.c_str()));
    std::lock_guard<std::mutex> lock(self->d->mutex);
    self->d->lossReported = true;
    // Cuts short a wait for the next frame, so the flow fails now and not when that frame would
    // have been due.
    if (self->d->clockId)
        gst_clock_id_unschedule(self->d->clockId);
    self->d->wake.notify_all();
}

} // namespace VirtualCamera::detail
