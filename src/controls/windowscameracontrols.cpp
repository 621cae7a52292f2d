// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/comptr.h"
#include "controls/devicecameracontrols.h"
#include "controls/platformcameracontrols.h"

#include <windows.h>

#include <dshow.h>
#include <oleauto.h>
#include <strmif.h>

#include <utility>

namespace {

// The table writes DirectShow's property numbers down; these headers are where they come from.
// Identifiers are not property numbers: white balance is property 7, and the camera-control
// entries start again at 3.
constexpr bool tableMatchesDirectShow(CameraControlId id, DirectShowInterface interfaceKind,
                                      long property)
{
    // A table walk at compile time. An id that has no entry ends in false, so a control missing
    // from the table stops the build just as a wrong number does.
    for (const CameraControlDefinition &definition : kCameraControls) {
        if (definition.id == id)
            return definition.directShowInterface == interfaceKind
                && definition.directShowProperty == property;
    }
    return false;
}
// The interface is checked along with the number because the number alone is ambiguous: 3 is
// saturation on IAMVideoProcAmp and zoom on IAMCameraControl.
static_assert(tableMatchesDirectShow(Brightness, DirectShowInterface::VideoProcAmp,
                                     VideoProcAmp_Brightness));
static_assert(tableMatchesDirectShow(Contrast, DirectShowInterface::VideoProcAmp,
                                     VideoProcAmp_Contrast));
static_assert(tableMatchesDirectShow(Hue, DirectShowInterface::VideoProcAmp, VideoProcAmp_Hue));
static_assert(tableMatchesDirectShow(Saturation, DirectShowInterface::VideoProcAmp,
                                     VideoProcAmp_Saturation));
static_assert(tableMatchesDirectShow(Sharpness, DirectShowInterface::VideoProcAmp,
                                     VideoProcAmp_Sharpness));
static_assert(tableMatchesDirectShow(Gamma, DirectShowInterface::VideoProcAmp, VideoProcAmp_Gamma));
static_assert(tableMatchesDirectShow(WhiteBalance, DirectShowInterface::VideoProcAmp,
                                     VideoProcAmp_WhiteBalance));
static_assert(tableMatchesDirectShow(BacklightCompensation, DirectShowInterface::VideoProcAmp,
                                     VideoProcAmp_BacklightCompensation));
static_assert(tableMatchesDirectShow(Gain, DirectShowInterface::VideoProcAmp, VideoProcAmp_Gain));
static_assert(tableMatchesDirectShow(Zoom, DirectShowInterface::CameraControl, CameraControl_Zoom));
static_assert(tableMatchesDirectShow(Exposure, DirectShowInterface::CameraControl,
                                     CameraControl_Exposure));
static_assert(tableMatchesDirectShow(Focus, DirectShowInterface::CameraControl,
                                     CameraControl_Focus));

// Both interfaces use the same flag values. That lets readControl() test one mask and set() pass
// one flags argument whichever interface a control belongs to.
static_assert(VideoProcAmp_Flags_Auto == 1 && CameraControl_Flags_Auto == 1);
static_assert(VideoProcAmp_Flags_Manual == 2 && CameraControl_Flags_Manual == 2);
// Tested against two different masks: the capabilities from GetRange and the current flags from
// Get.
constexpr long kAutoFlag = 0x1;

// COM for the constructing (GUI) thread, for as long as the backend lives. Any non-negative
// result counts, including "already initialised".
class ComApartment
{
public:
    // S_FALSE, the answer for a thread that is already initialised, passes SUCCEEDED and has to be
    // balanced as well. RPC_E_CHANGED_MODE is a failure that adds no reference, so nothing is
    // undone for it later.
    ComApartment()
        : m_comInitialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    { }
    // COM counts initialisations per thread, so this must run on the thread that ran the
    // constructor.
    ~ComApartment()
    {
        if (m_comInitialized)
            CoUninitialize();
    }
    // A copy would call CoUninitialize a second time for a single initialisation.
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

private:
    bool m_comInitialized;
};

// One capture filter with the two interfaces that hold its controls. bind() has to succeed before
// controls can be read or written; until then both interface pointers are null and reads and
// writes report failure.
class DirectShowDevice : public CameraControlDevice
{
public:
    // The bind's result is not trusted; only whether a filter arrived counts.
    bool bind(IMoniker *moniker)
    {
        moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, m_filter.putVoid());
        if (!m_filter)
            return false;
        // Either interface may be missing; its controls are then simply not offered.
        m_filter->QueryInterface(IID_IAMVideoProcAmp, m_videoProcAmp.putVoid());
        m_filter->QueryInterface(IID_IAMCameraControl, m_cameraControl.putVoid());
        return true;
    }

