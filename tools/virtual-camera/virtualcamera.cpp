// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualcamera_p.h"
#include "virtualv4l2camera.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace VirtualCamera {
namespace detail {

namespace {

// Holds each camera of this process and the provider that reports them. plug() and
// adoptV4l2Camera() add a state, and unplug() only marks it as unplugged, so its handle keeps
// answering. The mutex is not recursive: a function holding it must not call another that takes
// it. For that reason unplug() collects referenced pointers under the lock and calls into elements
// and the provider after releasing it.
struct Registry
{
    std::mutex mutex;
    std::map<int, std::shared_ptr<CameraState>> cameras; // unplugged ones stay for the counters
    GstDeviceProvider *provider = nullptr; // the started provider, referenced
    // Handles start at 1 and are not reused, which leaves 0 free as the failure result of plug().
    int nextHandle = 1;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
Registry &registry()
{
    static Registry instance;
    return instance;
}

// Announces a camera on the started provider; the registry mutex is held.
void announce(Registry &r, CameraState &camera)
{
    // A set device pointer means the camera is already announced, so a second call cannot report
    // it twice.
    if (!r.provider || camera.device)
        return;
    // The extra reference belongs to the camera state, apart from whatever the provider holds. It
    // is released by providerStopped(), or by unplug() and the removal it schedules.
    camera.device = GST_DEVICE(gst_object_ref(createDevice(camera)));
    gst_device_provider_device_add(r.provider, camera.device);
}

// Owns one reference to each object, so both outlive the wait even if the provider is stopped in
// the meantime. removeDevice() releases them and deletes the struct.
struct PendingRemoval
{
    GstDeviceProvider *provider;
    GstDevice *device;
};

// Runs either as an idle callback or as a direct call from unplug(). Returning G_SOURCE_REMOVE
// matters in the first case: a second run would use the freed struct.
gboolean removeDevice(gpointer data)
{
    auto *removal = static_cast<PendingRemoval *>(data);
    gst_device_provider_device_remove(removal->provider, removal->device);
    gst_object_unref(removal->device);
    gst_object_unref(removal->provider);
    delete removal;
    return G_SOURCE_REMOVE;
}

gboolean removeDeviceAtIdle(gpointer data)
{
    // A low-priority idle callback runs only when no source of higher priority is ready, so
    // messages already waiting in the main loop are dispatched before the removal.
    g_idle_add_full(G_PRIORITY_LOW, removeDevice, data, nullptr);
    return G_SOURCE_REMOVE;
}

// A streaming V4L2 camera's error comes from the reading thread once it sees the lost device;
// the device-removed report waits for that (a second at most), then for the main loop to
// dispatch the error.
struct PendingV4l2Removal
{
    PendingRemoval *removal;
    int v4l2;
    std::chrono::steady_clock::time_point deadline;
};

// Runs every 5 ms from the timer set in unplug() until the loss is noticed or the deadline has
// passed. The deadline makes sure the device is still reported as removed if the reading thread
// never notices.
gboolean removeV4l2DeviceOnceNoticed(gpointer data)
{
    auto *pending = static_cast<PendingV4l2Removal *>(data);
    if (!VirtualV4l2::lossNoticed(pending->v4l2)
        && std::chrono::steady_clock::now() < pending->deadline)
        return G_SOURCE_CONTINUE;
    // The thread posts its error right after it sees the loss.
    g_timeout_add(20, removeDeviceAtIdle, pending->removal);
    // Only the waiting record ends here. The PendingRemoval inside it now belongs to the timeout
    // just added.
    delete pending;
    return G_SOURCE_REMOVE;
}

// Numbering, storing and announcing happen under one lock, so a provider starting at the same time
// either finds the camera in the map or is already set when announce() looks.
int addCamera(const std::shared_ptr<CameraState> &camera)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    camera->handle = r.nextHandle++;
    // This comes before announce(), which hands the state to createDevice(). A V4L2 camera already
    // has the path of its real node.
    if (!camera->v4l2)
        camera->path = "/dev/virtual-camera-" + std::to_string(camera->handle);
    r.cameras[camera->handle] = camera;
    announce(r, *camera);
    return camera->handle;
}

gboolean registerStatic(GstPlugin *plugin)
{
    return registerFeatures(plugin);
}

} // namespace

CameraState::~CameraState()
{
    if (caps)
        gst_caps_unref(caps);
    // GLib keeps track of where each weak reference lives, so it must be cleared before its memory
    // is freed.
    for (auto &source : v4l2Sources)
        g_weak_ref_clear(source.get());
}

// Keeps only weak references, so the registry does not prolong the life of an element. Dead
// entries are swept out on each call, which stops the list from growing with each v4l2src made.
void addV4l2Source(int handle, GstElement *source)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.cameras.find(handle);
    if (it == r.cameras.end())
        return;
    auto &sources = it->second->v4l2Sources;
    // Forget the elements that are gone.
    sources.erase(std::remove_if(sources.begin(), sources.end(),
                                 [](const std::unique_ptr<GWeakRef> &ref) {
                                     // g_weak_ref_get() returns a strong reference when the
                                     // element still lives, so it has to be dropped again after
                                     // the test.
                                     gpointer alive = g_weak_ref_get(ref.get());
                                     if (alive)
                                         gst_object_unref(alive);
                                     else
                                         g_weak_ref_clear(ref.get());
                                     return alive == nullptr;
                                 }),
                  sources.end());
    // Each GWeakRef gets its own allocation because its address must not change while it is in
    // use. Stored directly in the vector, it would move when the vector grows.
    sources.push_back(std::make_unique<GWeakRef>());
    g_weak_ref_init(sources.back().get(), source);
}

