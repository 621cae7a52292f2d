// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/platformcameracontrols.h"
#include "support/testframes.h"
#include "virtualcamera_p.h"
#include "virtualv4l2camera.h"

#include <QtTest/QtTest>

#include <gst/gst.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using VirtualCamera::Behaviour;
using VirtualCamera::Format;
using VirtualCamera::PixelFormat;

// Drives virtual V4L2 cameras with the system calls a capture program makes (open, ioctl, poll,
// mmap) and checks both the results and the exact errno of refusals. A typical test plugs a
// camera, opens its node through Descriptor, settles format and rate, lets Stream request and
// queue buffers, starts it, then alternates next with VIDIOC_QBUF. The handle from plug gives the
// camera's side of the story: starts, errors, delivered frames and whether the node is open. The
// cameras are state shared across tests, so cleanup unplugs them after each run. The zoom test is
// the exception: it draws two scenes in memory, with no node.
Q_DECLARE_METATYPE(Format)
Q_DECLARE_METATYPE(v4l2_memory)
Q_DECLARE_METATYPE(VirtualCamera::Picture)

namespace {

// Frames read at most while a flash is looked for: a second and a half at 30 fps.
constexpr int kFlashSearchFrames = 45;

// 0, or the errno of the failed call: the contract is in the errno values.
int call(int fd, unsigned long request, void *argument)
{
    // errno is read only after a failure, because a successful call leaves an older value in it.
    // Tests can therefore compare the result directly with 0, EBUSY or ENODEV.
    return ::ioctl(fd, request, argument) == 0 ? 0 : errno;
}

bool exists(const std::string &path)
{
    // Any failure of stat counts as absence, so this says whether the path can be reached, not why
    // it cannot.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

double monotonicSeconds(const timeval &time)
{
    // Seconds and microseconds join into one number, so 12 s and 500000 us give 12.5. The result
    // compares with monotonicNow only for buffers stamped from the monotonic clock, which streams
    // checks by their flag.
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

double monotonicNow()
{
    // This is the clock behind V4L2's monotonic buffer timestamps, so a reading before the start
    // and one after the dequeue must enclose a frame's stamp. Wall-clock time would not compare
    // with them.
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Owns one open file for a scope. A failed open leaves fd at -1, which the destructor skips, so
// tests check fd themselves where the open matters.
struct Descriptor
{
    explicit Descriptor(const std::string &path, int flags = O_RDWR)
        : fd(::open(path.c_str(), flags))
    { }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Copies are forbidden because two owners would close the same number twice, and the second
    // close could hit a file opened in between.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    // Public so that a test can close the file early. It must then set fd to -1, as
    // unplugFailsThenRemovesNodes does, or the destructor closes the number again.
    int fd;
};

// Buffers of an open capture node, queued and streaming: mapped from the camera (MMAP) or the
// caller's own memory (USERPTR, which Qt 6.8 asks for first).
struct Stream
{
    // A constructor cannot return an errno, so each early return leaves ready false and callers
    // check that before start. The descriptor is borrowed and never closed here. Choose the format
    // first: the buffers are sized for whatever is current at this moment.
    explicit Stream(int descriptor, unsigned count = 4, v4l2_memory io = V4L2_MEMORY_MMAP)
        : fd(descriptor)
        , memory(io)
    {
        v4l2_format format {};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        v4l2_requestbuffers request {};
        request.count = count;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = memory;
        // G_FMT comes along with REQBUFS because user memory needs sizeimage. REQBUFS also writes
        // back the number of buffers granted, and the loop below follows that number rather than
        // the one asked for.
        if (call(fd, VIDIOC_G_FMT, &format) != 0 || call(fd, VIDIOC_REQBUFS, &request) != 0)
            return;
        // One block per granted buffer, or none for MMAP. The outer vector is sized once, before
        // addresses of its blocks are handed to the camera.
        userMemory.resize(memory == V4L2_MEMORY_USERPTR ? request.count : 0);
        for (unsigned index = 0; index < request.count; ++index) {
            v4l2_buffer buffer {};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = memory;
            buffer.index = index;
            if (call(fd, VIDIOC_QUERYBUF, &buffer) != 0)
                return;
            if (memory == V4L2_MEMORY_USERPTR) {
                // The block holds exactly one whole image and its full length is declared, since a
                // shorter one is refused with EINVAL at VIDIOC_QBUF. It has to stay allocated for
                // as long as the camera may write to it.
                userMemory[index].assign(format.fmt.pix.sizeimage, 0);
                buffer.m.userptr = reinterpret_cast<unsigned long>(userMemory[index].data());
                buffer.length = format.fmt.pix.sizeimage;
            } else {
                // The offset reported by QUERYBUF selects which buffer is mapped; it is not a
                // position in a file. MAP_SHARED lets this process see what the camera writes
                // later.
                void *data = ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                                    buffer.m.offset);
                if (data == MAP_FAILED)
                    return;
                // Mappings are added in index order, so position 2 in maps is buffer 2. data
                // relies on that, and the stored length is what munmap needs.
                maps.push_back({data, buffer.length});
            }
            // Buffers are queued before streaming starts, so that the first frames have somewhere
            // to go.
            if (call(fd, VIDIOC_QBUF, &buffer) != 0)
                return;
        }
        // Reached only when each granted buffer has its memory and is queued.
        ready = true;
    }
    ~Stream()
    {
        // Undoes the mappings only. In the tests a Stream is declared after its Descriptor, so it
        // is destroyed first and the memory is unmapped before the Descriptor closes its file.
        for (const auto &map : maps)
            ::munmap(map.first, map.second);
    }
    int start()
    {
        // VIDIOC_STREAMON takes a pointer to the buffer type, not a structure. No buffers are
        // touched here, so a refused start can simply be tried again, as
        // failingCameraRefusesToStream does.
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        return call(fd, VIDIOC_STREAMON, &type);
    }
    // Waits for a frame as a caller would: poll, then dequeue.
    int next(v4l2_buffer *buffer, int timeoutMs = 5000)
    {
        // A timeout and a failing poll both come back as ETIMEDOUT, with *buffer left as it was.
        // An error condition on the node also makes poll return 1, and then the errno of DQBUF
        // tells what happened.
        pollfd wait {fd, POLLIN, 0};
        if (::poll(&wait, 1, timeoutMs) != 1)
            return ETIMEDOUT;
        *buffer = {};
        // DQBUF needs the type and memory kind the buffers were requested with; the camera fills
        // in the index and the rest. The caller owns the buffer until it queues it again.
        buffer->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer->memory = memory;
        return call(fd, VIDIOC_DQBUF, buffer);
    }
    const unsigned char *data(const v4l2_buffer &buffer) const
    {
        // The index set by DQBUF finds the memory in either mode. at() throws on an index outside
        // the requested buffers instead of reading past the end. The pointer is good for reading
        // until the buffer is queued again.
        if (memory == V4L2_MEMORY_USERPTR)
            return userMemory.at(buffer.index).data();
        return static_cast<const unsigned char *>(maps.at(buffer.index).first);
    }

    int fd;
    v4l2_memory memory;
    bool ready = false;
    std::vector<std::pair<void *, std::size_t>> maps;
    std::vector<std::vector<unsigned char>> userMemory;
};

VirtualV4l2::CameraSetup setupOf(const std::string &card, std::vector<Format> formats = {},
                                 Behaviour behaviour = Behaviour::Streaming, int delayMs = 0)
{
    // Tests that do not care about the format leave the list empty, and those that do not care
    // about timing leave the delay at 0. Fields not passed here keep the defaults of CameraSetup,
    // and a test may still change them before plug.
    VirtualV4l2::CameraSetup setup;
    setup.card = card;
    setup.formats = std::move(formats);
    setup.behaviour = behaviour;
    setup.firstFrameDelayMs = delayMs;
    return setup;
}

VirtualV4l2::CameraSetup sceneSetupOf(const std::string &card, const Format &format,
                                      const std::string &controlTable = {})
{
    // Listing a single format means the camera has no other to offer, so the scene tests can build
    // a Stream without VIDIOC_S_FMT and still know the size and layout of the frames.
    VirtualV4l2::CameraSetup setup = setupOf(card, {format});
    setup.picture = VirtualCamera::Picture::Scene;
    setup.controlTable = controlTable;
    return setup;
}

// The order is part of the expectations. YUYV 640x480 comes first, and an unknown format falls
// back to YUYV; enumeration must report formats and sizes in order of first appearance. The
// repeated sizes differ in rate, which checks that sizes are listed once and rates separately.
const std::vector<Format> kRates = {
    {PixelFormat::YUY2, 640, 480, 30, 1},          {PixelFormat::YUY2, 640, 480, 30000, 1001},
    {PixelFormat::YUY2, 320, 240, 30, 1},          {PixelFormat::MJPEG, 1280, 720, 60, 1},
    {PixelFormat::MJPEG, 1280, 720, 30, 1},        {PixelFormat::MJPEG, 3840, 2160, 30, 1},
    {PixelFormat::MJPEG, 1920, 1080, 30000, 1001},
};

// A dequeued frame as a picture: decoded JPEG, or the luma of YUYV.
QImage pictureOf(const unsigned char *data, const v4l2_buffer &buffer, const Format &format)
{
    // bytesused is the length of this particular compressed image; the buffer itself is usually
    // larger. Data that does not decode gives a null image, whose size then fails the caller's
    // comparison.
    if (format.pixelFormat == PixelFormat::MJPEG)
        return QImage::fromData(data, int(buffer.bytesused), "JPEG");
    // Luma is copied out, so the image stays valid after the buffer goes back to the camera. The
    // rows are taken as packed at two bytes a pixel, which puts the luma of pixel 3 at byte 6 of
    // its row.
    QImage luma(format.width, format.height, QImage::Format_Grayscale8);
    for (int y = 0; y < format.height; ++y) {
        // Each row is looked up through scanLine because QImage aligns its rows to four bytes, so
        // its stride can exceed the width.
        uchar *row = luma.scanLine(y);
        const unsigned char *source = data + std::size_t(y) * format.width * 2;
        for (int x = 0; x < format.width; ++x)
            row[x] = source[2 * x];
    }
    return luma;
}

// Figures of a YUYV frame that the image controls move.
enum class Figure { MeanLuma, LumaSpread, Detail, ChromaSpread, Warmth };

// Reduces a frame to one number, the mean of a value taken from each four-byte group Y0 U Y1 V,
// that is, from each pair of pixels. For LumaSpread it is the standard deviation instead. Packed
// rows and an even width are assumed.
double figureOf(Figure figure, const unsigned char *data, int width, int height)
{
    double sum = 0;
    double squares = 0;
    const std::size_t pairs = std::size_t(width) * height / 2;
    for (std::size_t i = 0; i < pairs; ++i) {
        const unsigned char *p = data + 4 * i;
        double value = 0;
        switch (figure) {
        case Figure::MeanLuma:
        case Figure::LumaSpread:
            value = (p[0] + p[2]) / 2.0;
            break;
        case Figure::Detail:
            // Compares the two pixels within a pair, not across pairs. Sharp edges and noise raise
            // it, while a flat area gives 0.
            value = std::abs(int(p[0]) - int(p[2]));
            break;
        case Figure::ChromaSpread:
            // 128 is neutral for both chroma samples, so grey gives 0 whatever its brightness, and
            // stronger colour of any hue gives more.
            value = std::abs(p[1] - 128) + std::abs(p[3] - 128);
            break;
        case Figure::Warmth:
            // V rises with red and U with blue, so V 140 and U 116 give +24 for a warm pair, and a
            // bluish pair goes negative.
            value = int(p[3]) - int(p[1]);
            break;
        }
        sum += value;
        squares += value * value;
    }
    const double mean = sum / pairs;
    // The spread is the root of the mean square minus the squared mean. Two pairs of luma 100 and
    // 140 have mean 120 and mean square 14800; 14800 - 14400 = 400, so the spread is 20.
    return figure == Figure::LumaSpread ? std::sqrt(squares / pairs - mean * mean) : mean;
}

} // namespace

// Lets Figure travel through a test's data table. The macro has to stand at global scope and after
// the enum, hence its place below the unnamed namespace.
Q_DECLARE_METATYPE(Figure)

class TestVirtualV4l2Camera : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once before the tests and cleanup after each run of a test, a
    // table row counting as one run. A slot ending in _data fills the table for the test of the
    // same name.
    void initTestCase();
    void cleanup();

    void describesItself();
    void negotiatesFormats_data();
    void negotiatesFormats();
    void refusesWhatItDoesNotOffer();
    void streams_data();
    void streams();
    void streamsAMovingNoisyScene_data();
    void streamsAMovingNoisyScene();
    void flashWhitensTheNextFrames_data();
    void flashWhitensTheNextFrames();
    void sceneFollowsImageControls_data();
    void sceneFollowsImageControls();
    void sceneZoomCropsTheMiddle();
    void dupSharesTheOpenFile();
    void feedsV4l2src_data();
    void feedsV4l2src();

    void unplugFailsThenRemovesNodes();
    void silentCameraNeverBecomesReady();
    void failingCameraRefusesToStream();
    void firstFrameComesLate();
    void preparedJpegFramesServeTheFirstStart();

    void replaysControlRules();
    void controlsBackendDrivesReplayedTable();

    void leavesOtherProcessesNodesAlone();
};

void TestVirtualV4l2Camera::initTestCase()
{
    // Skipping in initTestCase skips the whole class, so a machine that cannot host these cameras
    // reports a skip with its reason and not a row of failures.
    const std::string why = VirtualV4l2::unavailableReason();
    if (!why.empty())
        QSKIP(qPrintable(
            QStringLiteral("no V4L2 virtual cameras here: %1").arg(QString::fromStdString(why))));
    // Needed by the v4l2src pipelines.
    gst_init(nullptr, nullptr);
    // VirtualCamera's calls then address the V4L2 cameras, as in the tests' V4L2 rows.
    qputenv("LUMIVIA_VIRTUAL_CAMERA_KIND", "v4l2");
}

void TestVirtualV4l2Camera::cleanup()
{
    // Also runs after a failed check, which returns from the test at once. The next test therefore
    // starts without leftover cameras or device numbers, and the test's own descriptors are
    // already closed by then.
    VirtualV4l2::unplugAll();
}

void TestVirtualV4l2Camera::describesItself()
{
    // One camera gives two nodes, capture and metadata. Both must name the same card, while their
    // capabilities must keep them apart, or a program could try to take video from the metadata
    // node.
    const int handle = VirtualV4l2::plug(setupOf("Pair Camera"));
    QVERIFY(handle);
    const std::string capture = VirtualV4l2::capturePath(handle);
    const std::string metadata = VirtualV4l2::metadataPath(handle);
    struct stat info;
    // Programs that scan for devices look at the file system before opening anything, so the path
    // has to be a real character device there.
    QCOMPARE(::stat(capture.c_str(), &info), 0);
    QVERIFY(S_ISCHR(info.st_mode));

    QVERIFY(!VirtualV4l2::isOpen(handle));
    Descriptor video(capture);
    Descriptor meta(metadata);
    QVERIFY(video.fd >= 0 && meta.fd >= 0);
    QVERIFY(VirtualV4l2::isOpen(handle));

    v4l2_capability videoCaps {};
    v4l2_capability metaCaps {};
    // Callers that hold the request in an int sign-extend it; the kernel reads 32 bits.
    const int narrowRequest = int(VIDIOC_QUERYCAP);
    // VIDIOC_QUERYCAP is 0x80685600, whose top bit is set. As an int it is negative and widens to
    // 0xffffffff80685600 where long has 64 bits, so the request still has to match by its low 32
    // bits.
    QCOMPARE(::ioctl(video.fd, narrowRequest, &videoCaps), 0);
    QCOMPARE(call(meta.fd, VIDIOC_QUERYCAP, &metaCaps), 0);
    QCOMPARE(reinterpret_cast<const char *>(videoCaps.driver), "uvcvideo");
    QCOMPARE(reinterpret_cast<const char *>(videoCaps.card), "Pair Camera");
    QCOMPARE(reinterpret_cast<const char *>(metaCaps.card), "Pair Camera");
    // This flag says that device_caps is filled in. device_caps describes the opened node alone,
    // while capabilities covers the device as a whole, so the checks that tell the two nodes apart
    // read device_caps.
    QVERIFY(videoCaps.capabilities & V4L2_CAP_DEVICE_CAPS);
    QVERIFY(videoCaps.device_caps & V4L2_CAP_VIDEO_CAPTURE);
    QVERIFY(videoCaps.device_caps & V4L2_CAP_STREAMING);
    QVERIFY(!(videoCaps.device_caps & V4L2_CAP_META_CAPTURE));
    QVERIFY(metaCaps.device_caps & V4L2_CAP_META_CAPTURE);
    QVERIFY(!(metaCaps.device_caps & V4L2_CAP_VIDEO_CAPTURE));

    // Unknown requests fail as the kernel fails them.
    v4l2_std_id standard = 0;
    // ENOTTY means that the request itself is not supported. The case below differs: the metadata
    // node knows VIDIOC_ENUM_FMT but not for video buffers, and answers EINVAL.
    QCOMPARE(call(video.fd, VIDIOC_G_STD, &standard), ENOTTY);
    v4l2_fmtdesc videoOnMeta {};
    videoOnMeta.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    QCOMPARE(call(meta.fd, VIDIOC_ENUM_FMT, &videoOnMeta), EINVAL);
}

void TestVirtualV4l2Camera::negotiatesFormats_data()
{
    QTest::addColumn<quint32>("pixelFormat");
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<QSize>("given");
    QTest::addColumn<quint32>("givenFormat");

    QTest::newRow("listed size") << quint32(V4L2_PIX_FMT_MJPEG) << QSize(3840, 2160)
                                 << QSize(3840, 2160) << quint32(V4L2_PIX_FMT_MJPEG);
    // 640x480 is 40 and 30 pixels away from the asked size, 320x240 is 280 and 210 away, so the
    // larger one is nearest.
    QTest::newRow("nearest size") << quint32(V4L2_PIX_FMT_YUYV) << QSize(600, 450)
                                  << QSize(640, 480) << quint32(V4L2_PIX_FMT_YUYV);
    // The pixel format changes but the size survives, since the first format also lists 320x240.
    QTest::newRow("unknown format falls back to the first")
        << quint32(V4L2_PIX_FMT_H264) << QSize(320, 240) << QSize(320, 240)
        << quint32(V4L2_PIX_FMT_YUYV);
}

void TestVirtualV4l2Camera::negotiatesFormats()
{
    QFETCH(quint32, pixelFormat);
    QFETCH(QSize, asked);
    QFETCH(QSize, given);
    QFETCH(quint32, givenFormat);

    const int handle = VirtualV4l2::plug(setupOf("Format Camera", kRates));
    Descriptor video(VirtualV4l2::capturePath(handle));

    QList<quint32> fourccs;
    v4l2_fmtdesc description {};
    description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // V4L2 lists are read by raising the index until the call fails, which is how a caller learns
    // the length. The two loops below work the same way.
    while (call(video.fd, VIDIOC_ENUM_FMT, &description) == 0) {
        fourccs << description.pixelformat;
        ++description.index;
    }
    // Each pixel format appears once, although the table repeats it for several sizes and rates.
    QCOMPARE(fourccs, (QList<quint32> {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}));

    QList<QSize> mjpegSizes;
    v4l2_frmsizeenum size {};
    size.pixel_format = V4L2_PIX_FMT_MJPEG;
    while (call(video.fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0) {
        QCOMPARE(size.type, quint32(V4L2_FRMSIZE_TYPE_DISCRETE));
        mjpegSizes << QSize(int(size.discrete.width), int(size.discrete.height));
        ++size.index;
    }
    // 1280x720 is in the table at 60 and at 30 fps but is reported once, in the place of its first
    // entry.
    QCOMPARE(mjpegSizes, (QList<QSize> {{1280, 720}, {3840, 2160}, {1920, 1080}}));

    QList<double> rates;
    v4l2_frmivalenum interval {};
    interval.pixel_format = V4L2_PIX_FMT_YUYV;
    interval.width = 640;
    interval.height = 480;
    while (call(video.fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0) {
        // V4L2 gives the time per frame, so the rate is the inverse: 1001/30000 s becomes 29.97
        // fps.
        rates << double(interval.discrete.denominator) / interval.discrete.numerator;
        ++interval.index;
    }
    QCOMPARE(rates.size(), 2);
    QCOMPARE(rates[0], 30.0);
    QVERIFY(qAbs(rates[1] - 29.97) < 0.001);

    v4l2_format tried {};
    tried.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    tried.fmt.pix.pixelformat = pixelFormat;
    tried.fmt.pix.width = quint32(asked.width());
    tried.fmt.pix.height = quint32(asked.height());
    // The camera writes its answer into the structure it is given, so TRY and SET each need their
    // own copy of the same question. TRY must predict what SET does, and GET must confirm it.
    v4l2_format set = tried;
    QCOMPARE(call(video.fd, VIDIOC_TRY_FMT, &tried), 0);
    QCOMPARE(call(video.fd, VIDIOC_S_FMT, &set), 0);
    v4l2_format current {};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    QCOMPARE(call(video.fd, VIDIOC_G_FMT, &current), 0);
    for (const v4l2_format &format : {tried, set, current}) {
        QCOMPARE(QSize(int(format.fmt.pix.width), int(format.fmt.pix.height)), given);
        QCOMPARE(format.fmt.pix.pixelformat, givenFormat);
        // Callers allocate sizeimage bytes, as Stream does for user memory, so it has to hold all
        // rows.
        QVERIFY(format.fmt.pix.sizeimage >= format.fmt.pix.bytesperline * format.fmt.pix.height);
    }
}

void TestVirtualV4l2Camera::refusesWhatItDoesNotOffer()
{
    const int handle = VirtualV4l2::plug(setupOf("Strict Camera", kRates));
    Descriptor video(VirtualV4l2::capturePath(handle));
    // A second open file on the same node, used below to show what is shared and what belongs to
    // the file that holds the buffers.
    Descriptor other(VirtualV4l2::capturePath(handle));

    // The frame rate goes to the nearest the current size offers.
    v4l2_streamparm parameters {};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parameters.parm.capture.timeperframe = {1001, 30000};
    QCOMPARE(call(video.fd, VIDIOC_S_PARM, &parameters), 0);
    QCOMPARE(parameters.parm.capture.timeperframe.numerator, 1001u);
    QCOMPARE(parameters.parm.capture.timeperframe.denominator, 30000u);
    QVERIFY(parameters.parm.capture.capability & V4L2_CAP_TIMEPERFRAME);
    // 1/120 s asks for 120 fps. The current size offers 30 and 29.97, so the answer is the faster,
    // nearer one: success with a changed value, not an error.
    parameters.parm.capture.timeperframe = {1, 120};
    QCOMPARE(call(video.fd, VIDIOC_S_PARM, &parameters), 0);
    QCOMPARE(parameters.parm.capture.timeperframe.denominator, 30u);

    v4l2_requestbuffers request {};
    request.count = 2;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_DMABUF;
    QCOMPARE(call(video.fd, VIDIOC_REQBUFS, &request), EINVAL);
    // User memory must hold a whole image, and the camera then has nothing of its own to map.
    request.memory = V4L2_MEMORY_USERPTR;
    QCOMPARE(call(video.fd, VIDIOC_REQBUFS, &request), 0);
    // 4096 bytes are far below the 640 x 480 x 2 = 614400 that a YUYV image of this size takes.
    std::vector<unsigned char> small(4096);
    v4l2_buffer user {};
    user.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    user.memory = V4L2_MEMORY_USERPTR;
    user.m.userptr = reinterpret_cast<unsigned long>(small.data());
    user.length = quint32(small.size());
    QCOMPARE(call(video.fd, VIDIOC_QBUF, &user), EINVAL);
    QCOMPARE(::mmap(nullptr, small.size(), PROT_READ, MAP_SHARED, video.fd, 0), MAP_FAILED);
    // Asks for mapped buffers on the file that held a user-memory request until now, so the kind
    // of memory may change while nothing streams. From here on video owns the queue, which the
    // EBUSY checks depend on.
    Stream stream(video.fd);
    QVERIFY(stream.ready);
    // One open file streams; the others may look but not take the queue or change the format.
    v4l2_requestbuffers taken {};
    taken.count = 2;
    taken.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    taken.memory = V4L2_MEMORY_MMAP;
    QCOMPARE(call(other.fd, VIDIOC_REQBUFS, &taken), EBUSY);
    v4l2_format format {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Reading is allowed and fills format with the current settings. The S_FMT that follows
    // therefore asks for no change at all and must still be refused.
    QCOMPARE(call(other.fd, VIDIOC_G_FMT, &format), 0);
    QCOMPARE(call(other.fd, VIDIOC_S_FMT, &format), EBUSY);
    v4l2_buffer dequeued {};
    dequeued.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    dequeued.memory = V4L2_MEMORY_MMAP;
    // Not streaming yet: nothing to wait for.
    QCOMPARE(call(video.fd, VIDIOC_DQBUF, &dequeued), EINVAL);
}

void TestVirtualV4l2Camera::streams_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<v4l2_memory>("memory");
    QTest::newRow("YUYV 640x480 at 30")
        << Format {PixelFormat::YUY2, 640, 480, 30, 1} << V4L2_MEMORY_MMAP;
    QTest::newRow("YUYV 640x480 at 29.97")
        << Format {PixelFormat::YUY2, 640, 480, 30000, 1001} << V4L2_MEMORY_MMAP;
    QTest::newRow("MJPEG 1280x720 at 60")
        << Format {PixelFormat::MJPEG, 1280, 720, 60, 1} << V4L2_MEMORY_MMAP;
    QTest::newRow("MJPEG 3840x2160 at 30")
        << Format {PixelFormat::MJPEG, 3840, 2160, 30, 1} << V4L2_MEMORY_MMAP;
    QTest::newRow("YUYV 640x480 at 30, user memory")
        << Format {PixelFormat::YUY2, 640, 480, 30, 1} << V4L2_MEMORY_USERPTR;
    QTest::newRow("MJPEG 3840x2160 at 30, user memory")
        << Format {PixelFormat::MJPEG, 3840, 2160, 30, 1} << V4L2_MEMORY_USERPTR;
}

void TestVirtualV4l2Camera::streams()
{
    QFETCH(Format, format);
    QFETCH(v4l2_memory, memory);
    const int handle = VirtualV4l2::plug(setupOf("Stream Camera", kRates));
    Descriptor video(VirtualV4l2::capturePath(handle));
    v4l2_format chosen {};
    chosen.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    chosen.fmt.pix.pixelformat
        = format.pixelFormat == PixelFormat::MJPEG ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
    chosen.fmt.pix.width = quint32(format.width);
    chosen.fmt.pix.height = quint32(format.height);
    QCOMPARE(call(video.fd, VIDIOC_S_FMT, &chosen), 0);
    v4l2_streamparm parameters {};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The fraction is turned over: 30000/1001 frames per second become 1001/30000 seconds per
    // frame.
    parameters.parm.capture.timeperframe
        = {quint32(format.fpsDenominator), quint32(format.fpsNumerator)};
    QCOMPARE(call(video.fd, VIDIOC_S_PARM, &parameters), 0);

    // Comes after the format and rate are set, because the buffers take their size from the
    // current format.
    Stream stream(video.fd, 4, memory);
    QVERIFY(stream.ready);
    // Read before the start, so no frame of this stream can carry an earlier stamp.
    const double started = monotonicNow();
    QCOMPARE(stream.start(), 0);
    QCOMPARE(VirtualV4l2::startCount(handle), 1);

    // The dequeued buffers are kept because the spacing check below needs their timestamps. It
    // reads them after the buffers were queued again, so it relies on VIDIOC_QBUF leaving the
    // timestamp in place.
    std::vector<v4l2_buffer> frames(3);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        v4l2_buffer &buffer = frames[i];
        QCOMPARE(stream.next(&buffer), 0);
        QVERIFY(buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC);
        QVERIFY(buffer.bytesused > 0);
        // Counting starts at 0 with each start and has no gap, so a dropped frame would show here.
        QCOMPARE(buffer.sequence, quint32(i));
        QCOMPARE(buffer.memory, quint32(memory));
        // The camera has to return the caller's own pointer, since that is how a program with its
        // own memory finds the picture.
        if (memory == V4L2_MEMORY_USERPTR)
            QCOMPARE(reinterpret_cast<const unsigned char *>(buffer.m.userptr),
                     stream.data(buffer));
        const double stamp = monotonicSeconds(buffer.timestamp);
        QVERIFY(stamp >= started && stamp <= monotonicNow());
        const unsigned char *data = stream.data(buffer);
        if (format.pixelFormat == PixelFormat::MJPEG) {
            // 0xff 0xd8 is the marker that opens a JPEG image.
            QCOMPARE(data[0], 0xff);
            QCOMPARE(data[1], 0xd8);
        } else {
            QCOMPARE(buffer.bytesused, quint32(format.width * format.height * 2));
            // Top-left is red: in YUYV, V well above and U below neutral.
            QVERIFY(data[3] > 200 && data[1] < 128);
        }
        // Giving the buffer back keeps all four in circulation; otherwise the camera would run out
        // of room after a few frames.
        QCOMPARE(call(video.fd, VIDIOC_QBUF, &buffer), 0);
    }
    const double period = double(format.fpsDenominator) / format.fpsNumerator;
    // At 30 fps the period is 33.3 ms, so frames must lie more than 16.7 ms apart. There is no
    // upper limit, so a slow machine does not fail the test.
    const double spacing
        = monotonicSeconds(frames[2].timestamp) - monotonicSeconds(frames[1].timestamp);
    QVERIFY2(spacing > period * 0.5, qPrintable(QString::number(spacing)));
    QVERIFY(VirtualV4l2::framesDelivered(handle) >= 3);

    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    QCOMPARE(call(video.fd, VIDIOC_STREAMOFF, &type), 0);
    // Every buffer is the caller's again and nothing is left to read.
    pollfd wait {video.fd, POLLIN, 0};
    QCOMPARE(::poll(&wait, 1, 0), 0);
}

void TestVirtualV4l2Camera::streamsAMovingNoisyScene_data()
{
    QTest::addColumn<Format>("format");
    QTest::newRow("YUYV 640x480") << Format {PixelFormat::YUY2, 640, 480, 30, 1};
    QTest::newRow("YUYV 3840x2160") << Format {PixelFormat::YUY2, 3840, 2160, 30, 1};
    QTest::newRow("MJPEG 1280x720") << Format {PixelFormat::MJPEG, 1280, 720, 30, 1};
}

void TestVirtualV4l2Camera::streamsAMovingNoisyScene()
{
    QFETCH(Format, format);
    const int handle = VirtualV4l2::plug(sceneSetupOf("Scene Camera", format));
    QVERIFY(handle);
    Descriptor video(VirtualV4l2::capturePath(handle));
    Stream stream(video.fd);
    QVERIFY(stream.ready);
    QCOMPARE(stream.start(), 0);

    QList<QImage> pictures;
    for (int i = 0; i < 2; ++i) {
        v4l2_buffer buffer {};
        // The long timeout matters only when no frame comes, because poll returns as soon as one
        // is ready. The 3840x2160 row moves 16588800 bytes a frame.
        QCOMPARE(stream.next(&buffer, 20000), 0);
        if (format.pixelFormat == PixelFormat::YUY2)
            QCOMPARE(buffer.bytesused, quint32(format.width * format.height * 2));
        // pictureOf leaves an image independent of the buffer, so the buffer can be queued again
        // while the picture is kept for comparison.
        pictures << pictureOf(stream.data(buffer), buffer, format);
        QCOMPARE(pictures.last().size(), QSize(format.width, format.height));
        QCOMPARE(call(video.fd, VIDIOC_QBUF, &buffer), 0);
    }
    const QString why = whyNotCameraLike(pictures.last());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // A frozen picture would give 0. The limit is an average over the whole frame, so a change
    // confined to a few pixels does not pass.
    const double change = meanLumaDifference(pictures.first(), pictures.last());
    QVERIFY2(change > 1.0, qPrintable(QString::number(change)));
}

void TestVirtualV4l2Camera::flashWhitensTheNextFrames_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<VirtualCamera::Picture>("picture");
    const Format yuyv {PixelFormat::YUY2, 640, 480, 30, 1};
    const Format mjpeg {PixelFormat::MJPEG, 640, 480, 30, 1};
    QTest::newRow("YUYV pattern") << yuyv << VirtualCamera::Picture::Pattern;
    QTest::newRow("YUYV scene") << yuyv << VirtualCamera::Picture::Scene;
    QTest::newRow("MJPEG pattern") << mjpeg << VirtualCamera::Picture::Pattern;
    QTest::newRow("MJPEG scene") << mjpeg << VirtualCamera::Picture::Scene;
}

void TestVirtualV4l2Camera::flashWhitensTheNextFrames()
{
    QFETCH(Format, format);
    QFETCH(VirtualCamera::Picture, picture);
    VirtualV4l2::CameraSetup setup = setupOf("Flash Camera", {format});
    setup.picture = picture;
    const int handle = VirtualV4l2::plug(setup);
    QVERIFY(handle);
    // -1 stands for no flash yet, which cannot be mistaken for a timestamp.
    QCOMPARE(VirtualV4l2::lastFlashUs(handle), -1);
    Descriptor video(VirtualV4l2::capturePath(handle));
    Stream stream(video.fd);
    QVERIFY(stream.ready);
    QCOMPARE(stream.start(), 0);

    // W for a white frame: none before the flash, then two in a row, then the picture again.
    // Frames made before the flash may still be queued, however many a slow reader left.
    QString seen;
    std::int64_t firstWhiteUs = -1;
    // Stops at the first normal frame after a white one. If no flash shows up, the frame limit
    // ends the search and the check on the string fails with what was seen.
    for (int i = 0; i < kFlashSearchFrames && !seen.endsWith(QLatin1String("W.")); ++i) {
        v4l2_buffer buffer {};
        QCOMPARE(stream.next(&buffer, 20000), 0);
        const bool white = isWhiteFlash(pictureOf(stream.data(buffer), buffer, format));
        // Whole microseconds keep the stamp exact, so 5 s and 250000 us become 5250000 and can be
        // compared for equality below. A double in seconds would need a tolerance.
        if (white && firstWhiteUs < 0)
            firstWhiteUs
                = std::int64_t(buffer.timestamp.tv_sec) * 1000000 + buffer.timestamp.tv_usec;
        seen += white ? QLatin1Char('W') : QLatin1Char('.');
        QCOMPARE(call(video.fd, VIDIOC_QBUF, &buffer), 0);
        // The flash is asked for after two frames have been seen, which is why the string has to
        // start with two dots.
        if (i == 1)
            VirtualV4l2::flash(handle, 2);
    }
    QVERIFY2(seen.startsWith(QLatin1String("..")) && seen.count(QLatin1Char('W')) == 2
                 && seen.contains(QLatin1String("WW")) && seen.endsWith(QLatin1Char('.')),
             qPrintable(seen));
    // The flash's time is the white frame's own timestamp, for matching it with a click.
    QCOMPARE(VirtualV4l2::lastFlashUs(handle), firstWhiteUs);
}

void TestVirtualV4l2Camera::sceneFollowsImageControls_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<quint32>("automatic"); // the automatic partner to turn off first, or 0
    QTest::addColumn<quint32>("control");
    QTest::addColumn<bool>("toMaximum");
    QTest::addColumn<Figure>("figure");
    QTest::addColumn<double>("change"); // the least change of the figure, with its sign

