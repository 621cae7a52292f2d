// SPDX-License-Identifier: GPL-3.0-or-later
// The test camera's COM side: a class factory, a live source filter with one capture pin that
// sends frames while the graph runs, and the filter's IAMVideoProcAmp and IAMCameraControl over
// CameraProperties.
#include "cameraproperties.h"
#include "directshowcamera.h"

#include <windows.h>

#include <dshow.h>
#include <ocidl.h>
#include <oleauto.h>
#include <strmif.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace {

// Serves a camera to DirectShow from inside the DLL. DllGetClassObject hands out the static
// ClassFactory, which creates a CameraFilter; Load() then attaches the CameraProperties shared by
// its session and table, and only after that does QueryInterface offer the two control interfaces.
// Control calls pass straight through to that shared object. Frames take a separate path:
// CapturePin must be connected before Run(), which starts a thread that fills samples from the
// agreed allocator and pushes them into the receiver until Pause() or Stop() ends it.
std::atomic<long> g_objects {0};

// {5D1EB268-6C28-4836-AE8C-D6AA14B85385}, kDirectShowCameraClsid.
constexpr GUID kFilterClsid
    = {0x5d1eb268, 0x6c28, 0x4836, {0xae, 0x8c, 0xd6, 0xaa, 0x14, 0xb8, 0x53, 0x85}};

std::string narrow(const std::wstring &text)
{
    // Passing -1 makes the size include the terminator: "abc" gives 4, so the string is made 3
    // long. Zero means the conversion failed and yields an empty string.
    const int size
        = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    // The call writes size bytes, one more than the string's length; the last is the terminator,
    // which lands on the string's own closing null.
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

// One state per session and table, shared by every filter bound to it, as a device's registers
// are shared by every handle to it.
std::shared_ptr<CameraProperties> propertiesFor(const std::wstring &session,
                                                const std::wstring &table)
{
    static std::mutex mutex;
    static std::map<std::wstring, std::shared_ptr<CameraProperties>> cameras;
    // The lock is held while the table loads, so two filters binding at once get one object
    // instead of loading two.
    const std::lock_guard lock(mutex);
    // A new key inserts a null pointer, and the reference lets it be filled in place. Entries are
    // not erased, so changed values outlive the last filter that used them.
    std::shared_ptr<CameraProperties> &camera = cameras[session + L'|' + table];
    if (!camera)
        camera = std::make_shared<CameraProperties>(loadV4l2ControlTable(narrow(table)));
    return camera;
}

// IUnknown's bookkeeping for the objects below; each lists its own interfaces.
template<class Primary> class RefCounted : public Primary
{
public:
    RefCounted() { ++g_objects; }
    // Virtual because Release() deletes through this base; the derived destructor must run too.
    virtual ~RefCounted() { --g_objects; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++m_references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The result of the decrement is kept in a local, since m_references is gone once the
        // object has deleted itself.
        const long left = --m_references;
        if (left == 0)
            delete this;
        return ULONG(left);
    }

private:
    // Starts at 1, so whoever creates an object owns a reference and must hand it on or release
    // it.
    std::atomic<long> m_references {1};
};

template<class Interface> HRESULT handOut(Interface *object, void **out)
{
    // COM's rule for returned interfaces: the caller receives its own reference and releases it.
    object->AddRef();
    *out = object;
    return S_OK;
}

class CameraFilter;

// The one format the pin lists: 640x480 RGB32 at 30 frames a second.
void describeFormat(AM_MEDIA_TYPE *type, VIDEOINFOHEADER *format)
{
    // Leaves type->pbFormat null, because the format block may be on the stack or on the COM heap.
    // Callers have to set it themselves.
    ZeroMemory(format, sizeof *format);
    // Counted in units of 100 nanoseconds: 10,000,000 / 30 = 333,333.
    format->AvgTimePerFrame = 10'000'000 / 30;
    format->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    format->bmiHeader.biWidth = 640;
    // A positive height means the rows are stored bottom-up, as usual for RGB bitmaps.
    format->bmiHeader.biHeight = 480;
    format->bmiHeader.biPlanes = 1;
    format->bmiHeader.biBitCount = 32;
    format->bmiHeader.biCompression = BI_RGB;
    // 640 * 480 * 4 = 1,228,800 bytes; Connect() asks the allocator for buffers of this size
    // through lSampleSize.
    format->bmiHeader.biSizeImage = 640 * 480 * 4;
    ZeroMemory(type, sizeof *type);
    type->majortype = MEDIATYPE_Video;
    type->subtype = MEDIASUBTYPE_RGB32;
    type->bFixedSizeSamples = TRUE;
    type->lSampleSize = format->bmiHeader.biSizeImage;
    type->formattype = FORMAT_VideoInfo;
    type->cbFormat = sizeof *format;
}

// An enumerator over a single item, the pin or its format, as IEnumPins and IEnumMediaTypes
// hand them out.
template<class Interface, class Item, const IID *kInterfaceId>
class SingleItemEnumerator : public RefCounted<Interface>
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == *kInterfaceId)
            return handOut(static_cast<Interface *>(this), out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item **items, ULONG *fetched) override
    {
        ULONG given = 0;
        // At most one item is ever given, in the first slot. Next(3) on a fresh enumerator sets
        // fetched to 1 and returns S_FALSE; a second Next(1) gives 0 and S_FALSE.
        if (count > 0 && m_position == 0) {
            // The position moves only after make() succeeds, so a caller can try again after
            // running out of memory.
            const HRESULT made = make(items);
            if (FAILED(made))
                return made;
            given = 1;
            m_position = 1;
        }
        if (fetched)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        // Position 1 is the end. Skip(1) from the start reaches it and returns S_OK; skipping once
        // more makes it 2 and returns S_FALSE.
        m_position += count;
        return m_position <= 1 ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        m_position = 0;
        return S_OK;
    }