// Creates no V4L2 device: it reads card, formats and path from the existing one and lists it like
// a camera made by plug().
int adoptV4l2Camera(int v4l2)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    auto camera = std::make_shared<CameraState>();
    camera->v4l2 = v4l2;
    camera->displayName = VirtualV4l2::card(v4l2);
    camera->formats = VirtualV4l2::formats(v4l2);
    camera->caps = capsForFormats(camera->formats);
    camera->path = VirtualV4l2::capturePath(v4l2);
    return addCamera(camera);
}

// The returned shared pointer keeps the state alive after the lock is released, but the fields
// guarded by the mutex still need it.
std::shared_ptr<CameraState> findCamera(int handle)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.cameras.find(handle);
    return it == r.cameras.end() ? nullptr : it->second;
}

// Copies the settings and joins the running list in one locked step. Either unplug() finds the
// source in the list and fails it, or the source sees plugged as false here. An unknown handle
// gives a null camera, and an unplugged one gives its state without registering the source.
SourceStart registerRunningSource(int handle, GstElement *source)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    SourceStart start;
    auto it = r.cameras.find(handle);
    if (it == r.cameras.end())
        return start;
    CameraState &camera = *it->second;
    start.camera = it->second;
    start.plugged = camera.plugged;
    start.behaviour = camera.behaviour;
    start.firstFrameDelayMs = camera.firstFrameDelayMs;
    start.sensorStartupMs = camera.sensorStartupMs;
    if (camera.plugged)
        camera.runningSources.push_back(GST_ELEMENT(gst_object_ref(source)));
    return start;
}

// Works for unplugged cameras too, since a source failed by unplug() remains listed until it is
// unregistered.
void unregisterRunningSource(int handle, GstElement *source)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.cameras.find(handle);
    if (it == r.cameras.end())
        return;
    auto &sources = it->second->runningSources;
    auto found = std::find(sources.begin(), sources.end(), source);
    // Only a source that was registered had a reference taken, so one turned away or already
    // removed must not be released here.
    if (found != sources.end()) {
        sources.erase(found);
        gst_object_unref(source);
    }
}

void providerStarted(GstDeviceProvider *provider)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.provider)
        return;
    // The provider has to be set before the loop, because announce() does nothing without one.
    r.provider = GST_DEVICE_PROVIDER(gst_object_ref(provider));
    // Like v4l2's provider: cameras present at start are posted as device-added as well.
    for (auto &entry : r.cameras)
        if (entry.second->plugged)
            announce(r, *entry.second);
}