    QTest::newRow("brightness at its maximum brightens")
        << "logitech-c270" << 0u << quint32(V4L2_CID_BRIGHTNESS) << true << Figure::MeanLuma
        << 30.0;
    QTest::newRow("brightness at its minimum darkens")
        << "logitech-c270" << 0u << quint32(V4L2_CID_BRIGHTNESS) << false << Figure::MeanLuma
        << -30.0;
    QTest::newRow("contrast at its minimum flattens")
        << "logitech-c270" << 0u << quint32(V4L2_CID_CONTRAST) << false << Figure::LumaSpread
        << -15.0;
    QTest::newRow("saturation at its minimum greys")
        << "logitech-c270" << 0u << quint32(V4L2_CID_SATURATION) << false << Figure::ChromaSpread
        << -8.0;
    QTest::newRow("sharpness at its maximum sharpens")
        << "logitech-c270" << 0u << quint32(V4L2_CID_SHARPNESS) << true << Figure::Detail << 1.0;
    QTest::newRow("a warmer white balance once automatic is off")
        << "logitech-brio" << quint32(V4L2_CID_AUTO_WHITE_BALANCE)
        << quint32(V4L2_CID_WHITE_BALANCE_TEMPERATURE) << true << Figure::Warmth << 15.0;
    QTest::newRow("gamma at its maximum lifts the midtones")
        << "thinkpad-integrated" << 0u << quint32(V4L2_CID_GAMMA) << true << Figure::MeanLuma
        << 10.0;
    QTest::newRow("zoom at its maximum shows less detail")
        << "logitech-brio" << 0u << quint32(V4L2_CID_ZOOM_ABSOLUTE) << true << Figure::Detail
        << -0.4; // the sensor noise, which zoom leaves as it is, keeps most of it
}

