// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testframes.h"
#include "virtualcamerafixture.h"
#include "virtualcameralist.h"

#include <QCamera>
#include <QCameraDevice>
#include <QElapsedTimer>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaRecorder>
#include <QVideoFrame>
#include <QVideoSink>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <memory>

using VirtualCamera::Behaviour;
using VirtualCamera::CameraSpec;
using VirtualCamera::Format;
using VirtualCamera::PixelFormat;

// Tests the virtual cameras from two sides: what Qt Multimedia reports of them, and what the
// VirtualCamera counters say the source did. A test plugs a camera described by a CameraSpec,
// finds it in QMediaDevices by its display name and mostly streams it through a Capture, whose
// sink notes sizes, times and pictures. cleanup() unplugs the cameras after each test and waits
// until Qt has seen it, so none carries over. The flash test reads the source straight from
// GStreamer, and the list tests only call the parser. The metatypes let the data tables hold the
// camera types.
Q_DECLARE_METATYPE(VirtualCamera::Format)
Q_DECLARE_METATYPE(VirtualCamera::Behaviour)
Q_DECLARE_METATYPE(VirtualCamera::Picture)

namespace {

// Frames read at most while a flash is looked for: a second and a half at 30 fps.
constexpr int kFlashSearchFrames = 45;

// Allowed difference for each channel, as JPEG and YUV coding do not give back the exact colour.
constexpr int kColourTolerance = 40;
// Once this many marker positions are noted, a Capture converts no more frames and its lastImage
// stays as it is. A wait for a change in the pictures has to be met within these frames.
constexpr int kConvertedFrames = 12;
// For waits that depend on converted pictures, which take far longer than frames merely arriving.
constexpr int kFrameTimeoutMs = 20000;
// Bounds the wait in startStreaming() for kStreamingFrames frames together, not for the first one
// alone.
constexpr int kFirstFrameTimeoutMs = 5000;
constexpr int kStreamingFrames = 4;

// Gives the first match, or a null device when there is none, so callers test isNull(). Each call
// asks Qt afresh.
QCameraDevice findDevice(const QString &description)
{
    const auto inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &device : inputs)
        if (device.description() == description)
            return device;
    return {};
}

// Shows a camera that is listed twice, which findDevice() would hide.
int countDevices(const QString &description)
{
    int count = 0;
    const auto inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice &device : inputs)
        count += device.description() == description ? 1 : 0;
    return count;
}

// A format other than MJPEG is looked up as YUYV. The tolerance of 0.01 absorbs float rounding yet
// keeps 30000/1001, about 29.97, apart from 30. No match gives a null format, which a Capture
// would take as leaving the choice to Qt, so tests check for it first.
QCameraFormat findFormat(const QCameraDevice &device, const Format &format)
{
    const auto pixelFormat = format.pixelFormat == PixelFormat::MJPEG
        ? QVideoFrameFormat::Format_Jpeg
        : QVideoFrameFormat::Format_YUYV;
    const float fps = float(format.fpsNumerator) / float(format.fpsDenominator);
    const auto formats = device.videoFormats();
    for (const QCameraFormat &candidate : formats)
        if (candidate.pixelFormat() == pixelFormat
            && candidate.resolution() == QSize(format.width, format.height)
            && qAbs(candidate.maxFrameRate() - fps) < 0.01f)
            return candidate;
    return {};
}

// A difference of exactly kColourTolerance still passes, and one channel beyond it is enough to
// fail.
bool near(QRgb pixel, const VirtualCamera::Rgb &expected)
{
    return qAbs(qRed(pixel) - expected.red) <= kColourTolerance
        && qAbs(qGreen(pixel) - expected.green) <= kColourTolerance
        && qAbs(qBlue(pixel) - expected.blue) <= kColourTolerance;
}