    // Gives a reading only when both the range and the current value could be fetched. An unknown
    // id, a missing interface or a failure of either call gives nothing, so callers never see a
    // half-filled reading.
    std::optional<CameraControlReading> readControl(int id) override
    {
        const CameraControlDefinition *definition = findCameraControl(id);
        if (!definition)
            return std::nullopt;
        long minimum = 0;
        long maximum = 0;
        long step = 0;
        // GetRange fills this along with the rest, but the reading does not carry it.
        long defaultValue = 0;
        long capabilities = 0;
        long value = 0;
        long flags = 0;
        // Both results start as failures, so a path that assigned neither would be turned away by
        // the check below.
        HRESULT range = E_NOINTERFACE;
        HRESULT current = E_NOINTERFACE;
        if (definition->directShowInterface == DirectShowInterface::VideoProcAmp) {
            if (!m_videoProcAmp)
                return std::nullopt;
            range = m_videoProcAmp->GetRange(definition->directShowProperty, &minimum, &maximum,
                                             &step, &defaultValue, &capabilities);
            current = m_videoProcAmp->Get(definition->directShowProperty, &value, &flags);
        } else {
            if (!m_cameraControl)
                return std::nullopt;
            range = m_cameraControl->GetRange(definition->directShowProperty, &minimum, &maximum,
                                              &step, &defaultValue, &capabilities);
            current = m_cameraControl->Get(definition->directShowProperty, &value, &flags);
        }
        if (FAILED(range) || FAILED(current))
            return std::nullopt;

        CameraControlReading reading;
        // long has 32 bits on Windows, so these casts to int lose nothing.
        reading.minimum = int(minimum);
        reading.maximum = int(maximum);
        reading.step = int(step);
        reading.value = int(value);
        // The capabilities say what the control can do, the flags what it is doing now.
        // Capabilities of 3 with flags of 2 give supportsAuto true and automatic false.
        reading.supportsAuto = (capabilities & kAutoFlag) != 0;
        reading.automatic = (flags & kAutoFlag) != 0;
        return reading;
    }

    // The manual flag goes with the value, so writing a value also takes the control out of
    // automatic mode.
    bool writeValue(int id, int value) override
    {
        return set(id, value, VideoProcAmp_Flags_Manual);
    }

    // Set takes value and mode in one call, so a value is passed even when switching to automatic.
    bool writeAutomatic(int id, bool automatic, int value) override
    {
        return set(id, value, automatic ? VideoProcAmp_Flags_Auto : VideoProcAmp_Flags_Manual);
    }

private:
    // The common path of both writes. False covers an unknown id, an interface the device lacks
    // and a failed Set; callers cannot tell these apart.
    bool set(int id, int value, long flags)
    {
        const CameraControlDefinition *definition = findCameraControl(id);
        if (!definition)
            return false;
        if (definition->directShowInterface == DirectShowInterface::VideoProcAmp)
            return m_videoProcAmp
                && SUCCEEDED(m_videoProcAmp->Set(definition->directShowProperty, value, flags));
        return m_cameraControl
            && SUCCEEDED(m_cameraControl->Set(definition->directShowProperty, value, flags));
    }

    // Declared so that destruction releases the camera control, the amplifier, then the filter.
    ComPtr<IBaseFilter> m_filter;
    ComPtr<IAMVideoProcAmp> m_videoProcAmp;
    ComPtr<IAMCameraControl> m_cameraControl;
};