// As a real camera, relative to each control's default, within a few frames of the change.
void TestVirtualV4l2Camera::sceneFollowsImageControls()
{
    QFETCH(QString, table);
    QFETCH(quint32, automatic);
    QFETCH(quint32, control);
    QFETCH(bool, toMaximum);
    QFETCH(Figure, figure);
    QFETCH(double, change);
    const Format format {PixelFormat::YUY2, 640, 480, 30, 1};
    const int handle
        = VirtualV4l2::plug(sceneSetupOf("Adjusted Camera", format, table.toStdString()));
    QVERIFY(handle);
    Descriptor video(VirtualV4l2::capturePath(handle));
    Stream stream(video.fd);
    QVERIFY(stream.ready);
    QCOMPARE(stream.start(), 0);
    // Reports failure through its result because QVERIFY returns from the function it stands in
    // without a value, which a lambda returning bool cannot do. The figure is taken before the
    // buffer goes back, since the camera may then overwrite it.
    const auto nextFigure = [&](double *value) {
        v4l2_buffer buffer {};
        if (stream.next(&buffer) != 0)
            return false;
        *value = figureOf(figure, stream.data(buffer), format.width, format.height);
        return call(video.fd, VIDIOC_QBUF, &buffer) == 0;
    };
    double before = 0;
    QVERIFY(nextFigure(&before));

    // While the automatic partner is on, the control it governs is inactive and refuses to be set,
    // so it has to be turned off before the value is written.
    if (automatic) {
        v4l2_control off {automatic, 0};
        QCOMPARE(call(video.fd, VIDIOC_S_CTRL, &off), 0);
    }
    v4l2_queryctrl range {};
    range.id = control;
    // The limits come from the camera, since each replayed table has its own.
    QCOMPARE(call(video.fd, VIDIOC_QUERYCTRL, &range), 0);
    v4l2_control set {control, toMaximum ? range.maximum : range.minimum};
    QCOMPARE(call(video.fd, VIDIOC_S_CTRL, &set), 0);
    // The camera goes on streaming meanwhile; the new frames follow within a second.
    double after = before;
    // Dividing by the signed change makes one test serve both directions: from 120 to 85 with a
    // wanted -30 gives -35 / -30 = 1.17, which passes, while a move the wrong way is negative.
    // Frames made before the change may still be queued, so up to 60 are read, two seconds at 30
    // fps.
    for (int frame = 0; frame < 60 && (after - before) / change < 1; ++frame)
        QVERIFY(nextFigure(&after));
    QVERIFY2((after - before) / change >= 1,
             qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
}

void TestVirtualV4l2Camera::sceneZoomCropsTheMiddle()
{
    using namespace VirtualCamera::detail;
    constexpr int kWidth = 640;
    constexpr int kHeight = 480;
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_YUY2, kWidth, kHeight);
    const YuvEncoding encoding(info);
    const Scene scene(kWidth, kHeight, encoding);
    ImageControls twice;
    twice.zoom = 0.25; // 2x: a fifth of the way from 1x to 5x
    const Scene zoomed(scene, twice, encoding);
    std::vector<unsigned char> whole(std::size_t(kWidth) * kHeight * 2);
    std::vector<unsigned char> middle(whole.size());
    // Both scenes are drawn with the same first argument and the same row length of 1280 bytes, so
    // that the crop is what sets the two pictures apart.
    scene.drawYuy2(0, whole.data(), kWidth * 2);
    zoomed.drawYuy2(0, middle.data(), kWidth * 2);

    // Pixel (x, y) of the zoomed frame is (160 + x/2, 120 + y/2) of the whole one, noise aside.
    const auto luma = [](const std::vector<unsigned char> &frame, int x, int y) {
        return int(frame[(std::size_t(y) * kWidth + x) * 2]);
    };
    double cropped = 0;
    double unmoved = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The zoomed frame covers columns 160 to 479 and rows 120 to 359 of the whole one: its
            // last pixel (639, 479) lies over (479, 359).
            cropped += std::abs(luma(middle, x, y) - luma(whole, 160 + x / 2, 120 + y / 2));
            unmoved += std::abs(luma(middle, x, y) - luma(whole, x, y));
        }
    }
    cropped /= kWidth * kHeight;
    unmoved /= kWidth * kHeight;
    QVERIFY2(cropped < 5, qPrintable(QString::number(cropped)));
    // Guards against a picture so flat that any crop would match. Compared at unmoved positions,
    // the frames must differ over three times as much as at the cropped ones.
    QVERIFY2(unmoved > 3 * cropped, qPrintable(QStringLiteral("%1, %2").arg(unmoved).arg(cropped)));
}