QString describe(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

// Leftmost column of the black marker on the middle row, or -1.
int markerColumn(const QImage &image)
{
    // One row is enough to follow a marker that moves sideways, and it is cheap even for a 4K
    // picture.
    const int row = image.height() / 2;
    for (int x = 0; x < image.width(); ++x)
        if (near(image.pixel(x, row), VirtualCamera::kMarkerColour))
            return x;
    return -1;
}

// One camera in a capture session with a sink that keeps the frames' sizes and the last image.
struct Capture
{
    // The members go in reverse order, so the camera is destroyed before the sink and the session
    // it is joined to. The frame handler keeps a pointer to this object, which therefore has to
    // stay at one address; startStreaming() hands it out in a unique_ptr.
    QMediaCaptureSession session;
    QVideoSink sink;
    std::unique_ptr<QCamera> camera;
    // One entry for each valid frame, also after the conversion of pictures has stopped.
    QList<QSize> frameSizes;
    QImage firstImage;
    QImage lastImage;
    // One entry for each converted picture, -1 where no marker was found, as in a scene. Its size
    // is thus the number of usable pictures.
    QList<int> markerColumns;
    QElapsedTimer sinceStart;
    // Milliseconds from start() to the first valid frame, or -1 before one came. It means nothing
    // when a test calls camera->start() itself, because the timer is not running then.
    qint64 firstFrameMs = -1;

    explicit Capture(const QCameraDevice &device, const QCameraFormat &format = {})
    {
        camera = std::make_unique<QCamera>(device);
        // The order of the program's connection: Qt 6.4 streams a camera as soon as it joins the
        // session, and a format set after that renegotiates the running stream.
        if (!format.isNull())
            camera->setCameraFormat(format);
        session.setVideoSink(&sink);
        session.setCamera(camera.get());
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink,
                         [this](const QVideoFrame &frame) {
                             // An invalid frame carries no picture and must not count as a sign of
                             // streaming.
                             if (!frame.isValid())
                                 return;
                             if (frameSizes.isEmpty())
                                 firstFrameMs = sinceStart.elapsed();
                             frameSizes.append(frame.size());
                             // Converting every 4K frame would only load the machine.
                             if (markerColumns.size() >= kConvertedFrames)
                                 return;
                             lastImage = frame.toImage();
                             if (firstImage.isNull())
                                 firstImage = lastImage;
                             // A frame that could not be converted leaves lastImage null and adds
                             // no entry, so waiting for entries is waiting for real pictures.
                             if (!lastImage.isNull())
                                 markerColumns.append(markerColumn(lastImage));
                         });
    }

    void start()
    {
        // The clock starts before the camera does, so time spent in starting it is part of
        // firstFrameMs.
        sinceStart.start();
        camera->start();
    }
};

// Starts the camera and returns once it streams. One frame proves nothing: a sink stuck in
// PAUSED still shows the frame it prerolled with.
std::unique_ptr<Capture> startStreaming(const QCameraDevice &device,
                                        const QCameraFormat &format = {},
                                        QMediaRecorder *recorder = nullptr)
{
    auto capture = std::make_unique<Capture>(device, format);
    // The recorder joins before the start, so it is there for errors from the beginning. The
    // caller keeps it and must let it outlive the capture.
    if (recorder)
        capture->session.setRecorder(recorder);
    capture->start();
    // Runs the event loop while it waits, which delivers the frames. On a timeout the capture is
    // destroyed and the caller gets null to check.
    if (!QTest::qWaitFor([&] { return capture->frameSizes.size() >= kStreamingFrames; },
                         kFirstFrameTimeoutMs))
        return nullptr;
    return capture;
}

// A sample from the appsink as a picture: decoded JPEG, or the luma of YUY2.
QImage pictureOf(GstSample *sample, const Format &format)
{
    // The buffer belongs to the sample, so it is not released here; the caller still has to
    // release the sample.
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return {};
    QImage picture;
    if (format.pixelFormat == PixelFormat::MJPEG) {
        picture = QImage::fromData(map.data, int(map.size), "JPEG");
    } else {
        // YUY2 has two bytes a pixel with the luma first. At a width of 640, pixel (3, 2) has its
        // luma at (2 * 640 + 3) * 2 = 2566. This counts on rows without padding.
        picture = QImage(format.width, format.height, QImage::Format_Grayscale8);
        for (int y = 0; y < format.height; ++y)
            for (int x = 0; x < format.width; ++x)
                picture.scanLine(y)[x] = map.data[(std::size_t(y) * format.width + x) * 2];
    }
    // The picture has its own memory by now, so it stays valid after the buffer is unmapped.
    gst_buffer_unmap(buffer, &map);
    return picture;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, each once for every row of the
// _data slot of the same name. As the class sits in a .cpp file, its moc output has to be included
// at the end.
class TestVirtualCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void reportsDeviceFields_data();
    void reportsDeviceFields();
    void defaultCameraComesFirst();
    void hotPlugRaisesVideoInputsChanged();
    void onlyVirtualCamerasAreSeen();

    void streamsChosenFormat_data();
    void streamsChosenFormat();
    void streamsAutomaticFormat();
    void showsAMovingNoisyScene_data();
    void showsAMovingNoisyScene();
    void flashWhitensTheNextFrames_data();
    void flashWhitensTheNextFrames();
    void silentCameraIsActiveWithoutFrames();
    void firstFrameComesAfterTheDelay();
    void failingCameraReportsAnError();
    void behaviourChangeAppliesToNextStart();
    void unplugWhileStreamingFailsBeforeRemoval();

    void parsesCameraList_data();
    void parsesCameraList();
    void rejectsBadCameraList_data();
    void rejectsBadCameraList();

private:
    // Returns the camera's handle once Qt lists it, or -1 when it does not appear in time.
    int plugAndWait(const CameraSpec &setup);

    // Kept for the whole run, as the tests of plugging listen to its videoInputsChanged signal.
    std::unique_ptr<QMediaDevices> m_devices;
};