// A forward cursor over the enumerated devices. next() must have returned true before name() or
// bind() is called, because both use m_current without checking it.
class DirectShowDeviceList : public CameraDeviceList
{
public:
    explicit DirectShowDeviceList(ComPtr<IEnumMoniker> devices)
        : m_devices(std::move(devices))
    { }

    bool next() override
    {
        ULONG fetched = 0;
        // Compared with S_OK and not tested with SUCCEEDED: at the end of the list Next returns
        // S_FALSE, which SUCCEEDED would accept.
        return m_devices->Next(1, m_current.put(), &fetched) == S_OK && m_current;
    }

    // Nothing means the name could not be read: no property bag, no FriendlyName, or a value that
    // is not a string. A name that is present but empty comes back as an empty string.
    std::optional<QString> name() override
    {
        ComPtr<IPropertyBag> properties;
        if (FAILED(
                m_current->BindToStorage(nullptr, nullptr, IID_IPropertyBag, properties.putVoid())))
            return std::nullopt;
        VARIANT friendlyName;
        // Read looks at the variant's type on entry, and VariantClear needs a valid variant even
        // when Read fails, so it is initialised first.
        VariantInit(&friendlyName);
        std::optional<QString> name;
        // By COM convention a null BSTR is an empty string, hence the separate case before the
        // pointer is read.
        if (SUCCEEDED(properties->Read(L"FriendlyName", &friendlyName, nullptr))
            && friendlyName.vt == VT_BSTR)
            name = friendlyName.bstrVal ? QString::fromWCharArray(friendlyName.bstrVal) : QString();
        // Frees the BSTR. The text has already been copied into the QString by then.
        VariantClear(&friendlyName);
        return name;
    }

    // Null when the moniker yields no filter. The new device holds its own interface pointers and
    // does not depend on the cursor's position afterwards.
    std::unique_ptr<CameraControlDevice> bind() override
    {
        auto device = std::make_unique<DirectShowDevice>();
        if (!device->bind(m_current.get()))
            return nullptr;
        return device;
    }

private:
    ComPtr<IEnumMoniker> m_devices;
    ComPtr<IMoniker> m_current;
};

// Holding the apartment as a member means COM is initialised before listDevices() can be called.
class DirectShowSystem : public CameraDeviceSystem
{
public:
    CameraDeviceListing listDevices() override
    {
        CameraDeviceListing listing;
        ComPtr<ICreateDevEnum> enumerator;
        if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ICreateDevEnum, enumerator.putVoid()))
            || !enumerator) {
            listing.status = CameraDeviceListStatus::ListingFailed;
            return listing;
        }
        // S_FALSE means an empty category and counts as failure, like any other result.
        ComPtr<IEnumMoniker> devices;
        if (enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, devices.put(), 0)
                != S_OK
            || !devices) {
            listing.status = CameraDeviceListStatus::NoDevices;
            return listing;
        }
        listing.status = CameraDeviceListStatus::Listed;
        // The list takes over the moniker enumerator; the device enumerator that created it is
        // released on return.
        listing.devices = std::make_unique<DirectShowDeviceList>(std::move(devices));
        return listing;
    }

private:
    ComApartment m_apartment;
};

// Supplies just the DirectShow system and the error texts; the control logic comes from the base
// class. The texts are positional, so their order must follow the fields of
// CameraControlErrorTexts, and the third needs its %1 for the name.
class WindowsCameraControls final : public DeviceCameraControls
{
public:
    WindowsCameraControls()
        : DeviceCameraControls(
            std::make_unique<DirectShowSystem>(),
            CameraControlErrorTexts {QStringLiteral("无法创建 Windows 视频设备枚举器"),
                                     QStringLiteral("Windows 没有返回视频输入设备"),
                                     QStringLiteral("未找到与“%1”匹配的 DirectShow 设备"),
                                     QStringLiteral("摄像头没有公开标准 UVC 控制参数")})
    { }
};

} // namespace

// Constructing the object initialises COM on the calling thread, so it must also be destroyed on
// that thread.
std::unique_ptr<NativeCameraControls> createPlatformCameraControls()
{
    return std::make_unique<WindowsCameraControls>();
}