void TestVirtualV4l2Camera::dupSharesTheOpenFile()
{
    const int handle = VirtualV4l2::plug(setupOf("Dup Camera"));
    // Held by pointer so that the first descriptor can be closed in the middle of the test while
    // the copy goes on streaming.
    auto video = std::make_unique<Descriptor>(VirtualV4l2::capturePath(handle));
    const int copy = ::dup(video->fd);
    QVERIFY(copy >= 0);
    Stream stream(copy);
    QVERIFY(stream.ready);
    QCOMPARE(stream.start(), 0);
    video.reset();
    // dup gives a second number for the same open file, so closing the first must neither stop the
    // stream nor free the camera.
    QVERIFY(VirtualV4l2::isOpen(handle));
    v4l2_buffer buffer {};
    QCOMPARE(stream.next(&buffer), 0);
    ::close(copy);
    // The camera is free once the last descriptor is closed, although the stream's mappings still
    // exist here and are undone only at the end of the test.
    QVERIFY(!VirtualV4l2::isOpen(handle));
}

void TestVirtualV4l2Camera::feedsV4l2src_data()
{
    QTest::addColumn<QString>("caps");
    QTest::newRow("YUYV") << "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1";
    // The decoder is part of this string because the text goes between the source and the sink, so
    // the JPEG frames are decoded as well as delivered.
    QTest::newRow("MJPEG at 29.97")
        << "image/jpeg,width=1920,height=1080,framerate=30000/1001 ! jpegdec";
}