void TestVirtualCamera::initTestCase()
{
    // Created before any camera is plugged, so no test sees the start-up double report.
    m_devices = std::make_unique<QMediaDevices>();
    // A camera listed here would be one no test plugged, and the checks that count the inputs
    // would not hold.
    QVERIFY(QMediaDevices::videoInputs().isEmpty());
}

void TestVirtualCamera::cleanup()
{
    // Qt learns of the removal later, through the event loop. Without the wait the next test could
    // still find this one's camera, or count its removal as a change of its own.
    VirtualCamera::unplugAll();
    QTRY_VERIFY(QMediaDevices::videoInputs().isEmpty());
}

int TestVirtualCamera::plugAndWait(const CameraSpec &setup)
{
    // The handle is there at once, but the device appears in QMediaDevices only after the event
    // loop has run.
    const int handle = VirtualCamera::plug(setup);
    const QString name = QString::fromStdString(setup.displayName);
    if (!QTest::qWaitFor([&] { return !findDevice(name).isNull(); }))
        return -1;
    return handle;
}

void TestVirtualCamera::reportsDeviceFields_data()
{
    // The format is what the camera is plugged with, and the other columns are what Qt should make
    // of it: 30000/1001 becomes a maximum rate of 29.97.
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<Format>("format");
    QTest::addColumn<QVideoFrameFormat::PixelFormat>("pixelFormat");
    QTest::addColumn<float>("maxFrameRate");

    QTest::newRow("29.97 fps YUY2") << false << Format {PixelFormat::YUY2, 640, 480, 30000, 1001}
                                    << QVideoFrameFormat::Format_YUYV << 29.97f;
    QTest::newRow("MJPEG shows as Jpeg") << false << Format {PixelFormat::MJPEG, 1920, 1080, 30, 1}
                                         << QVideoFrameFormat::Format_Jpeg << 30.0f;
    QTest::newRow("default camera at 60 fps")
        << true << Format {PixelFormat::MJPEG, 1280, 720, 60, 1} << QVideoFrameFormat::Format_Jpeg
        << 60.0f;
}

void TestVirtualCamera::reportsDeviceFields()
{
    QFETCH(bool, isDefault);
    QFETCH(Format, format);
    QFETCH(QVideoFrameFormat::PixelFormat, pixelFormat);
    QFETCH(float, maxFrameRate);

    CameraSpec setup;
    setup.displayName = "Field Camera";
    setup.isDefault = isDefault;
    // The second format shows that Qt keeps both entries and their order, with the tested one
    // first.
    setup.formats = {format, {PixelFormat::YUY2, 320, 240, 15, 1}};
    plugAndWait(setup);

    const QCameraDevice device = findDevice("Field Camera");
    QVERIFY(!device.isNull());
    QCOMPARE(device.isDefault(), isDefault);
    QVERIFY(!device.id().isEmpty());
    const auto formats = device.videoFormats();
    QCOMPARE(formats.size(), 2);
    QCOMPARE(formats[0].resolution(), QSize(format.width, format.height));
    QCOMPARE(formats[0].pixelFormat(), pixelFormat);
    QVERIFY2(qAbs(formats[0].maxFrameRate() - maxFrameRate) < 0.01f,
             qPrintable(QString::number(formats[0].maxFrameRate())));
    QCOMPARE(formats[1].resolution(), QSize(320, 240));
    QCOMPARE(formats[1].pixelFormat(), QVideoFrameFormat::Format_YUYV);
}

void TestVirtualCamera::defaultCameraComesFirst()
{
    // The plain camera is plugged first, so the main one can only lead the list because it is the
    // default, not by its age.
    plugAndWait({"Plain Camera", false, {}, Behaviour::Streaming, 0});
    plugAndWait({"Main Camera", true, {}, Behaviour::Streaming, 0});

    const auto inputs = QMediaDevices::videoInputs();
    QCOMPARE(inputs.size(), 2);
    QCOMPARE(inputs[0].description(), QStringLiteral("Main Camera"));
    QCOMPARE(QMediaDevices::defaultVideoInput().description(), QStringLiteral("Main Camera"));
    // An empty format list stands for the typical UVC list.
    QCOMPARE(inputs[1].videoFormats().size(), int(VirtualCamera::typicalUvcFormats().size()));
}