protected:
    virtual HRESULT make(Item **item) = 0;
    ULONG m_position = 0;
};

class MediaTypes final
    : public SingleItemEnumerator<IEnumMediaTypes, AM_MEDIA_TYPE, &IID_IEnumMediaTypes>
{
public:
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes **out) override
    {
        auto *copy = new (std::nothrow) MediaTypes;
        // A clone continues from where the original stands, so a used-up enumerator gives a
        // used-up copy.
        if (copy)
            copy->m_position = m_position;
        *out = copy;
        return copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    HRESULT make(AM_MEDIA_TYPE **item) override
    {
        // Both blocks come from the COM heap because the receiver frees the format block and the
        // type with CoTaskMemFree.
        auto *type = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        auto *format = static_cast<VIDEOINFOHEADER *>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
        // Either allocation may have failed alone; CoTaskMemFree ignores null, so both can be
        // freed without a test.
        if (!type || !format) {
            CoTaskMemFree(type);
            CoTaskMemFree(format);
            return E_OUTOFMEMORY;
        }
        describeFormat(type, format);
        type->pbFormat = reinterpret_cast<BYTE *>(format);
        *item = type;
        return S_OK;
    }
};

// Null passes because Connect() may be called without a type. Otherwise both fields must be open
// or match: video with an open subtype is accepted, video with another subtype is not.
bool acceptsFormat(const AM_MEDIA_TYPE *type)
{
    // A partial type (GUID_NULL fields) asks for whatever the pin offers.
    return !type
        || ((type->majortype == GUID_NULL || type->majortype == MEDIATYPE_Video)
            && (type->subtype == GUID_NULL || type->subtype == MEDIASUBTYPE_RGB32));
}