void providerStopped(GstDeviceProvider *provider)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A provider that was not the recorded one, because another was started first, must not clear
    // the announcements of the other.
    if (r.provider != provider)
        return;
    for (auto &entry : r.cameras) {
        if (entry.second->device) {
            gst_object_unref(entry.second->device);
            // Clearing the pointer lets announce() create a fresh device when a provider is
            // started again.
            entry.second->device = nullptr;
        }
    }
    gst_object_unref(r.provider);
    r.provider = nullptr;
}

// Builds new device objects for plugged cameras, in order of their handles, and leaves the
// announced ones alone.
GList *probeDevices()
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    GList *devices = nullptr;
    for (auto &entry : r.cameras)
        if (entry.second->plugged)
            devices = g_list_append(devices, createDevice(*entry.second));
    return devices;
}

} // namespace detail

using namespace detail;

// The environment is read on the first call only, so the kind of camera stays the same for the
// rest of the process.
bool usesV4l2()
{
    static const bool v4l2 = [] {
        const char *kind = std::getenv("LUMIVIA_VIRTUAL_CAMERA_KIND");
        return kind && std::strcmp(kind, "v4l2") == 0;
    }();
    return v4l2;
}

std::string unavailableReason()
{
    return usesV4l2() ? VirtualV4l2::unavailableReason() : std::string();
}

void prepareFrames(const Format &format, Picture picture)
{
    // V4L2 cameras take their frames from their own library's copy.
    if (usesV4l2()) {
        VirtualV4l2::prepareFrames(format, picture);
        return;
    }
    if (format.pixelFormat != PixelFormat::MJPEG)
        return;
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // The result is dropped because the call is made for the encoding alone, which later starts
    // with this format and picture can reuse.
    detail::frameSetFor(format, picture);
}

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, kPluginName,
                                   "Virtual cameras for Lumivia's tests", registerStatic, "1.0",
                                   "LGPL", "lumivia", "Lumivia", "https://lumivia.invalid/");
        // The device monitor takes every provider factory of rank 1 or more.
        GList *factories
            = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_DEVICE_PROVIDER_FACTORY);
        // Runs after the registration above, so the virtual provider is in the registry and is
        // skipped by name. Other providers drop to rank NONE, which takes them below what the
        // device monitor accepts. One registered later would keep its own rank.
        for (GList *item = factories; item; item = item->next) {
            auto *feature = GST_PLUGIN_FEATURE(item->data);
            if (g_strcmp0(gst_plugin_feature_get_name(feature), kProviderFactoryName) != 0)
                gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
        }
        gst_plugin_feature_list_free(factories);
    });
}

// Fills in the complete state before addCamera() makes it visible, so no other thread sees it half
// built. Returns the new handle, or 0 if the V4L2 device could not be made.
int plug(const CameraSpec &setup)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    auto camera = std::make_shared<CameraState>();
    camera->displayName = setup.displayName;
    camera->isDefault = setup.isDefault;
    camera->formats = setup.formats.empty() ? typicalUvcFormats() : setup.formats;
    camera->caps = capsForFormats(camera->formats);
    camera->behaviour = setup.behaviour;
    camera->firstFrameDelayMs = setup.firstFrameDelayMs;
    // At least one frame of latency is reported: 0 becomes 1. In the same way a negative sensor
    // startup below becomes 0.
    camera->latencyFrames = std::max(1, setup.latencyFrames);
    camera->sensorStartupMs = std::max(0, setup.sensorStartupMs);
    camera->picture = setup.picture;
    if (usesV4l2()) {
        VirtualV4l2::CameraSetup v4l2;
        v4l2.card = setup.displayName;
        v4l2.formats = camera->formats;
        v4l2.behaviour = setup.behaviour;
        v4l2.firstFrameDelayMs = setup.firstFrameDelayMs;
        v4l2.sensorStartupMs = camera->sensorStartupMs;
        v4l2.controlTable = setup.controlTable;
        v4l2.picture = setup.picture;
        std::string error;
        // Handle 0 means failure. The state has not been registered yet, so it simply disappears
        // on return and no handle is used up.
        camera->v4l2 = VirtualV4l2::plug(v4l2, &error);
        if (!camera->v4l2) {
            std::fprintf(stderr, "VirtualCamera::plug: no V4L2 camera \"%s\": %s\n",
                         setup.displayName.c_str(), error.c_str());
            return 0;
        }
        camera->path = VirtualV4l2::capturePath(camera->v4l2);
    }

    return addCamera(camera);
}