void TestVirtualCamera::hotPlugRaisesVideoInputsChanged()
{
    QSignalSpy changed(m_devices.get(), &QMediaDevices::videoInputsChanged);
    const int handle = VirtualCamera::plug({"Hot Camera", false, {}, Behaviour::Streaming, 0});
    // Each plugging or unplugging has to raise one signal; a second one would push the count past
    // the number compared here and below.
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(countDevices("Hot Camera"), 1);
    // Kept from the first plugging, to be compared with the id after the camera comes back.
    const QByteArray firstId = findDevice("Hot Camera").id();

    VirtualCamera::unplug(handle);
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(countDevices("Hot Camera"), 0);

    VirtualCamera::plug({"Hot Camera", false, {}, Behaviour::Streaming, 0});
    QTRY_COMPARE(changed.count(), 3);
    QCOMPARE(countDevices("Hot Camera"), 1);
    // Qt numbers devices as it learns of them, so a re-plugged camera has a new id.
    QVERIFY(findDevice("Hot Camera").id() != firstId);
}

void TestVirtualCamera::onlyVirtualCamerasAreSeen()
{
    plugAndWait({"Only Camera", false, {}, Behaviour::Streaming, 0});
    const auto inputs = QMediaDevices::videoInputs();
    QCOMPARE(inputs.size(), 1);
    QCOMPARE(inputs[0].description(), QStringLiteral("Only Camera"));

    // A lowest rank of 1 leaves out providers with the rank "none". A provider of real cameras
    // among the rest would add a second name and fail the comparison below.
    GList *providers
        = gst_device_provider_factory_list_get_device_providers(static_cast<GstRank>(1));
    QStringList names;
    for (GList *item = providers; item; item = item->next)
        names << QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(item->data)));
    // Releases the list together with its references to the features; the names have been copied
    // by then.
    gst_plugin_feature_list_free(providers);
    QCOMPARE(names, QStringList {"lumiviavirtualcamprovider"});
}

void TestVirtualCamera::streamsChosenFormat_data()
{
    // Covers raw and compressed frames, a fractional rate, and 4K, whose decoding sets the long
    // timeout.
    QTest::addColumn<Format>("format");
    QTest::newRow("YUY2 640x480") << Format {PixelFormat::YUY2, 640, 480, 30, 1};
    QTest::newRow("YUY2 1280x720 at 29.97") << Format {PixelFormat::YUY2, 1280, 720, 30000, 1001};
    QTest::newRow("MJPEG 1280x720") << Format {PixelFormat::MJPEG, 1280, 720, 30, 1};
    QTest::newRow("MJPEG 3840x2160") << Format {PixelFormat::MJPEG, 3840, 2160, 30, 1};
}

void TestVirtualCamera::streamsChosenFormat()
{
    QFETCH(Format, format);
    CameraSpec setup {"Stream Camera", false, {}, Behaviour::Streaming, 0};
    // The second, smaller format gives Qt something else to pick, so the check of the frame size
    // shows that the choice was followed.
    setup.formats = {format, {PixelFormat::YUY2, 320, 240, 30, 1}};
    const int handle = plugAndWait(setup);
    const QCameraFormat chosen = findFormat(findDevice("Stream Camera"), format);
    QVERIFY(!chosen.isNull());

    auto capture = startStreaming(findDevice("Stream Camera"), chosen);
    QVERIFY(capture);
    QVERIFY(capture->camera->isActive());
    // Decoding 4K JPEG frames is heavy on a busy machine.
    QTRY_VERIFY_WITH_TIMEOUT(capture->markerColumns.size() >= 3, kFrameTimeoutMs);
    // The very first frame must already have the chosen size; a stream that began in another
    // format and changed over would fail here.
    QCOMPARE(capture->frameSizes.first(), QSize(format.width, format.height));

    // A copy, as the sink's handler may replace lastImage while a later wait runs the event loop.
    const QImage image = capture->lastImage;
    const int w = image.width();
    const int h = image.height();
    // The centre of each quadrant, well away from the edges between colours, where compression
    // mixes them.
    const QRgb topLeft = image.pixel(w / 4, h / 4);
    const QRgb topRight = image.pixel(3 * w / 4, h / 4);
    const QRgb bottomLeft = image.pixel(w / 4, 3 * h / 4);
    const QRgb bottomRight = image.pixel(3 * w / 4, 3 * h / 4);
    QVERIFY2(near(topLeft, VirtualCamera::kTopLeftColour), qPrintable(describe(topLeft)));
    QVERIFY2(near(topRight, VirtualCamera::kTopRightColour), qPrintable(describe(topRight)));
    QVERIFY2(near(bottomLeft, VirtualCamera::kBottomLeftColour), qPrintable(describe(bottomLeft)));
    QVERIFY2(near(bottomRight, VirtualCamera::kBottomRightColour),
             qPrintable(describe(bottomRight)));

    // The marker moves from frame to frame.
    QVERIFY(capture->markerColumns.first() >= 0);
    // Compares the first and the latest position, so it needs two of the converted frames to
    // differ, not each frame from the one before it.
    QTRY_VERIFY_WITH_TIMEOUT(capture->markerColumns.last() != capture->markerColumns.first(),
                             kFrameTimeoutMs);
    // Qt may show a frame twice, so the sink's count is no count of buffers.
    QTRY_VERIFY(VirtualCamera::framesDelivered(handle) >= 3);
    // Setting the format and streaming must have started the source once; a restart on the way
    // would make it two.
    QCOMPARE(VirtualCamera::startCount(handle), 1);
}