// The capture pin: pushes 640x480 RGB32 frames at 30 a second downstream while the filter runs,
// each a flat colour that changes from frame to frame.
class CapturePin final : public RefCounted<IPin>
{
public:
    explicit CapturePin(IBaseFilter *filter)
        : m_filter(filter)
    { }
    ~CapturePin() override
    {
        // The thread uses m_input and m_allocator, so it must have ended before Disconnect()
        // releases them.
        stopStreaming();
        Disconnect();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPin)
            return handOut(static_cast<IPin *>(this), out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE Connect(IPin *receiver, const AM_MEDIA_TYPE *requested) override
    {
        if (!receiver)
            return E_POINTER;
        const std::lock_guard lock(m_mutex);
        if (m_connected)
            return VFW_E_ALREADY_CONNECTED;
        if (!acceptsFormat(requested))
            return VFW_E_TYPE_NOT_ACCEPTED;
        // The type and its format can live on the stack here, as they only need to last for the
        // ReceiveConnection() call; a receiver that wants to keep them makes its own copy.
        AM_MEDIA_TYPE type;
        VIDEOINFOHEADER format;
        describeFormat(&type, &format);
        type.pbFormat = reinterpret_cast<BYTE *>(&format);
        if (FAILED(receiver->ReceiveConnection(this, &type)))
            return VFW_E_NO_ACCEPTABLE_TYPES;
        IMemInputPin *input = nullptr;
        IMemAllocator *allocator = nullptr;
        HRESULT result
            = receiver->QueryInterface(IID_IMemInputPin, reinterpret_cast<void **>(&input));
        // The receiver's own allocator is preferred; if it offers none, the standard memory
        // allocator stands in.
        if (SUCCEEDED(result) && FAILED(input->GetAllocator(&allocator)))
            result = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IMemAllocator, reinterpret_cast<void **>(&allocator));
        if (SUCCEEDED(result)) {
            // Asks for three buffers, each one frame long, with alignment 1 and no prefix.
            ALLOCATOR_PROPERTIES wanted {3, long(type.lSampleSize), 1, 0};
            ALLOCATOR_PROPERTIES actual {};
            result = allocator->SetProperties(&wanted, &actual);
            // An allocator may settle on other properties than those requested, and a buffer
            // smaller than a frame is no use here.
            if (SUCCEEDED(result) && actual.cbBuffer < wanted.cbBuffer)
                result = E_FAIL;
        }
        // FALSE tells the receiver that the samples are not read-only.
        if (SUCCEEDED(result))
            result = input->NotifyAllocator(allocator, FALSE);
        // The receiver already believes it is connected, so a failure has to undo that as well as
        // drop the references taken so far.
        if (FAILED(result)) {
            if (allocator)
                allocator->Release();
            if (input)
                input->Release();
            receiver->Disconnect();
            return result;
        }
        // Only the receiver needs an extra reference; those on input and allocator were obtained
        // above and simply pass to the members. Disconnect() releases all three.
        receiver->AddRef();
        m_connected = receiver;
        m_input = input;
        m_allocator = allocator;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *, const AM_MEDIA_TYPE *) override
    {
        return E_UNEXPECTED; // an output pin
    }
    HRESULT STDMETHODCALLTYPE Disconnect() override
    {
        const std::lock_guard lock(m_mutex);
        // The three connection pointers are set and cleared together, so testing m_connected
        // covers the others.
        if (!m_connected)
            return S_FALSE;
        m_allocator->Release();
        m_input->Release();
        m_connected->Release();
        m_allocator = nullptr;
        m_input = nullptr;
        m_connected = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin **pin) override
    {
        const std::lock_guard lock(m_mutex);
        *pin = m_connected;
        if (!m_connected)
            return VFW_E_NOT_CONNECTED;
        m_connected->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE *type) override
    {
        const std::lock_guard lock(m_mutex);
        if (!m_connected) {
            ZeroMemory(type, sizeof *type);
            return VFW_E_NOT_CONNECTED;
        }
        auto *format = static_cast<VIDEOINFOHEADER *>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
        if (!format)
            return E_OUTOFMEMORY;
        // The pin has a single format, so the connection's type is built afresh rather than
        // stored.
        describeFormat(type, format);
        type->pbFormat = reinterpret_cast<BYTE *>(format);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *info) override
    {
        info->pFilter = m_filter;
        // The caller of QueryPinInfo() releases pFilter, so it needs a reference of its own.
        m_filter->AddRef();
        info->dir = PINDIR_OUTPUT;
        lstrcpynW(info->achName, L"Capture", MAX_PIN_NAME);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION *direction) override
    {
        *direction = PINDIR_OUTPUT;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR *id) override
    {
        // FindPin() compares against this same text; the two must change together. The size of the
        // array includes the terminator, so the copy is complete.
        constexpr wchar_t name[] = L"Capture";
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof name));
        if (!*id)
            return E_OUTOFMEMORY;
        std::memcpy(*id, name, sizeof name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *type) override
    {
        // Unlike in Connect(), a null type is refused here, as there is nothing to judge.
        return type && acceptsFormat(type) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes **types) override
    {
        *types = new (std::nothrow) MediaTypes;
        return *types ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin **, ULONG *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override
    {
        return S_OK;
    }

    // The filter runs: frames flow until it pauses or stops.
    void startStreaming()
    {
        std::unique_lock lock(m_mutex);
        // Nothing to do without a receiver, or while a thread is running that has not been told to
        // stop. A thread that has been told to stop falls through and is collected first.
        if (!m_connected || (m_thread.joinable() && !m_stopping))
            return;
        if (m_thread.joinable()) {
            // The thread of a pause ends as soon as the running renderer takes its last frame.
            lock.unlock();
            // Joined without the lock, because stream() takes m_mutex before each frame and could
            // otherwise never reach its exit.
            m_thread.join();
            lock.lock();
        }
        // GetBuffer() fails on an allocator that is not committed, so this has to come before the
        // thread starts; it also undoes the Decommit() of an earlier stop.
        if (FAILED(m_allocator->Commit()))
            return;
        // Cleared before the thread exists, or its first wait would see the old request and end at
        // once.
        m_stopping = false;
        m_thread = std::thread([this] { stream(); });
    }
    // A paused renderer holds the frame it got in Receive() until the graph runs or stops, so the
    // thread is told to end but not waited for: waiting here would never return.
    void pauseStreaming()
    {
        {
            const std::lock_guard lock(m_mutex);
            // Set under the mutex so that the change cannot fall between the thread's test of the
            // flag and its going to sleep, which would lose the wake-up.
            m_stopping = true;
        }
        m_wake.notify_all();
    }
    void stopStreaming()
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                return;
            m_stopping = true;
            // Releases a GetBuffer() that waits for a free sample.
            m_allocator->Decommit();
        }
        m_wake.notify_all();
        // Joined after the lock is gone, as the thread needs the mutex to notice m_stopping. Once
        // this returns, no more frames go downstream.
        m_thread.join();
    }