// Works in three steps: mark the camera as unplugged and collect references under the lock, fail
// the running sources, then report the removal. The report is immediate if nothing was streaming
// and is otherwise left to the main loop.
void unplug(int handle)
{
    Registry &r = registry();
    std::vector<GstElement *> sources;
    GstDevice *device = nullptr;
    GstDeviceProvider *provider = nullptr;
    int v4l2 = 0;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.cameras.find(handle);
        // A second unplug of the same camera stops here, so its sources and device are not handled
        // twice.
        if (it == r.cameras.end() || !it->second->plugged)
            return;
        CameraState &camera = *it->second;
        camera.plugged = false;
        v4l2 = camera.v4l2;
        // The extra references keep the elements alive outside the lock even if they are stopped
        // and unregistered meanwhile.
        for (GstElement *source : camera.runningSources)
            sources.push_back(GST_ELEMENT(gst_object_ref(source)));
        // The state's reference moves to this function. Clearing the field keeps providerStopped()
        // from releasing it as well.
        device = camera.device;
        camera.device = nullptr;
        if (device && r.provider)
            provider = GST_DEVICE_PROVIDER(gst_object_ref(r.provider));
    }
    // The lock is released by now. A source that called unregisterRunningSource() while failing
    // would otherwise wait for a mutex its own thread holds.
    for (GstElement *source : sources) {
        failSourceAsUnplugged(source);
        gst_object_unref(source);
    }
    // The result tells whether the V4L2 camera was streaming, which decides whether its reading
    // thread still has an error to post.
    const bool v4l2Streaming = v4l2 && VirtualV4l2::unplug(v4l2);
    if (!device)
        return;
    // Without a provider there is nobody to tell, so only the device reference is given up.
    if (!provider) {
        gst_object_unref(device);
        return;
    }
    auto *removal = new PendingRemoval {provider, device};
    if (v4l2Streaming) {
        auto *pending = new PendingV4l2Removal {
            removal, v4l2, std::chrono::steady_clock::now() + std::chrono::seconds(1)};
        g_timeout_add(5, removeV4l2DeviceOnceNoticed, pending);
        return;
    }
    // The pointers in this list have been released above. Only the number of them may still be
    // used.
    if (sources.empty()) {
        removeDevice(removal);
        return;
    }
    // A real camera's streaming error comes before the hot-plug report. Low priority lets the
    // main loop dispatch the pipeline's error (and the events it queues) first.
    g_idle_add_full(G_PRIORITY_LOW, removeDevice, removal, nullptr);
}

void unplugAll()
{
    // Handles are copied first because unplug() takes the mutex itself. A camera unplugged by
    // someone else in between is harmless, as unplug() then returns early.
    std::vector<int> handles;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (auto &entry : r.cameras)
            if (entry.second->plugged)
                handles.push_back(entry.first);
    }
    for (int handle : handles)
        unplug(handle);
}

// Sources copy these values in registerRunningSource(), so one that already runs keeps its old
// ones. A V4L2 camera is told separately because its own library produces the frames.
void setBehaviour(int handle, Behaviour behaviour, int firstFrameDelayMs)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.cameras.find(handle);
    if (it == r.cameras.end())
        return;
    it->second->behaviour = behaviour;
    it->second->firstFrameDelayMs = firstFrameDelayMs;
    if (it->second->v4l2)
        VirtualV4l2::setBehaviour(it->second->v4l2, behaviour, firstFrameDelayMs);
}

// Like the queries below, it asks the V4L2 side when there is one and otherwise reads an atomic
// counter without the lock. An unknown handle gives 0, and an unplugged camera keeps its last
// count.
std::uint64_t framesDelivered(int handle)
{
    auto camera = findCamera(handle);
    if (camera && camera->v4l2)
        return VirtualV4l2::framesDelivered(camera->v4l2);
    return camera ? camera->frames.load() : 0;
}