void TestVirtualV4l2Camera::feedsV4l2src()
{
    QFETCH(QString, caps);
    const int handle = VirtualV4l2::plug(setupOf("Pipeline Camera", kRates));
    // num-buffers makes v4l2src end the stream after five frames, which produces the EOS waited
    // for below. The caps force negotiation of exactly this format.
    const QString description
        = QStringLiteral("v4l2src device=%1 num-buffers=5 ! %2 ! fakesink")
              .arg(QString::fromStdString(VirtualV4l2::capturePath(handle)), caps);
    GError *error = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    QVERIFY2(pipeline, error ? error->message : "no pipeline");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    // Blocks until the pipeline ends or fails, at most 20 seconds, and returns null on a timeout,
    // which leaves outcome as it was set.
    GstMessage *message = gst_bus_timed_pop_filtered(
        bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    QString outcome = QStringLiteral("timeout");
    if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        outcome = QStringLiteral("eos");
    } else if (message) {
        GError *failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        outcome = QString::fromUtf8(failure->message);
        g_error_free(failure);
    }
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // The outcome is checked only after the pipeline is stopped and released, since a failed check
    // returns at once. Going to NULL also makes v4l2src close the device, as the last check
    // expects.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QCOMPARE(outcome, QStringLiteral("eos"));
    // The source may take more frames from the camera than it passes on, so five is a lower limit.
    // The start count is exact: negotiation must not start and stop the stream on the way.
    QVERIFY(VirtualV4l2::framesDelivered(handle) >= 5);
    QCOMPARE(VirtualV4l2::startCount(handle), 1);
    QVERIFY(!VirtualV4l2::isOpen(handle));
}