private:
    void stream()
    {
        // Receive() runs downstream filter code on this thread, which may use COM.
        // CoUninitialize() at the end balances this call, so the loop leaves by break and not by
        // return.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        constexpr auto kFrameTime = std::chrono::microseconds(1'000'000 / 30);
        const auto start = std::chrono::steady_clock::now();
        for (std::uint32_t frame = 0;; ++frame) {
            {
                std::unique_lock lock(m_mutex);
                // Each deadline is counted from the start, not from the previous frame, so a slow
                // delivery does not push later frames back: frame 30 is due 30 * 33,333 = 999,990
                // microseconds after the start. The predicate returns true only on a stop request;
                // a timeout means the frame is due.
                if (m_wake.wait_until(lock, start + frame * kFrameTime,
                                      [this] { return m_stopping; }))
                    break;
            }
            IMediaSample *sample = nullptr;
            // Waits until one of the samples is free. The lock is not held here or during
            // Receive(), so pauseStreaming() and stopStreaming() can still set the flag while this
            // thread is blocked.
            if (FAILED(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0)))
                break;
            BYTE *data = nullptr;
            sample->GetPointer(&data);
            // The buffer may be larger than a frame, so the length is capped at one frame, 307,200
            // pixels.
            const long size = std::min<long>(sample->GetSize(), 640 * 480 * 4);
            // The product wraps and only its low 24 bits are kept, under a fixed top byte: frame 0
            // gives 0xff000000, frame 1 0xff2f1b09, frame 2 0xff5e3612. The multiplier is odd, so
            // a colour returns only after 2^24 frames.
            const std::uint32_t colour = 0xff000000u | ((frame * 0x2f1b09u) & 0xffffffu);
            auto *pixels = reinterpret_cast<std::uint32_t *>(data);
            std::fill(pixels, pixels + size / 4, colour);
            sample->SetActualDataLength(size);
            // Multiplying before dividing keeps rounding from adding up: frame 1 begins at 333,333
            // and frame 30 at exactly 10,000,000. The end uses the same formula for the next
            // frame, so the times meet without gaps.
            REFERENCE_TIME begin = REFERENCE_TIME(frame) * 10'000'000 / 30;
            REFERENCE_TIME end = REFERENCE_TIME(frame + 1) * 10'000'000 / 30;
            sample->SetTime(&begin, &end);
            sample->SetSyncPoint(TRUE);
            const HRESULT delivered = m_input->Receive(sample);
            // Gives up this thread's reference; the buffer returns to the allocator when nobody
            // downstream holds one either.
            sample->Release();
            if (FAILED(delivered))
                break;
        }
        CoUninitialize();
    }

    // Not counted: a counted reference in both directions would keep filter and pin alive for
    // ever.
    IBaseFilter *m_filter; // the filter owns the pin, not the other way round
    std::mutex m_mutex;
    std::condition_variable m_wake;
    IPin *m_connected = nullptr;
    IMemInputPin *m_input = nullptr;
    IMemAllocator *m_allocator = nullptr;
    std::thread m_thread;
    // Guarded by m_mutex, and the condition that m_wake signals.
    bool m_stopping = false;
};