void TestVirtualCamera::showsAMovingNoisyScene_data()
{
    QTest::addColumn<Format>("format");
    QTest::newRow("YUY2 640x480") << Format {PixelFormat::YUY2, 640, 480, 30, 1};
    QTest::newRow("YUY2 1920x1080") << Format {PixelFormat::YUY2, 1920, 1080, 30, 1};
    QTest::newRow("MJPEG 1280x720") << Format {PixelFormat::MJPEG, 1280, 720, 30, 1};
}

void TestVirtualCamera::showsAMovingNoisyScene()
{
    QFETCH(Format, format);
    CameraSpec setup {"Scene Camera", false, {format}, Behaviour::Streaming, 0};
    // Set by itself, since the list above ends before this field; without it the camera shows the
    // pattern.
    setup.picture = VirtualCamera::Picture::Scene;
    plugAndWait(setup);
    const QCameraFormat chosen = findFormat(findDevice("Scene Camera"), format);
    QVERIFY(!chosen.isNull());

    auto capture = startStreaming(findDevice("Scene Camera"), chosen);
    QVERIFY(capture);
    // Two pictures at least, because the first and the last are compared below.
    QTRY_VERIFY_WITH_TIMEOUT(capture->markerColumns.size() >= 2, kFrameTimeoutMs);
    // The size the frame declares and the size of the picture made from it are checked apart, as
    // either could be wrong alone.
    QCOMPARE(capture->frameSizes.first(), QSize(format.width, format.height));
    QCOMPARE(capture->lastImage.size(), QSize(format.width, format.height));

    // Many grey levels, none dominant, and grain between neighbours: not a few flat areas.
    const QString why = whyNotCameraLike(capture->lastImage);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // The view pans and the grain changes, so later frames differ everywhere a little.
    QTRY_VERIFY_WITH_TIMEOUT(meanLumaDifference(capture->firstImage, capture->lastImage) > 1.0,
                             kFrameTimeoutMs);
}

void TestVirtualCamera::flashWhitensTheNextFrames_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<VirtualCamera::Picture>("picture");
    // Both pixel formats are needed because white reaches pictureOf() in two ways: as raw luma in
    // YUY2 and through the JPEG decoder in MJPEG.
    const Format yuy2 {PixelFormat::YUY2, 640, 480, 30, 1};
    const Format mjpeg {PixelFormat::MJPEG, 640, 480, 30, 1};
    QTest::newRow("YUY2 pattern") << yuy2 << VirtualCamera::Picture::Pattern;
    QTest::newRow("YUY2 scene") << yuy2 << VirtualCamera::Picture::Scene;
    QTest::newRow("MJPEG pattern") << mjpeg << VirtualCamera::Picture::Pattern;
    QTest::newRow("MJPEG scene") << mjpeg << VirtualCamera::Picture::Scene;
}