void TestVirtualV4l2Camera::unplugFailsThenRemovesNodes()
{
    const int handle = VirtualV4l2::plug(setupOf("Pulled Camera"));
    // Both paths are saved now because they are checked after the camera is gone.
    const std::string capture = VirtualV4l2::capturePath(handle);
    const std::string metadata = VirtualV4l2::metadataPath(handle);
    Descriptor video(capture);
    Stream stream(video.fd);
    QVERIFY(stream.ready);
    QCOMPARE(stream.start(), 0);
    v4l2_buffer buffer {};
    QCOMPARE(stream.next(&buffer), 0);

    QVERIFY(VirtualV4l2::unplug(handle));
    pollfd wait {video.fd, POLLIN, 0};
    QCOMPARE(::poll(&wait, 1, 1000), 1);
    // poll reports these two conditions without being asked, so a program that waits for POLLIN
    // alone still wakes up when the camera disappears.
    QCOMPARE(wait.revents & (POLLERR | POLLHUP), POLLERR | POLLHUP);
    buffer = {};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    QCOMPARE(call(video.fd, VIDIOC_DQBUF, &buffer), ENODEV);
    v4l2_capability caps {};
    QCOMPARE(call(video.fd, VIDIOC_QUERYCAP, &caps), ENODEV);
    QVERIFY(VirtualV4l2::lossNoticed(handle));
    QCOMPARE(VirtualV4l2::errorCount(handle), 1);
    QVERIFY(!exists(capture));
    QVERIFY(!exists(metadata));
    QCOMPARE(::open(capture.c_str(), O_RDWR), -1);
    QCOMPARE(errno, ENOENT);
    // The open descriptor still closes, and frees the camera.
    QVERIFY(VirtualV4l2::isOpen(handle));
    ::close(video.fd);
    // Keeps the destructor of video from closing a number that is no longer its own.
    video.fd = -1;
    QVERIFY(!VirtualV4l2::isOpen(handle));
}