class Pins final : public SingleItemEnumerator<IEnumPins, IPin, &IID_IEnumPins>
{
public:
    explicit Pins(IPin *pin)
        : m_pin(pin)
    {
        // The enumerator keeps the pin alive for as long as it may still hand it out; the
        // destructor gives this reference back.
        m_pin->AddRef();
    }
    ~Pins() override { m_pin->Release(); }
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins **out) override
    {
        auto *copy = new (std::nothrow) Pins(m_pin);
        if (copy)
            copy->m_position = m_position;
        *out = copy;
        return copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    HRESULT make(IPin **item) override
    {
        // This reference belongs to the caller of Next(), apart from the enumerator's own.
        m_pin->AddRef();
        *item = m_pin;
        return S_OK;
    }

    IPin *m_pin;
};

// IAMCameraControl's methods have the names and signatures of IAMVideoProcAmp's, so the
// filter answers for it through this member, which shares the filter's identity.
class CameraControlFacet final : public IAMCameraControl
{
public:
    explicit CameraControlFacet(CameraFilter *filter)
        : m_filter(filter)
    { }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetRange(long property, long *minimum, long *maximum, long *step,
                                       long *defaultValue, long *capabilities) override;
    HRESULT STDMETHODCALLTYPE Set(long property, long value, long flags) override;
    HRESULT STDMETHODCALLTYPE Get(long property, long *value, long *flags) override;

private:
    // Not counted, since the facet is a member of the filter and lives exactly as long.
    CameraFilter *m_filter;
};