void TestVirtualCamera::flashWhitensTheNextFrames()
{
    QFETCH(Format, format);
    QFETCH(VirtualCamera::Picture, picture);
    CameraSpec setup {"Flash Camera", false, {format}, Behaviour::Streaming, 0};
    setup.picture = picture;
    // No wait for Qt here: the pipeline below names the camera by its handle and does not go
    // through QMediaDevices.
    const int handle = VirtualCamera::plug(setup);
    // -1 stands for no flash yet, so the time checked at the end can only come from this test's
    // flash.
    QCOMPARE(VirtualCamera::lastFlashUs(handle), -1);
    // With sync=false the sink hands frames on as they come instead of holding each until its time
    // on the clock.
    const QByteArray description = "lumiviavirtualcamsrc camera=" + QByteArray::number(handle)
        + " ! appsink name=sink sync=false";
    // The deleter releases the pipeline also when a QVERIFY returns early.
    std::unique_ptr<GstElement, decltype(&gst_object_unref)> pipeline(
        gst_parse_launch(description.constData(), nullptr), gst_object_unref);
    QVERIFY(pipeline);
    // This gives a reference of its own, which is released after the loop.
    GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline.get()), "sink");
    QVERIFY(sink);
    // A pipeline may still be on its way to PLAYING when the call returns, so only an outright
    // failure counts.
    QVERIFY(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);

    // W for a white frame: none before the flash, then two in a row, then the picture again.
    // Frames made before the flash may still be queued, however many a slow reader left.
    QString seen;
    GstClockTime firstWhitePts = GST_CLOCK_TIME_NONE;
    // Stops at the first normal frame after a white one, or after kFlashSearchFrames frames. With
    // nothing queued, the expected text is "..WW.", five frames long.
    for (int i = 0; i < kFlashSearchFrames && !seen.endsWith(QLatin1String("W.")); ++i) {
        // Waits up to 20 seconds and gives null on a timeout or at the end of the stream, so a
        // stalled source fails the test instead of hanging it.
        GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 20 * GST_SECOND);
        QVERIFY(sample);
        const bool white = isWhiteFlash(pictureOf(sample, format));
        // Only the first white frame's time is kept, and it is read before the sample is released.
        if (white && !GST_CLOCK_TIME_IS_VALID(firstWhitePts))
            firstWhitePts = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
        gst_sample_unref(sample);
        seen += white ? QLatin1Char('W') : QLatin1Char('.');
        // Asked for after the second frame has been read, so at least two normal frames stand
        // before the flash.
        if (i == 1)
            VirtualCamera::flash(handle, 2);
    }
    // Read while the pipeline still runs. A PTS counts from this base time, and their sum is the
    // time on the clock.
    const GstClockTime baseTime = gst_element_get_base_time(pipeline.get());
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    gst_object_unref(sink);
    // Exactly two white frames, next to each other, with normal ones on both sides. The text
    // itself is the message on failure.
    QVERIFY2(seen.startsWith(QLatin1String("..")) && seen.count(QLatin1Char('W')) == 2
                 && seen.contains(QLatin1String("WW")) && seen.endsWith(QLatin1Char('.')),
             qPrintable(seen));
    // The flash's time is the white frame's PTS on CLOCK_MONOTONIC (the system clock's), for
    // matching it with a click.
    const auto ptsUs = std::int64_t((baseTime + firstWhitePts) / GST_USECOND);
    // One millisecond of leeway: at 30 fps frames are about 33 ms apart, so a time taken from a
    // neighbouring frame would fail.
    QVERIFY2(
        qAbs(VirtualCamera::lastFlashUs(handle) - ptsUs) <= 1000,
        qPrintable(
            QStringLiteral("%1 against %2").arg(VirtualCamera::lastFlashUs(handle)).arg(ptsUs)));
}

void TestVirtualCamera::streamsAutomaticFormat()
{
    // The camera offers its typical formats and the capture sets none, so the test asks only for a
    // valid size and not for a certain one.
    const int handle = plugAndWait({"Auto Camera", false, {}, Behaviour::Streaming, 0});
    auto capture = startStreaming(findDevice("Auto Camera"));
    QVERIFY(capture);
    QTRY_VERIFY(capture->frameSizes.size() >= 2);
    QVERIFY(capture->frameSizes.first().isValid());
    QTRY_VERIFY(VirtualCamera::framesDelivered(handle) >= 2);
}

void TestVirtualCamera::silentCameraIsActiveWithoutFrames()
{
    const int silent = plugAndWait({"Silent Camera", false, {}, Behaviour::Silent, 0});
    const int reference = plugAndWait({"Reference Camera", false, {}, Behaviour::Streaming, 0});

    // Built directly, because startStreaming() waits for frames and would give null for this
    // camera.
    Capture quiet(findDevice("Silent Camera"));
    quiet.camera->start();
    QTRY_VERIFY(quiet.camera->isActive());
    // Shows that the source really started, so the missing frames mean silence and not a camera
    // that never ran.
    QTRY_COMPARE(VirtualCamera::startCount(silent), 1);

    // A streaming camera started after it measures the time that passes.
    auto clock = startStreaming(findDevice("Reference Camera"));
    QVERIFY(clock);
    // By now the silent camera has had as long as the other needed for ten frames, which is no
    // fixed time but follows the speed of the machine.
    QTRY_VERIFY(clock->frameSizes.size() >= 10);
    QVERIFY(VirtualCamera::framesDelivered(reference) >= 10);
    QCOMPARE(VirtualCamera::framesDelivered(silent), quint64(0));
    QVERIFY(quiet.frameSizes.isEmpty());
    QVERIFY(quiet.camera->isActive());
    // Silence is not reported as an error, so a program can notice it only by the missing frames.
    QCOMPARE(quiet.camera->error(), QCamera::NoError);
}

void TestVirtualCamera::firstFrameComesAfterTheDelay()
{
    const int handle = plugAndWait({"Late Camera", false, {}, Behaviour::Streaming, 700});
    auto capture = startStreaming(findDevice("Late Camera"));
    QVERIFY(capture);
    // The timer starts just before the camera, so work done in starting can only add to the 700 ms
    // and never make a correct delay look short.
    QVERIFY2(capture->firstFrameMs >= 700, qPrintable(QString::number(capture->firstFrameMs)));
    QCOMPARE(VirtualCamera::startCount(handle), 1);
}