void flash(int handle, int frames)
{
    auto camera = findCamera(handle);
    if (camera && camera->v4l2)
        VirtualV4l2::flash(camera->v4l2, frames);
    else if (camera)
        camera->flash.trigger(frames);
}

std::int64_t lastFlashUs(int handle)
{
    auto camera = findCamera(handle);
    if (camera && camera->v4l2)
        return VirtualV4l2::lastFlashUs(camera->v4l2);
    // An unknown handle gives -1, the same as a camera that has not shown a flash yet.
    return camera ? camera->flash.shownUs() : -1;
}

int startCount(int handle)
{
    auto camera = findCamera(handle);
    if (camera && camera->v4l2)
        return VirtualV4l2::startCount(camera->v4l2);
    return camera ? camera->starts.load() : 0;
}

int errorCount(int handle)
{
    auto camera = findCamera(handle);
    if (camera && camera->v4l2)
        return VirtualV4l2::errorCount(camera->v4l2);
    return camera ? camera->errors.load() : 0;
}

bool isOpen(int handle)
{
    auto camera = findCamera(handle);
    if (camera && camera->v4l2)
        return VirtualV4l2::isOpen(camera->v4l2);
    // The list of running sources is guarded by the mutex, which findCamera() has already
    // released, so it is taken again here. Calling findCamera() with the lock held would deadlock.
    Registry &r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return camera && !camera->runningSources.empty();
}

std::string devicePath(int handle)
{
    auto camera = findCamera(handle);
    return camera ? camera->path : std::string();
}

// Finds one source of the camera, climbs from it to the outermost parent and lists the sinks below
// that. The starting element is referenced under the lock, and the walk happens after its release.
std::vector<SinkInfo> pipelineSinks(int handle)
{
    GstObject *top = nullptr;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.cameras.find(handle);
        if (it != r.cameras.end() && !it->second->runningSources.empty())
            top = GST_OBJECT(gst_object_ref(it->second->runningSources.front()));
        // A V4L2 camera's latest v4l2src that sits in a pipeline, while the camera streams.
        if (it != r.cameras.end() && it->second->v4l2 && VirtualV4l2::isOpen(it->second->v4l2)) {
            // Goes from the newest element to the oldest. Some may never have been put into a
            // pipeline, so those without a parent are passed over and their reference is dropped.
            for (auto source = it->second->v4l2Sources.rbegin();
                 !top && source != it->second->v4l2Sources.rend(); ++source) {
                auto *element = static_cast<GstObject *>(g_weak_ref_get(source->get()));
                if (element && GST_OBJECT_PARENT(element))
                    top = element;
                else if (element)
                    gst_object_unref(element);
            }
        }
    }
    // One reference is held at a time: the parent arrives with its own, then the child's is
    // released. The loop ends at the object without a parent.
    while (top) {
        GstObject *parent = gst_object_get_parent(top);
        if (!parent)
            break;
        gst_object_unref(top);
        top = parent;
    }
    std::vector<SinkInfo> sinks;
    // A source outside any pipeline is its own top and no bin, so there are no sinks to list.
    if (!top || !GST_IS_BIN(top)) {
        if (top)
            gst_object_unref(top);
        return sinks;
    }
    GstIterator *elements = gst_bin_iterate_recurse(GST_BIN(top));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto *element = GST_ELEMENT(g_value_get_object(&item));
        // A bin that contains a sink carries the sink flag too. Skipping bins keeps a wrapped sink
        // from being counted once for itself and once for its wrapper.
        if (!GST_IS_BIN(element) && GST_OBJECT_FLAG_IS_SET(element, GST_ELEMENT_FLAG_SINK)) {
            gboolean async = FALSE;
            // Not every sink has this property, and g_object_get() warns about unknown names.
            // Sinks without it count as not async.
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "async"))
                g_object_get(element, "async", &async, nullptr);
            sinks.push_back({G_OBJECT_TYPE_NAME(element), async != FALSE});
        }
        // Drops the reference to this element but keeps the value's type, so the next step can
        // fill it again.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    gst_object_unref(top);
    return sinks;
}

} // namespace VirtualCamera