void TestVirtualV4l2Camera::silentCameraNeverBecomesReady()
{
    const int handle = VirtualV4l2::plug(setupOf("Silent Camera", {}, Behaviour::Silent));
    // Non-blocking mode is what makes the DQBUF below return EAGAIN; on a blocking file it would
    // wait for a frame that never comes.
    Descriptor video(VirtualV4l2::capturePath(handle), O_RDWR | O_NONBLOCK);
    Stream stream(video.fd);
    QVERIFY(stream.ready);
    QCOMPARE(stream.start(), 0);
    QCOMPARE(VirtualV4l2::startCount(handle), 1);
    // Well past the start-up and a frame period of a streaming camera.
    v4l2_buffer buffer {};
    QCOMPARE(stream.next(&buffer, 600), ETIMEDOUT);
    // next gave up before it touched the buffer, so the fields that DQBUF needs are set here.
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    QCOMPARE(call(video.fd, VIDIOC_DQBUF, &buffer), EAGAIN);
    QCOMPARE(VirtualV4l2::framesDelivered(handle), quint64(0));
}

void TestVirtualV4l2Camera::failingCameraRefusesToStream()
{
    const int handle = VirtualV4l2::plug(setupOf("Broken Camera"));
    VirtualV4l2::setBehaviour(handle, Behaviour::Failing);
    Descriptor video(VirtualV4l2::capturePath(handle));
    Stream stream(video.fd);
    QVERIFY(stream.ready);
    // A refused start counts as an error and not as a start, which the two counters below keep
    // apart.
    QCOMPARE(stream.start(), EIO);
    QCOMPARE(VirtualV4l2::errorCount(handle), 1);
    QCOMPARE(VirtualV4l2::startCount(handle), 0);
    // The next start after the camera recovers streams.
    VirtualV4l2::setBehaviour(handle, Behaviour::Streaming);
    // The same stream is started again without new buffers, so the refused start has to leave the
    // queued ones in place.
    QCOMPARE(stream.start(), 0);
    v4l2_buffer buffer {};
    QCOMPARE(stream.next(&buffer), 0);
}

void TestVirtualV4l2Camera::firstFrameComesLate()
{
    const int handle = VirtualV4l2::plug(setupOf("Late Camera", {}, Behaviour::Streaming, 500));
    Descriptor video(VirtualV4l2::capturePath(handle));
    Stream stream(video.fd);
    QVERIFY(stream.ready);
    const double started = monotonicNow();
    QCOMPARE(stream.start(), 0);
    // A blocking DQBUF waits for the frame.
    v4l2_buffer buffer {};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    // Calls DQBUF directly, since next would do the waiting in poll and leave the blocking call
    // untested.
    QCOMPARE(call(video.fd, VIDIOC_DQBUF, &buffer), 0);
    // Judged by the frame's own timestamp and only from below, so a late wake-up of this process
    // cannot fail the test.
    QVERIFY(monotonicSeconds(buffer.timestamp) - started >= 0.5);
}

void TestVirtualV4l2Camera::preparedJpegFramesServeTheFirstStart()
{
    // A size no other case streams, so that no earlier start has encoded its frames.
    const Format format {PixelFormat::MJPEG, 352, 288, 30, 1};
    VirtualCamera::prepareFrames(format, VirtualCamera::Picture::Pattern);
    // The counter takes no camera handle and is compared as a total, so encoding done for the
    // stream below would show up as a higher number at the end.
    const std::uint64_t encoded = VirtualV4l2::encodedJpegCycles();
    QVERIFY(encoded > 0);

    VirtualV4l2::CameraSetup setup = setupOf("Prepared Camera", {format});
    setup.sensorStartupMs = 0;
    const int handle = VirtualV4l2::plug(setup);
    QVERIFY(handle);
    Descriptor video(VirtualV4l2::capturePath(handle));
    Stream stream(video.fd);
    QVERIFY(stream.ready);
    QCOMPARE(stream.start(), 0);
    v4l2_buffer buffer {};
    QCOMPARE(stream.next(&buffer), 0);
    QVERIFY(buffer.bytesused > 0);
    QCOMPARE(VirtualV4l2::encodedJpegCycles(), encoded);
}