void TestVirtualCamera::failingCameraReportsAnError()
{
    const int handle = plugAndWait({"Broken Camera", false, {}, Behaviour::Failing, 0});
    Capture capture(findDevice("Broken Camera"));
    QMediaRecorder recorder;
    // The recorder never records; it is in the session only to report errors.
    capture.session.setRecorder(&recorder);
    QSignalSpy cameraErrors(capture.camera.get(), &QCamera::errorOccurred);
    QSignalSpy recorderErrors(&recorder, &QMediaRecorder::errorOccurred);
    capture.camera->start();

    // Qt 6.4's GStreamer camera ignores the pipeline's errors; only the recorder, which
    // watches the same bus, reports them.
    QTRY_VERIFY(cameraErrors.count() + recorderErrors.count() >= 1);
    // The failed attempt counts as an error and not as a start, and it delivers nothing.
    QCOMPARE(VirtualCamera::errorCount(handle), 1);
    QCOMPARE(VirtualCamera::startCount(handle), 0);
    QCOMPARE(VirtualCamera::framesDelivered(handle), quint64(0));
}

void TestVirtualCamera::behaviourChangeAppliesToNextStart()
{
    const int handle = plugAndWait({"Moody Camera", false, {}, Behaviour::Streaming, 0});
    {
        // The block ends this capture, so its camera is gone before the next one opens the same
        // device.
        auto first = startStreaming(findDevice("Moody Camera"));
        QVERIFY(first);
        VirtualCamera::setBehaviour(handle, Behaviour::Failing);
        // The running source is not affected.
        const int before = first->frameSizes.size();
        // Frames still arrive after the change, so it has not reached the stream that is running.
        QTRY_VERIFY(first->frameSizes.size() > before);
    }
    QCOMPARE(VirtualCamera::startCount(handle), 1);

    Capture second(findDevice("Moody Camera"));
    QMediaRecorder recorder;
    second.session.setRecorder(&recorder);
    QSignalSpy recorderErrors(&recorder, &QMediaRecorder::errorOccurred);
    QSignalSpy cameraErrors(second.camera.get(), &QCamera::errorOccurred);
    second.camera->start();
    // First the source's own count, then what reached Qt: a failure here lies with the camera, one
    // in the next check with the reporting.
    QTRY_COMPARE(VirtualCamera::errorCount(handle), 1);
    QTRY_VERIFY(cameraErrors.count() + recorderErrors.count() >= 1);

    VirtualCamera::setBehaviour(handle, Behaviour::Streaming);
    auto third = startStreaming(findDevice("Moody Camera"));
    QVERIFY(third);
    // The first and third attempts. The failed one between them is not counted.
    QCOMPARE(VirtualCamera::startCount(handle), 2);
}

void TestVirtualCamera::unplugWhileStreamingFailsBeforeRemoval()
{
    const int handle = plugAndWait({"Pulled Camera", false, {}, Behaviour::Streaming, 0});
    // Declared before the capture, so it is destroyed after it.
    QMediaRecorder recorder;
    auto capture = startStreaming(findDevice("Pulled Camera"), {}, &recorder);
    QVERIFY(capture);
    QTRY_VERIFY(capture->frameSizes.size() >= 3);

    // Errors and list changes go into one list, which keeps the order they came in.
    QStringList events;
    QString errorText;
    connect(capture->camera.get(), &QCamera::errorOccurred, this,
            [&](QCamera::Error, const QString &text) {
                events << "error";
                errorText = text;
            });
    // Either the camera or the recorder may be the one to report, so both write "error". The
    // recorder's text is taken only if there is none yet.
    connect(&recorder, &QMediaRecorder::errorOccurred, this,
            [&](QMediaRecorder::Error, const QString &text) {
                events << "error";
                if (errorText.isEmpty())
                    errorText = text;
            });
    connect(m_devices.get(), &QMediaDevices::videoInputsChanged, this,
            [&] { events << "changed"; });

    VirtualCamera::unplug(handle);
    // Read straight after unplugging and compared at the end: no frame may be delivered once
    // unplug() has returned.
    const quint64 framesAtUnplug = VirtualCamera::framesDelivered(handle);
    QTRY_VERIFY(events.contains("changed"));
    // Only the first event is fixed. A program has to learn that its stream broke before the
    // device leaves the list.
    QVERIFY2(!events.isEmpty() && events.first() == "error", qPrintable(events.join(',')));
    // GStreamer's own text for a read error on a resource, in English.
    QCOMPARE(errorText, QStringLiteral("Could not read from resource."));
    QCOMPARE(countDevices("Pulled Camera"), 0);
    QCOMPARE(VirtualCamera::framesDelivered(handle), framesAtUnplug);
    QCOMPARE(VirtualCamera::errorCount(handle), 1);
}