class CameraFilter final : public RefCounted<IBaseFilter>,
                           public IAMVideoProcAmp,
                           public IPersistPropertyBag
{
public:
    CameraFilter()
        : m_pin(new CapturePin(this))
        , m_cameraControl(this)
    { }
    // Drops the reference the pin was created with. The pin's destructor, which ends the thread,
    // runs when the last outside reference goes too.
    ~CameraFilter() override { m_pin->Release(); }

    // IUnknown, for every base.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        // IUnknown is reached through several bases; answering with the same one each time keeps
        // the pointer stable, which COM uses to compare objects.
        if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter
            || iid == IID_IBaseFilter)
            return handOut(static_cast<IBaseFilter *>(this), out);
        if (iid == IID_IPersistPropertyBag)
            return handOut(static_cast<IPersistPropertyBag *>(this), out);
        // A camera without a table offers neither interface, like a device without controls.
        if (m_properties && iid == IID_IAMVideoProcAmp)
            return handOut(static_cast<IAMVideoProcAmp *>(this), out);
        if (m_properties && iid == IID_IAMCameraControl)
            return handOut(static_cast<IAMCameraControl *>(&m_cameraControl), out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Each base declares its own AddRef() and Release(); these overrides send all of them to the
    // one counter.
    ULONG STDMETHODCALLTYPE AddRef() override { return RefCounted<IBaseFilter>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return RefCounted<IBaseFilter>::Release(); }

    // IPersist, for IBaseFilter and IPersistPropertyBag alike.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *clsid) override
    {
        *clsid = kFilterClsid;
        return S_OK;
    }

    // IMediaFilter: the camera only changes state.
    // A live source: frames flow only while the graph runs.
    HRESULT STDMETHODCALLTYPE Stop() override
    {
        // The thread is joined before the state changes, so a stopped filter delivers nothing
        // more.
        m_pin->stopStreaming();
        return setState(State_Stopped);
    }
    HRESULT STDMETHODCALLTYPE Pause() override
    {
        m_pin->pauseStreaming();
        setState(State_Paused);
        // Tells the graph that no frame will arrive while paused, so it does not wait for one;
        // GetState() answers the same way.
        return VFW_S_CANT_CUE;
    }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override
    {
        m_pin->startStreaming();
        return setState(State_Running);
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE *state) override
    {
        *state = m_state;
        return m_state == State_Paused ? VFW_S_CANT_CUE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *clock) override
    {
        // The new clock is referenced before the old one is released, so setting the same clock
        // again cannot destroy it in between.
        if (clock)
            clock->AddRef();
        if (m_clock)
            m_clock->Release();
        m_clock = clock;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock **clock) override
    {
        *clock = m_clock;
        if (m_clock)
            m_clock->AddRef();
        return S_OK;
    }

    // IBaseFilter.
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins **pins) override
    {
        *pins = new (std::nothrow) Pins(m_pin);
        return *pins ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin **pin) override
    {
        // The id is the one QueryId() returns; lstrcmpW makes the comparison case-sensitive.
        if (lstrcmpW(id, L"Capture") != 0) {
            *pin = nullptr;
            return VFW_E_NOT_FOUND;
        }
        m_pin->AddRef();
        *pin = m_pin;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO *info) override
    {
        lstrcpynW(info->achName, m_name.c_str(), MAX_FILTER_NAME);
        info->pGraph = m_graph;
        // The caller releases the graph pointer, though the filter itself keeps it without a
        // reference.
        if (m_graph)
            m_graph->AddRef();
        return S_OK;
    }
    // The graph holds the filter; the filter does not hold the graph.
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *graph, LPCWSTR name) override
    {
        m_graph = graph;
        // A filter may be given no name, and a std::wstring cannot be built from null.
        m_name = name ? name : L"";
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR *) override { return E_NOTIMPL; }

    // IAMVideoProcAmp and IAMCameraControl.
    HRESULT STDMETHODCALLTYPE GetRange(long property, long *minimum, long *maximum, long *step,
                                       long *defaultValue, long *capabilities) override
    {
        return rangeOf(DirectShowInterface::VideoProcAmp, property, minimum, maximum, step,
                       defaultValue, capabilities);
    }
    HRESULT STDMETHODCALLTYPE Set(long property, long value, long flags) override
    {
        // m_properties is set by the time a client holds this interface, because QueryInterface()
        // refuses it before Load() has succeeded.
        return m_properties->set(DirectShowInterface::VideoProcAmp, property, value, flags);
    }
    HRESULT STDMETHODCALLTYPE Get(long property, long *value, long *flags) override
    {
        return m_properties->get(DirectShowInterface::VideoProcAmp, property, value, flags);
    }

    // IPersistPropertyBag: the device monitor hands over the camera's entry when it binds one.
    HRESULT STDMETHODCALLTYPE InitNew() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Load(IPropertyBag *bag, IErrorLog *log) override
    {
        const std::wstring table = readString(bag, log, kDirectShowCameraTableValue);
        // Without a table path there is nothing to replay; the bind fails and m_properties stays
        // as it was.
        if (table.empty())
            return E_FAIL;
        m_properties = propertiesFor(readString(bag, log, kDirectShowCameraSessionValue), table);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(IPropertyBag *, BOOL, BOOL) override { return E_NOTIMPL; }

private:
    HRESULT setState(FILTER_STATE state)
    {
        m_state = state;
        return S_OK;
    }
    HRESULT rangeOf(DirectShowInterface kind, long property, long *minimum, long *maximum,
                    long *step, long *defaultValue, long *capabilities) const
    {
        CameraPropertyRange range;
        const HRESULT result = m_properties->range(kind, property, &range);
        // The outputs are written only on success, so a caller's variables stay untouched for an
        // unsupported property.
        if (SUCCEEDED(result)) {
            *minimum = range.minimum;
            *maximum = range.maximum;
            *step = range.step;
            *defaultValue = range.defaultValue;
            *capabilities = range.capabilities;
        }
        return result;
    }
    static std::wstring readString(IPropertyBag *bag, IErrorLog *log, const wchar_t *name)
    {
        VARIANT value;
        VariantInit(&value);
        // Asks the property bag for a string; the type is checked again after the read, because
        // the bag decides what it returns.
        value.vt = VT_BSTR;
        std::wstring text;
        if (SUCCEEDED(bag->Read(name, &value, log)) && value.vt == VT_BSTR && value.bstrVal)
            text = value.bstrVal;
        // Frees the string the bag allocated, which is why the text is copied out first.
        VariantClear(&value);
        return text;
    }

    CapturePin *m_pin;
    IFilterGraph *m_graph = nullptr;
    IReferenceClock *m_clock = nullptr;
    std::wstring m_name;
    FILTER_STATE m_state = State_Stopped;
    std::shared_ptr<CameraProperties> m_properties;
    CameraControlFacet m_cameraControl;

public:
    // The entry points for CameraControlFacet. They differ from GetRange(), Set() and Get() only
    // in naming the CameraControl interface, which matters as both interfaces number their
    // properties from zero.
    HRESULT cameraRange(long property, long *minimum, long *maximum, long *step, long *defaultValue,
                        long *capabilities) const
    {
        return rangeOf(DirectShowInterface::CameraControl, property, minimum, maximum, step,
                       defaultValue, capabilities);
    }
    HRESULT cameraSet(long property, long value, long flags)
    {
        return m_properties->set(DirectShowInterface::CameraControl, property, value, flags);
    }
    HRESULT cameraGet(long property, long *value, long *flags) const
    {
        return m_properties->get(DirectShowInterface::CameraControl, property, value, flags);
    }
};

