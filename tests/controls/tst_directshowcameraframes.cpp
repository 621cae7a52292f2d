// SPDX-License-Identifier: GPL-3.0-or-later
// The DirectShow test camera as a source: its capture pin connects in a filter graph and frames
// reach the next filter while the graph runs, and stop with it.
#include "controls/comptr.h"
#include "directshowcamera.h"

#include <QtTest>

#include <windows.h>

#include <dshow.h>
#include <qedit.h>

#include <atomic>

namespace {

// qedit.dll's sample grabber and null renderer, as the DirectShow documentation names them.
constexpr GUID kSampleGrabber
    = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
constexpr GUID kNullRenderer
    = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// Counts the samples the grabber sees and keeps the first pixel of the latest.
class FrameCounter final : public ISampleGrabberCB
{
public:
    // Returns the pointer without counting a reference, because AddRef and Release below give
    // fixed numbers and never free the object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_ISampleGrabberCB) {
            *out = static_cast<ISampleGrabberCB *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack, longer than the graph.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Runs on the graph's streaming thread. The pixel is stored before the count goes up, so a
    // reader that sees a new count does not find the pixel from before that frame.
    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample *sample) override
    {
        BYTE *data = nullptr;
        // One RGB32 pixel takes four bytes. A shorter sample leaves firstPixel as it was but still
        // counts as a frame.
        if (SUCCEEDED(sample->GetPointer(&data)) && sample->GetActualDataLength() >= 4)
            firstPixel = *reinterpret_cast<const quint32 *>(data);
        ++frames;
        return S_OK;
    }
    // Not used here: SetCallback is given 0, which selects SampleCB.
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE *, long) override { return S_OK; }

    // Atomic because the streaming thread writes both fields while the test thread polls them.
    std::atomic<int> frames {0};
    std::atomic<quint32> firstPixel {0};
};

// Gives the filter's first pin in the wanted direction, connected or not, or null when the filter
// has none or cannot list its pins. A null pin makes ConnectDirect fail, so the test stops there.
ComPtr<IPin> pinOf(IBaseFilter *filter, PIN_DIRECTION wanted)
{
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (FAILED(filter->EnumPins(pins.put())))
        return pin;
    while (pins->Next(1, pin.put(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted)
            return pin;
    }
    // Whatever the last Next() left behind has the wrong direction, so it must not reach the
    // caller.
    pin.reset();
    return pin;
}

} // namespace

class TestDirectShowCameraFrames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void framesFlowWhileTheGraphRuns();

private:
    // CoUninitialize must balance a successful CoInitializeEx and must not follow a failed one.
    bool m_comInitialized = false;
};

void TestDirectShowCameraFrames::initTestCase()
{
    // S_FALSE, meaning COM was already initialized on this thread, also counts as success and
    // needs its own CoUninitialize.
    m_comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    const QString dll = QFileInfo(QStringLiteral(LUMIVIA_DIRECTSHOW_CAMERA)).absoluteFilePath();
    // Must come before the test, which creates the camera by its class id. The absolute path keeps
    // the lookup independent of the current folder.
    QVERIFY(registerDirectShowCameraClass(QDir::toNativeSeparators(dll).toStdWString()));
}

void TestDirectShowCameraFrames::cleanupTestCase()
{
    unregisterDirectShowCameras();
    if (m_comInitialized)
        CoUninitialize();
}

void TestDirectShowCameraFrames::framesFlowWhileTheGraphRuns()
{
    CLSID cameraClass;
    QVERIFY(SUCCEEDED(CLSIDFromString(kDirectShowCameraClsid, &cameraClass)));
    ComPtr<IBaseFilter> camera;
    ComPtr<IBaseFilter> grabberFilter;
    ComPtr<IBaseFilter> renderer;
    ComPtr<IGraphBuilder> graph;
    QVERIFY(SUCCEEDED(CoCreateInstance(cameraClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                       camera.putVoid())));
    QVERIFY(SUCCEEDED(CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IBaseFilter, grabberFilter.putVoid())));
    QVERIFY(SUCCEEDED(CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IBaseFilter, renderer.putVoid())));
    QVERIFY(SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IGraphBuilder, graph.putVoid())));
    // Filters must be in the graph before their pins can be connected.
    QVERIFY(SUCCEEDED(graph->AddFilter(camera.get(), L"Camera")));
    QVERIFY(SUCCEEDED(graph->AddFilter(grabberFilter.get(), L"Grabber")));
    QVERIFY(SUCCEEDED(graph->AddFilter(renderer.get(), L"Renderer")));

    FrameCounter counter;
    ComPtr<ISampleGrabber> grabber;
    QVERIFY(SUCCEEDED(grabberFilter->QueryInterface(IID_ISampleGrabber, grabber.putVoid())));
    QVERIFY(SUCCEEDED(grabber->SetCallback(&counter, 0)));
    // ConnectDirect inserts no converter between the pins, so the camera itself has to offer a
    // type the grabber accepts. The temporary pins live until the end of the statement, long
    // enough for the call.
    QVERIFY(
        SUCCEEDED(graph->ConnectDirect(pinOf(camera.get(), PINDIR_OUTPUT).get(),
                                       pinOf(grabberFilter.get(), PINDIR_INPUT).get(), nullptr)));
    // The grabber passes its samples on, so its output ends in a renderer that discards them.
    QVERIFY(SUCCEEDED(graph->ConnectDirect(pinOf(grabberFilter.get(), PINDIR_OUTPUT).get(),
                                           pinOf(renderer.get(), PINDIR_INPUT).get(), nullptr)));

    // Filled only once the grabber's input is connected. The format block it points to belongs to
    // the caller, who frees it below.
    AM_MEDIA_TYPE type;
    QVERIFY(SUCCEEDED(grabber->GetConnectedMediaType(&type)));
    QVERIFY(type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_RGB32);
    // Has to hold before the cast: the format block is a VIDEOINFOHEADER only for this format type
    // and at least this size.
    QVERIFY(type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER));
    const auto *format = reinterpret_cast<const VIDEOINFOHEADER *>(type.pbFormat);
    QCOMPARE(format->bmiHeader.biWidth, 640L);
    QCOMPARE(format->bmiHeader.biHeight, 480L);
    CoTaskMemFree(type.pbFormat);

    // Nothing flows before the graph runs.
    ComPtr<IMediaControl> control;
    QVERIFY(SUCCEEDED(graph->QueryInterface(IID_IMediaControl, control.putVoid())));
    QCOMPARE(counter.frames.load(), 0);
    QVERIFY(SUCCEEDED(control->Run()));
    // Polls with a timeout, since frames arrive on another thread at the camera's own pace.
    QTRY_VERIFY(counter.frames >= 10);
    const quint32 seen = counter.firstPixel;
    QTRY_VERIFY(counter.firstPixel != seen); // each frame differs from the one before
    // Stop() ends the pin's thread before it returns, and Run() starts it again.
    QVERIFY(SUCCEEDED(control->Stop()));
    const int afterStop = counter.frames;
    QCOMPARE(counter.frames.load(), afterStop);
    QVERIFY(SUCCEEDED(control->Run()));
    // The counter is not reset by a stop, so five frames beyond the old total can only come from
    // the second run.
    QTRY_VERIFY(counter.frames >= afterStop + 5);
    QVERIFY(SUCCEEDED(control->Stop()));
}

QTEST_GUILESS_MAIN(TestDirectShowCameraFrames)
#include "tst_directshowcameraframes.moc"