void TestVirtualV4l2Camera::replaysControlRules()
{
    VirtualV4l2::CameraSetup setup = setupOf("Replay Camera");
    setup.controlTable = "logitech-c270";
    const int handle = VirtualV4l2::plug(setup);
    QVERIFY(handle);
    Descriptor video(VirtualV4l2::capturePath(handle));

    QList<quint32> ids;
    v4l2_queryctrl query {};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (call(video.fd, VIDIOC_QUERYCTRL, &query) == 0) {
        ids << query.id;
        // The camera overwrites id with the control it found, without the flag. Setting the flag
        // again asks for the next higher id; without it the same control would be returned for
        // ever.
        query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    QCOMPARE(ids.size(), 14); // every control of the table
    // The walk depends on ascending ids, because each step asks for the one after the last.
    QVERIFY(std::is_sorted(ids.begin(), ids.end()));

    query = {};
    query.id = V4L2_CID_EXPOSURE_ABSOLUTE;
    QCOMPARE(call(video.fd, VIDIOC_QUERYCTRL, &query), 0);
    QVERIFY(query.flags & V4L2_CTRL_FLAG_INACTIVE);
    v4l2_control exposure {V4L2_CID_EXPOSURE_ABSOLUTE, 300};
    // An inactive control can be described but not set. The same request is repeated below and
    // accepted once exposure is manual.
    QCOMPARE(call(video.fd, VIDIOC_S_CTRL, &exposure), EACCES);

    v4l2_querymenu entry {};
    entry.id = V4L2_CID_EXPOSURE_AUTO;
    entry.index = 1;
    QCOMPARE(call(video.fd, VIDIOC_QUERYMENU, &entry), 0);
    QCOMPARE(reinterpret_cast<const char *>(entry.name), "Manual Mode");
    // Menu indexes may have gaps: entry 1 exists and entry 2 is refused, so a caller has to skip
    // an index that fails rather than stop there.
    entry.index = 2;
    QCOMPARE(call(video.fd, VIDIOC_QUERYMENU, &entry), EINVAL);

    v4l2_control manual {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL};
    QCOMPARE(call(video.fd, VIDIOC_S_CTRL, &manual), 0);
    QCOMPARE(call(video.fd, VIDIOC_S_CTRL, &exposure), 0);
    v4l2_control temperature {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 0};
    QCOMPARE(call(video.fd, VIDIOC_G_CTRL, &temperature), 0);
    QCOMPARE(temperature.value, 1070);

    // The metadata node has no controls, as uvcvideo's.
    Descriptor meta(VirtualV4l2::metadataPath(handle));
    query = {};
    query.id = V4L2_CID_BRIGHTNESS;
    QCOMPARE(call(meta.fd, VIDIOC_QUERYCTRL, &query), ENOTTY);
}

void TestVirtualV4l2Camera::controlsBackendDrivesReplayedTable()
{
    VirtualV4l2::CameraSetup setup = setupOf("Replay Camera");
    setup.controlTable = "logitech-c270";
    const int handle = VirtualV4l2::plug(setup);
    std::unique_ptr<NativeCameraControls> backend = createPlatformCameraControls();
    // The name differs from the card in case, so the backend has to match names without regard to
    // it.
    QVERIFY(backend->open(QStringLiteral("replay camera")));
    QList<int> listed;
    for (const CameraControlInfo &info : backend->controls())
        listed << info.id;
    // These are the application's own control ids. The table holds 14 controls, but the backend
    // lists these eight, in this order.
    QCOMPARE(listed,
             (QList<int> {Brightness, Contrast, Saturation, Sharpness, WhiteBalance,
                          BacklightCompensation, Gain, Exposure}));

    // White balance is automatic: the backend turns that off, then uvcvideo rounds to the step.
    QVERIFY2(backend->setValue(WhiteBalance, 4004), qPrintable(backend->lastError()));
    // The values are read back through a separate open file, so they show the camera's state and
    // not what the backend remembers.
    Descriptor video(VirtualV4l2::capturePath(handle));
    // Starts at -1 so that the 0 expected below can only come from the camera.
    v4l2_control automatic {V4L2_CID_AUTO_WHITE_BALANCE, -1};
    v4l2_control temperature {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 0};
    QCOMPARE(call(video.fd, VIDIOC_G_CTRL, &automatic), 0);
    QCOMPARE(call(video.fd, VIDIOC_G_CTRL, &temperature), 0);
    QCOMPARE(automatic.value, 0);
    QCOMPARE(temperature.value, 4000);
}

void TestVirtualV4l2Camera::leavesOtherProcessesNodesAlone()
{
    // A crashed run's pair (its owner gone) and a live process's pair, both in our range.
    const pid_t dead = fork();
    // _exit leaves the child at once, without running the exit handlers or flushing the output
    // buffers it shares with the test program.
    if (dead == 0)
        _exit(0);
    QVERIFY(dead > 0);
    // Waiting also removes the finished child from the process table. Until then its id would
    // still exist, and the owner would look alive.
    QCOMPARE(waitpid(dead, nullptr, 0), dead);
    // Leaves behind what a running camera would: a record with its owner's process id, and two
    // device nodes with successive numbers for capture and metadata.
    const auto leave = [](int number, pid_t owner) {
        const std::string folder
            = access("/run", W_OK) == 0 ? "/run/lumivia-virtual-v4l2" : "/tmp/lumivia-virtual-v4l2";
        mkdir(folder.c_str(), 0755);
        FILE *record = std::fopen((folder + "/video" + std::to_string(number)).c_str(), "w");
        std::fprintf(record, "%d\n", int(owner));
        std::fclose(record);
        for (int node : {number, number + 1})
            mknod(("/dev/video" + std::to_string(node)).c_str(), S_IFCHR | 0660, makedev(81, node));
        return folder;
    };
    const std::string folder = leave(100, dead);
    leave(102, 1); // init never exits

    const int handle = VirtualV4l2::plug(setupOf("Fresh Camera"));
    QVERIFY(handle);
    // Number 100 is free again because the owner of its record is dead, so the new camera takes
    // over the pair. The pair at 102 has a living owner and stays.
    QCOMPARE(VirtualV4l2::capturePath(handle), std::string("/dev/video100"));
    QVERIFY(exists("/dev/video102"));
    // The live process's node is a real open: there is no such device behind it.
    QCOMPARE(::open("/dev/video102", O_RDWR), -1);
    QCOMPARE(errno, ENXIO);

    VirtualV4l2::unplug(handle);
    QVERIFY(!exists("/dev/video100"));
    // Removed by hand because they belong to no camera of this process, so unplugging does not
    // touch them.
    for (const char *node : {"/dev/video102", "/dev/video103"})
        ::unlink(node);
    ::unlink((folder + "/video102").c_str());
}

// Runs on a QCoreApplication, so no display is needed; the QImage work in the tests does without
// one.
QTEST_GUILESS_MAIN(TestVirtualV4l2Camera)
#include "tst_virtualv4l2camera.moc"