void TestVirtualCamera::parsesCameraList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("formatCounts");
    // The two index columns use -1 for no such camera, which no loop index can equal.
    QTest::addColumn<int>("defaultIndex");
    QTest::addColumn<int>("silentIndex");

    QTest::newRow("demo pair") << "720p,4k"
                               << QStringList {"Virtual 720p Camera", "Virtual 4K Camera"}
                               << QList<int> {int(VirtualCamera::hd720Formats().size()),
                                              int(VirtualCamera::fourKFormats().size())}
                               << -1 << -1;
    QTest::newRow("repeated preset is numbered")
        << "1080p,1080p" << QStringList {"Virtual 1080p Camera", "Virtual 1080p Camera 2"}
        << QList<int> {8, 8} << -1 << -1;
    // Also shows that a space after the comma does no harm, and that the options of one camera do
    // not spill over to the other.
    QTest::newRow("options") << "720p:name=Desk Camera:default, 4k:silent:delay=300:picture=scene"
                             << QStringList {"Desk Camera", "Virtual 4K Camera"}
                             << QList<int> {int(VirtualCamera::hd720Formats().size()),
                                            int(VirtualCamera::fourKFormats().size())}
                             << 0 << 1;
    // Formats are joined with a plus sign, and the rate after the @ is a fraction or a whole
    // number. They replace the preset's own list, hence a count of 2 and not 8.
    QTest::newRow("explicit formats")
        << "1080p:formats=mjpeg-1280x720@30000/1001+yuy2-640x480@30"
        << QStringList {"Virtual 1080p Camera"} << QList<int> {2} << -1 << -1;
    QTest::newRow("empty") << "" << QStringList {} << QList<int> {} << -1 << -1;
}

void TestVirtualCamera::parsesCameraList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, formatCounts);
    QFETCH(int, defaultIndex);
    QFETCH(int, silentIndex);

    std::string error;
    const auto cameras = VirtualCamera::parseCameraList(text.toStdString(), &error);
    // Checked first, so that a refused list shows the parser's message and not just a wrong count.
    QCOMPARE(QString::fromStdString(error), QString());
    QCOMPARE(int(cameras.size()), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(QString::fromStdString(cameras[i].displayName), names[i]);
        QCOMPARE(int(cameras[i].formats.size()), formatCounts[i]);
        QCOMPARE(cameras[i].isDefault, i == defaultIndex);
        QCOMPARE(cameras[i].behaviour == Behaviour::Silent, i == silentIndex);
    }
    // The row with a silent camera is also the one that sets delay=300.
    if (silentIndex >= 0)
        QCOMPARE(cameras[silentIndex].firstFrameDelayMs, 300);
    // The scene is asked for by name; every other camera keeps the pattern.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(cameras[i].picture == VirtualCamera::Picture::Scene, i == silentIndex);
    // Only the row with explicit formats has this text. The fraction must survive as 30000 and
    // 1001, not rounded to 30, and the formats must keep their order.
    if (text.contains("30000/1001")) {
        QCOMPARE(cameras[0].formats[0].pixelFormat, PixelFormat::MJPEG);
        QCOMPARE(cameras[0].formats[0].fpsNumerator, 30000);
        QCOMPARE(cameras[0].formats[0].fpsDenominator, 1001);
        QCOMPARE(cameras[0].formats[1].width, 640);
    }
}

void TestVirtualCamera::rejectsBadCameraList_data()
{
    QTest::addColumn<QString>("text");
    // Each row breaks one rule, so a row that fails points at the check concerned.
    QTest::newRow("unknown preset") << "8k";
    QTest::newRow("unknown option") << "720p:loud";
    QTest::newRow("bad format") << "720p:formats=mjpeg-1280@30";
    QTest::newRow("zero frame rate") << "720p:formats=yuy2-640x480@0";
    QTest::newRow("empty entry") << "720p,,4k";
    QTest::newRow("unknown picture") << "720p:picture=film";
}

void TestVirtualCamera::rejectsBadCameraList()
{
    QFETCH(QString, text);
    std::string error;
    // One bad entry refuses the whole list: "720p,,4k" gives no camera, though two of its entries
    // are good.
    QVERIFY(VirtualCamera::parseCameraList(text.toStdString(), &error).empty());
    // An empty text also gives no cameras but is valid, so the message is what tells a refusal
    // from an empty list.
    QVERIFY(!error.empty());
}

VIRTUAL_CAMERA_TEST_MAIN(TestVirtualCamera)
#include "tst_virtualcamera.moc"