HRESULT CameraControlFacet::QueryInterface(REFIID iid, void **out)
{
    // Forwarding to the filter makes the facet part of the same COM object: asking it for IUnknown
    // gives the filter's pointer, and its references keep the filter alive.
    return m_filter->QueryInterface(iid, out);
}

ULONG CameraControlFacet::AddRef()
{
    return m_filter->AddRef();
}

ULONG CameraControlFacet::Release()
{
    return m_filter->Release();
}

HRESULT CameraControlFacet::GetRange(long property, long *minimum, long *maximum, long *step,
                                     long *defaultValue, long *capabilities)
{
    return m_filter->cameraRange(property, minimum, maximum, step, defaultValue, capabilities);
}

HRESULT CameraControlFacet::Set(long property, long value, long flags)
{
    return m_filter->cameraSet(property, value, flags);
}

HRESULT CameraControlFacet::Get(long property, long *value, long *flags)
{
    return m_filter->cameraGet(property, value, flags);
}

class ClassFactory final : public IClassFactory
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // One static factory for the life of the DLL.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // The filter has no support for being part of an outer object, so aggregation is refused.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto *filter = new (std::nothrow) CameraFilter;
        if (!filter)
            return E_OUTOFMEMORY;
        const HRESULT result = filter->QueryInterface(iid, out);
        // Drops the reference from construction. If QueryInterface() succeeded, the caller's
        // reference remains; if it failed, this deletes the filter.
        filter->Release();
        return result;
    }
    // There is no lock to count, because DllCanUnloadNow() refuses to unload in any case.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

} // namespace

extern "C" {

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void **out)
{
    static ClassFactory factory;
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The DLL serves one class; out is already null here, as COM expects on failure.
    if (clsid != kFilterClsid)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, out);
}

// The cameras' state lives in the DLL for the life of the process, as a device's does.
HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // Saying S_OK would let COM unload the DLL, and the static map in propertiesFor() would go
    // with it, losing values set under a running session.
    return S_FALSE;
}

} // extern "C"
