// SPDX-License-Identifier: GPL-3.0-or-later
// The test camera's COM side: a class factory, a source filter with one capture pin, and the
// filter's IAMVideoProcAmp and IAMCameraControl over CameraProperties. The pin lists its one
// format but takes no connection: the program's controls backend never streams through
// DirectShow, so the camera has no frames to send.
#include "cameraproperties.h"
#include "directshowcamera.h"

#include <windows.h>

#include <dshow.h>
#include <ocidl.h>
#include <oleauto.h>
#include <strmif.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace {

std::atomic<long> g_objects {0};

// {5D1EB268-6C28-4836-AE8C-D6AA14B85385}, kDirectShowCameraClsid.
constexpr GUID kFilterClsid
    = {0x5d1eb268, 0x6c28, 0x4836, {0xae, 0x8c, 0xd6, 0xaa, 0x14, 0xb8, 0x53, 0x85}};

std::string narrow(const std::wstring &text)
{
    const int size
        = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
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
    const std::lock_guard lock(mutex);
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
    virtual ~RefCounted() { --g_objects; }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++m_references); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const long left = --m_references;
        if (left == 0)
            delete this;
        return ULONG(left);
    }

private:
    std::atomic<long> m_references {1};
};

template<class Interface> HRESULT handOut(Interface *object, void **out)
{
    object->AddRef();
    *out = object;
    return S_OK;
}

class CameraFilter;

// The one format the pin lists: 640x480 RGB32 at 30 frames a second.
void describeFormat(AM_MEDIA_TYPE *type, VIDEOINFOHEADER *format)
{
    ZeroMemory(format, sizeof *format);
    format->AvgTimePerFrame = 10'000'000 / 30;
    format->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    format->bmiHeader.biWidth = 640;
    format->bmiHeader.biHeight = 480;
    format->bmiHeader.biPlanes = 1;
    format->bmiHeader.biBitCount = 32;
    format->bmiHeader.biCompression = BI_RGB;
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
        if (count > 0 && m_position == 0) {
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
        if (copy)
            copy->m_position = m_position;
        *out = copy;
        return copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    HRESULT make(AM_MEDIA_TYPE **item) override
    {
        auto *type = static_cast<AM_MEDIA_TYPE *>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        auto *format = static_cast<VIDEOINFOHEADER *>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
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

class CapturePin final : public RefCounted<IPin>
{
public:
    explicit CapturePin(IBaseFilter *filter)
        : m_filter(filter)
    { }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPin)
            return handOut(static_cast<IPin *>(this), out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE Connect(IPin *, const AM_MEDIA_TYPE *) override
    {
        return VFW_E_NO_ACCEPTABLE_TYPES;
    }
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin *, const AM_MEDIA_TYPE *) override
    {
        return E_UNEXPECTED; // an output pin
    }
    HRESULT STDMETHODCALLTYPE Disconnect() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin **pin) override
    {
        *pin = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE *) override
    {
        return VFW_E_NOT_CONNECTED;
    }
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO *info) override
    {
        info->pFilter = m_filter;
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
        constexpr wchar_t name[] = L"Capture";
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof name));
        if (!*id)
            return E_OUTOFMEMORY;
        std::memcpy(*id, name, sizeof name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE *) override { return S_FALSE; }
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

private:
    IBaseFilter *m_filter; // the filter owns the pin, not the other way round
};

class Pins final : public SingleItemEnumerator<IEnumPins, IPin, &IID_IEnumPins>
{
public:
    explicit Pins(IPin *pin)
        : m_pin(pin)
    {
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
    ~CameraFilter() override { m_pin->Release(); }

    // IUnknown, for every base.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (!out)
            return E_POINTER;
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
    ULONG STDMETHODCALLTYPE AddRef() override { return RefCounted<IBaseFilter>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return RefCounted<IBaseFilter>::Release(); }

    // IPersist, for IBaseFilter and IPersistPropertyBag alike.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *clsid) override
    {
        *clsid = kFilterClsid;
        return S_OK;
    }

    // IMediaFilter: the camera only changes state.
    HRESULT STDMETHODCALLTYPE Stop() override { return setState(State_Stopped); }
    HRESULT STDMETHODCALLTYPE Pause() override { return setState(State_Paused); }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME) override { return setState(State_Running); }
    HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE *state) override
    {
        *state = m_state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock *clock) override
    {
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
        if (m_graph)
            m_graph->AddRef();
        return S_OK;
    }
    // The graph holds the filter; the filter does not hold the graph.
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph *graph, LPCWSTR name) override
    {
        m_graph = graph;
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
        value.vt = VT_BSTR;
        std::wstring text;
        if (SUCCEEDED(bag->Read(name, &value, log)) && value.vt == VT_BSTR && value.bstrVal)
            text = value.bstrVal;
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
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto *filter = new (std::nothrow) CameraFilter;
        if (!filter)
            return E_OUTOFMEMORY;
        const HRESULT result = filter->QueryInterface(iid, out);
        filter->Release();
        return result;
    }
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
    if (clsid != kFilterClsid)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(iid, out);
}

// The cameras' state lives in the DLL for the life of the process, as a device's does.
HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return S_FALSE;
}

} // extern "C"
