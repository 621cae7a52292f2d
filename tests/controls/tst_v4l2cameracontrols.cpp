// SPDX-License-Identifier: GPL-3.0-or-later
#include "controlrecords.h"
#include "controls/platformcameracontrols.h"
#include "controls/v4l2cameracontrols.h"
#include "fakev4l2kernel.h"

#include <QTranslator>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>

// Lets QList<FakeV4l2Node> be a data column that QFETCH can read back.
Q_DECLARE_METATYPE(FakeV4l2Node)

namespace {

// Has to equal the card name in the logitech-brio fixture, because the tests open that camera by
// this text.
const QString kBrioCard = QStringLiteral("Logitech BRIO");

// Loads a recorded camera from the data folder. A fixture without controls counts as not loaded
// and aborts the run, since an empty camera would make the tests that expect missing controls pass
// for the wrong reason.
FakeV4l2Camera fixture(const QString &name)
{
    const QString path = QFINDTESTDATA(QStringLiteral("data/") + name + QStringLiteral(".txt"));
    FakeV4l2Camera camera = loadV4l2Fixture(path);
    if (camera.controls.empty())
        qFatal("fixture %s did not load", qPrintable(name));
    return camera;
}

// Leaves the error settings at their defaults. A test that needs a failing node changes them on
// the returned copy.
FakeV4l2Node node(const QString &name, const FakeV4l2Camera &camera)
{
    FakeV4l2Node n;
    n.name = name;
    n.camera = camera;
    return n;
}

// For tests of name matching, where only the card text matters. The controls are those of the
// C270, so open() still finds something to list.
FakeV4l2Camera cameraWithCard(const QByteArray &card)
{
    FakeV4l2Camera camera = fixture(QStringLiteral("logitech-c270"));
    camera.card = card.toStdString();
    return camera;
}

// Builds the text the fake kernel's write log is compared with: eight hex digits for the control,
// then the decimal value. Brightness set to 90 gives "0x00980900=90".
QString write(quint32 control, int value)
{
    return QStringLiteral("0x%1=%2").arg(control, 8, 16, QLatin1Char('0')).arg(value);
}

// One backend on its own fake kernel. The test and the kernel share the state, so a test can alter
// the devices after the backend exists and read the log of calls afterwards.
struct Fixture
{
    // This body runs after the members are set up, so the backend is created while the node list
    // is still empty and meets the nodes no earlier than open().
    explicit Fixture(QList<FakeV4l2Node> nodes = {}) { state->nodes = std::move(nodes); }
    // Must stay declared before backend, whose initializer hands this pointer to the kernel.
    std::shared_ptr<FakeV4l2State> state = std::make_shared<FakeV4l2State>();
    std::unique_ptr<NativeCameraControls> backend
        = createV4l2CameraControls(std::make_unique<FakeV4l2Kernel>(state));

    // Reaches into the live device, so a change here is what the backend reads next. The control
    // must exist on that node, and removing or adding controls can invalidate the reference.
    FakeV4l2Control &control(quint32 id, int node = 0)
    {
        return *state->nodes[node].camera.control(id);
    }
    // The node the last control call went to (the walk over the nodes only asks QUERYCAP).
    QString boundNode() const
    {
        for (auto call = state->calls.crbegin(); call != state->calls.crend(); ++call) {
            if (call->request != VIDIOC_QUERYCAP)
                return call->node;
        }
        // No control call was made, so no node was bound.
        return {};
    }
};

} // namespace

// Covers the name and capability helpers on plain data, then open() and its choice of node, then
// writes. Tests that need a device build their own Fixture, prepare its state, call the backend
// and compare its records with the log of calls. Because the log keeps order, the expected lists
// also fix the sequence in which a mode switch and a value are sent.
class TestV4l2CameraControls : public QObject
{
    Q_OBJECT

private slots:
    void videoNodes_data();
    void videoNodes();
    void captureNodes_data();
    void captureNodes();
    void cardNames_data();
    void cardNames();

    void realCameras_data();
    void realCameras();
    void nodeSelection_data();
    void nodeSelection();
    void openFailures_data();
    void openFailures();
    void openFailuresInEnglish();
    void skipRules_data();
    void skipRules();
    void whiteBalanceNeedsTemperature();
    void exposureMenu_data();
    void exposureMenu();

    void writes_data();
    void writes();
    void refusedWrites_data();
    void refusedWrites();
    void writeWithoutRecordReachesDevice();
    void recordHoldsTheValueTheDeviceReports();
    void noDescriptorStaysOpen();
    void platformFactoryGivesV4l2Backend();
};

void TestV4l2CameraControls::videoNodes_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("nodes");

    // As text "video10" would sort before "video2"; by number it comes last.
    QTest::newRow("node-number order, not text order")
        << QStringList {"video10", "video2", "video0", "video1"}
        << QStringList {"video0", "video1", "video2", "video10"};
    // Only "video" followed by nothing but digits counts. "video" has no number and "video0p" has
    // something after it.
    QTest::newRow("other entries ignored")
        << QStringList {"null", "video", "videodev", "video0p", "vbi0", "v4l-subdev0", "video3"}
        << QStringList {"video3"};
    QTest::newRow("empty folder") << QStringList {} << QStringList {};
}

void TestV4l2CameraControls::videoNodes()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, nodes);
    QCOMPARE(v4l2VideoNodes(entries), nodes);
}

void TestV4l2CameraControls::captureNodes_data()
{
    QTest::addColumn<quint32>("capabilities");
    QTest::addColumn<quint32>("deviceCaps");
    QTest::addColumn<bool>("capture");

    // This row and the next have identical capabilities, so only the device caps can tell them
    // apart: 0x04200001 has the V4L2_CAP_VIDEO_CAPTURE bit, 0x04a00000 does not.
    QTest::newRow("UVC capture node") << 0x84a00001u << 0x04200001u << true;
    QTest::newRow("UVC metadata node, same capabilities") << 0x84a00001u << 0x04a00000u << false;
    QTest::newRow("multi-planar capture")
        << quint32(V4L2_CAP_DEVICE_CAPS) << quint32(V4L2_CAP_VIDEO_CAPTURE_MPLANE) << true;
    // Without V4L2_CAP_DEVICE_CAPS the second field carries no meaning, so its 0 must not rule the
    // node out.
    QTest::newRow("no device caps: capabilities decide")
        << quint32(V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING) << 0u << true;
    QTest::newRow("output-only device") << quint32(V4L2_CAP_VIDEO_OUTPUT) << 0u << false;
}

void TestV4l2CameraControls::captureNodes()
{
    QFETCH(quint32, capabilities);
    QFETCH(quint32, deviceCaps);
    QFETCH(bool, capture);
    QCOMPARE(isV4l2CaptureNode(capabilities, deviceCaps), capture);
}

// The kernel's card field is 32 bytes of UTF-8 that may fill up without a closing zero and may be
// cut inside a character. The rows cover both cases.
void TestV4l2CameraControls::cardNames_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("name");

    // The explicit length, 10 + 1 + 4 = 15, keeps the bytes after the zero. Without it the array
    // would already end at the zero and the row would test nothing.
    QTest::newRow("ends at the first zero") << QByteArray("UVC Camera\0junk", 15) << "UVC Camera";
    QTest::newRow("full 32 bytes without a zero")
        << QByteArray("Integrated Camera: Integrated Ca") << "Integrated Camera: Integrated Ca";
    QTest::newRow("complete multi-byte characters kept")
        << QByteArray("Microsoft\xc2\xae LifeCam HD-3000: Mi") << "Microsoft® LifeCam HD-3000: Mi";
    // 0xC3 opens a two-byte character whose second byte no longer fitted in the field. The lone
    // byte is dropped, leaving 31 characters.
    QTest::newRow("cut after the first of two bytes")
        << QByteArray("Integrated Webcam: Integrated C\xc3") << "Integrated Webcam: Integrated C";
    QTest::newRow("cut after two of three bytes")
        << QByteArray("USB 2.0 Camera: USB Camera (c)\xe2\x84") << "USB 2.0 Camera: USB Camera (c)";
    // The three leftover bytes go, but the space before them stays: the name is not trimmed.
    QTest::newRow("cut after three of four bytes")
        << QByteArray("Webcam 4K: Webcam 4K Pro Cam \xf0\x9f\x93")
        << "Webcam 4K: Webcam 4K Pro Cam ";
    // The same lead bytes as in the row above, now complete, so nothing may be dropped.
    QTest::newRow("ends on a whole four-byte character")
        << QByteArray("Cam \xf0\x9f\x93\xb7") << QStringLiteral("Cam \U0001F4F7");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestV4l2CameraControls::cardNames()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, name);
    QCOMPARE(v4l2CardName(field), name);
}

void TestV4l2CameraControls::realCameras_data()
{
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QStringList>("controls");

    QTest::newRow("Logitech BRIO") << "logitech-brio"
                                   << "Logitech BRIO" << kBrioControls;
    QTest::newRow("Logitech C270") << "logitech-c270"
                                   << "UVC Camera (046d:0825)" << kC270Controls;
    // Asked for in lower case, so this row also needs the name comparison to ignore case.
    QTest::newRow("ThinkPad integrated camera")
        << "thinkpad-integrated"
        << "integrated camera: integrated c" << kThinkPadControls;
}

void TestV4l2CameraControls::realCameras()
{
    QFETCH(QString, fixtureName);
    QFETCH(QString, requested);
    QFETCH(QStringList, controls);

    const FakeV4l2Camera camera = fixture(fixtureName);
    // The metadata node shows the same card as the capture node, so a match by name alone would
    // not be enough to choose between them.
    Fixture f({node("video0", camera), node("video1", metadataNodeOf(camera))});
    QVERIFY2(f.backend->open(requested), qPrintable(f.backend->lastError()));
    QCOMPARE(describe(f.backend->controls()), controls);
    QCOMPARE(f.boundNode(), QStringLiteral("video0"));
    // Opening only reads: it must not change a setting on the camera.
    QVERIFY(f.state->writes().isEmpty());
}

void TestV4l2CameraControls::nodeSelection_data()
{
    QTest::addColumn<QList<FakeV4l2Node>>("nodes");
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QByteArray>("id"); // the multimedia layer's camera id; empty: by name only
    QTest::addColumn<QString>("bound");

    const FakeV4l2Camera brio = fixture(QStringLiteral("logitech-brio"));
    const FakeV4l2Camera c270 = fixture(QStringLiteral("logitech-c270"));

    // The metadata node comes first and has the right card, yet it has no capture capability and
    // must be passed over.
    QTest::newRow("metadata node with the same card skipped")
        << QList<FakeV4l2Node> {node("video0", metadataNodeOf(brio)), node("video1", brio)}
        << kBrioCard << QByteArray() << "video1";
    // The list is given in reverse, and text order would also put video10 first. Only ordering by
    // number leads to video2.
    QTest::newRow("same card twice: lower node number wins")
        << QList<FakeV4l2Node> {node("video10", brio), node("video2", brio)} << kBrioCard
        << QByteArray() << "video2";
    QTest::newRow("second camera found past the first")
        << QList<FakeV4l2Node> {node("video0", brio), node("video1", metadataNodeOf(brio)),
                                node("video2", c270)}
        << "UVC Camera (046d:0825)" << QByteArray() << "video2";
    QTest::newRow("letter case ignored beyond ASCII")
        << QList<FakeV4l2Node> {node("video0",
                                     cameraWithCard("Microsoft\xc2\xae LifeCam HD-3000: Mi"))}
        << QStringLiteral("MICROSOFT® LIFECAM HD-3000: MI") << QByteArray() << "video0";
    QTest::newRow("Cyrillic letter case ignored")
        << QList<FakeV4l2Node> {node(
               "video0", cameraWithCard("\xd0\x9a\xd0\xb0\xd0\xbc\xd0\xb5\xd1\x80\xd0\xb0"))}
        << QStringLiteral("КАМЕРА") << QByteArray() << "video0";
    // The requested name may come from a decoder that turned the cut byte into U+FFFD. The card
    // name has that byte dropped, so the comparison must accept a request with the replacement
    // character at its end.
    QTest::newRow("card cut mid-character, name kept the remnant")
        << QList<FakeV4l2Node> {node("video0",
                                     cameraWithCard("Integrated Webcam: Integrated C\xc3"))}
        << QStringLiteral("Integrated Webcam: Integrated C\uFFFD") << QByteArray() << "video0";
    // The opposite case: the requested name has lost the cut bytes altogether and equals the
    // shortened card.
    QTest::newRow("card cut mid-character, name dropped the remnant")
        << QList<FakeV4l2Node> {node("video0",
                                     cameraWithCard("USB 2.0 Camera: USB Camera (c)\xe2\x84"))}
        << "USB 2.0 Camera: USB Camera (c)" << QByteArray() << "video0";
    // The open fails with EACCES, so its card stays unknown. The search must go on to video1
    // instead of giving up.
    FakeV4l2Node locked = node("video0", brio);
    locked.openError = EACCES;
    QTest::newRow("node that cannot be opened skipped, walk goes on")
        << QList<FakeV4l2Node> {locked, node("video1", brio)} << kBrioCard << QByteArray()
        << "video1";
    // Opens normally but cannot say what it is, so it is treated as no capture node.
    FakeV4l2Node silent = node("video0", brio);
    silent.queryCapError = ENOTTY;
    QTest::newRow("node that answers no QUERYCAP skipped")
        << QList<FakeV4l2Node> {silent, node("video1", brio)} << kBrioCard << QByteArray()
        << "video1";

    // Both capture nodes have the same card, so the name alone leads to video0 and only an id can
    // reach video2.
    const QList<FakeV4l2Node> twins {node("video0", brio), node("video1", metadataNodeOf(brio)),
                                     node("video2", brio), node("video3", metadataNodeOf(brio))};
    QTest::newRow("identical cameras: the node the id names")
        << twins << kBrioCard << QByteArray("/dev/video2") << "video2";
    // /dev/video3 exists and has the right card but cannot capture. The choice falls back to the
    // lowest matching capture node, not to the neighbour of video3.
    QTest::newRow("identical cameras: a metadata node's id falls back to the card")
        << twins << kBrioCard << QByteArray("/dev/video3") << "video0";
    QTest::newRow("id of a node that is gone: the card decides")
        << twins << kBrioCard << QByteArray("/dev/video8") << "video0";
    QTest::newRow("id that is no node path: the card decides")
        << twins << kBrioCard << QByteArray("2") << "video0";
    // Node numbers can be handed to another device, so the id counts only while its node still
    // shows the requested card. Here video2 is a C270, and video0 is taken.
    QTest::newRow("id's node shows another card: the card decides")
        << QList<FakeV4l2Node> {node("video0", brio), node("video2", c270)} << kBrioCard
        << QByteArray("/dev/video2") << "video0";
}

void TestV4l2CameraControls::nodeSelection()
{
    QFETCH(QList<FakeV4l2Node>, nodes);
    QFETCH(QString, requested);
    QFETCH(QByteArray, id);
    QFETCH(QString, bound);

    Fixture f(nodes);
    // An empty id stands for a caller that knows only the name and uses open(); the other rows go
    // through openCamera().
    const bool opened
        = id.isEmpty() ? f.backend->open(requested) : f.backend->openCamera(requested, id);
    QVERIFY2(opened, qPrintable(f.backend->lastError()));
    QCOMPARE(f.boundNode(), bound);
    // Nodes skipped on the way must not leave an error text behind once the camera is open.
    QVERIFY(f.backend->lastError().isEmpty());
}

void TestV4l2CameraControls::openFailures_data()
{
    QTest::addColumn<bool>("folderListable");
    QTest::addColumn<QList<FakeV4l2Node>>("nodes");
    QTest::addColumn<QString>("error");
    // Whether a device stays bound although open() returned false. That happens when the camera
    // was found but offers nothing to list.
    QTest::addColumn<bool>("deviceBound");

    const FakeV4l2Camera brio = fixture(QStringLiteral("logitech-brio"));
    // The texts are the untranslated ones, since no translator is installed in this test.
    const QString text3 = QStringLiteral("未找到与“Logitech BRIO”匹配的 V4L2 设备");

    // A camera is present, but a folder that cannot be read gives its own text rather than a claim
    // that there is no device.
    QTest::newRow("device folder cannot be listed")
        << false << QList<FakeV4l2Node> {node("video0", brio)} << "无法读取 Linux 视频设备列表"
        << false;
    QTest::newRow("no video node")
        << true << QList<FakeV4l2Node> {} << "Linux 没有返回视频输入设备" << false;
    // A node that cannot capture does not count as an input device, so the text is the same as for
    // an empty folder.
    QTest::newRow("only a metadata node")
        << true << QList<FakeV4l2Node> {node("video1", metadataNodeOf(brio))}
        << "Linux 没有返回视频输入设备" << false;
    FakeV4l2Node silent = node("video0", brio);
    silent.queryCapError = ENOTTY;
    QTest::newRow("only a node that answers no QUERYCAP")
        << true << QList<FakeV4l2Node> {silent} << "Linux 没有返回视频输入设备" << false;
    QTest::newRow("no card matches")
        << true << QList<FakeV4l2Node> {node("video0", fixture(QStringLiteral("logitech-c270")))}
        << text3 << false;
    // The whole card must match; a request that is only its beginning is not enough.
    QTest::newRow("a longer card does not match")
        << true << QList<FakeV4l2Node> {node("video0", cameraWithCard("Logitech BRIO 4K"))} << text3
        << false;
    FakeV4l2Node locked = node("video0", brio);
    locked.openError = EACCES;
    // A node that cannot be opened might still be a camera, so the answer is "no match" and not
    // "no input devices".
    QTest::newRow("the only node cannot be opened: it may be the camera")
        << true << QList<FakeV4l2Node> {locked} << text3 << false;
    // One open is allowed, which the search uses to read the card. The second open, to bind the
    // node, fails with ENODEV. The matching video2 is not tried in its place.
    FakeV4l2Node vanishing = node("video0", brio);
    vanishing.opensAllowed = 1;
    vanishing.openError = ENODEV;
    QTest::newRow("matching node cannot be opened again to bind")
        << true << QList<FakeV4l2Node> {vanishing, node("video2", brio)} << text3 << false;
    FakeV4l2Camera bare = brio;
    // Removes the ten controls this camera is otherwise listed with. Pan, tilt and the mode
    // switches remain, and none of those may produce a record by itself.
    for (quint32 id :
         {V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_SATURATION, V4L2_CID_GAIN,
          V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_SHARPNESS, V4L2_CID_BACKLIGHT_COMPENSATION,
          V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_ZOOM_ABSOLUTE})
        bare.remove(id);
    QTest::newRow("only pan, tilt, modes and vendor controls: text 4")
        << true << QList<FakeV4l2Node> {node("video0", bare)} << "摄像头没有公开标准 UVC 控制参数"
        << true;
    // Adds the flag to each control and keeps the flags it already has, so the camera answers
    // normally but has nothing to adjust.
    FakeV4l2Camera lockedDown = brio;
    for (FakeV4l2Control &control : lockedDown.controls)
        control.flags |= V4L2_CTRL_FLAG_READ_ONLY;
    QTest::newRow("every control read-only: text 4")
        << true << QList<FakeV4l2Node> {node("video0", lockedDown)}
        << "摄像头没有公开标准 UVC 控制参数" << true;
}

void TestV4l2CameraControls::openFailures()
{
    QFETCH(bool, folderListable);
    QFETCH(QList<FakeV4l2Node>, nodes);
    QFETCH(QString, error);
    QFETCH(bool, deviceBound);

    Fixture f(nodes);
    // Set after the backend was created, which is early enough because the folder is read in
    // open().
    f.state->folderListable = folderListable;
    QVERIFY(!f.backend->open(kBrioCard));
    QCOMPARE(f.backend->lastError(), error);
    QVERIFY(f.backend->controls().isEmpty());
    // Failed paths must close what they opened, and close it once.
    QVERIFY(f.state->openFds.isEmpty());
    QCOMPARE(f.state->badCloses, 0);

    // With no exposure record there is no automatic mode to switch, whether or not a device is
    // bound.
    QVERIFY(!f.backend->setAutomatic(Exposure, true));
    // The count is one past the last valid control id, so it must be refused rather than used as
    // an index.
    QVERIFY(!f.backend->setValue(kCameraControlCount, 0));
    // After text 4 a value write still reaches the bound device.
    const int callsBefore = f.state->calls.size();
    // The result is ignored on purpose: in the row with the controls removed the device refuses
    // the write. What matters is whether a call went out at all.
    f.backend->setValue(Brightness, 100);
    QCOMPARE(f.state->calls.size() > callsBefore, deviceBound);
}

// The English interface shows the backend's texts in English, the camera's name put in as is.
void TestV4l2CameraControls::openFailuresInEnglish()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/i18n/lumivia_en.qm")));
    QCoreApplication::installTranslator(&translator);

    Fixture empty;
    // The name contains "%2" to show that it is put into the message once and not scanned again
    // for placeholders, as a further arg() call would do.
    QVERIFY(!empty.backend->open(QStringLiteral("Cam %2 X")));
    QCOMPARE(empty.backend->lastError(), QStringLiteral("Linux reported no video input devices."));
    // A different camera is present, so this reaches the text that contains the name.
    Fixture other({node("video0", fixture(QStringLiteral("logitech-c270")))});
    QVERIFY(!other.backend->open(QStringLiteral("Cam %2 X")));
    QCOMPARE(other.backend->lastError(), QStringLiteral("No V4L2 device matches “Cam %2 X”."));

    // Later tests compare the untranslated texts.
    QCoreApplication::removeTranslator(&translator);
}

// Each row reshapes the Brio's sharpness control and says how it should be listed. The listed form
// is name, minimum..maximum/step = value.
void TestV4l2CameraControls::skipRules_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<quint32>("type");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("readError");
    QTest::addColumn<QString>("listed"); // empty: not listed

    const quint32 integer = V4L2_CTRL_TYPE_INTEGER;
    QTest::newRow("as reported") << 0u << integer << 0 << 255 << 1 << 0 << "锐度 0..255/1 = 128";
    QTest::newRow("disabled") << quint32(V4L2_CTRL_FLAG_DISABLED) << integer << 0 << 255 << 1 << 0
                              << "";
    QTest::newRow("read-only") << quint32(V4L2_CTRL_FLAG_READ_ONLY) << integer << 0 << 255 << 1 << 0
                               << "";
    QTest::newRow("write-only") << quint32(V4L2_CTRL_FLAG_WRITE_ONLY) << integer << 0 << 255 << 1
                                << 0 << "";
    QTest::newRow("class entry") << 0u << quint32(V4L2_CTRL_TYPE_CTRL_CLASS) << 0 << 0 << 0 << 0
                                 << "";
    // Inactive means that another setting overrides the control for now, as an automatic mode
    // does. Leaving it out would hide a slider that manual mode needs.
    QTest::newRow("inactive is still listed") << quint32(V4L2_CTRL_FLAG_INACTIVE) << integer << 0
                                              << 255 << 1 << 0 << "锐度 0..255/1 = 128";
    // Without a current value there is nothing to show or to restore, so the control gets no
    // record.
    QTest::newRow("value read fails") << 0u << integer << 0 << 255 << 1 << EIO << "";
    // 10 to 9 is an empty range and is skipped, while the next row's 128 to 128 still holds one
    // value and is listed.
    QTest::newRow("maximum below minimum") << 0u << integer << 10 << 9 << 1 << 0 << "";
    QTest::newRow("maximum equal to minimum")
        << 0u << integer << 128 << 128 << 1 << 0 << "锐度 128..128/1 = 128";
    // A step of 0 or less could not be used to move through the range, so it becomes 1 and the
    // control is kept.
    QTest::newRow("step 0 raised to 1")
        << 0u << integer << 0 << 255 << 0 << 0 << "锐度 0..255/1 = 128";
    QTest::newRow("negative step raised to 1")
        << 0u << integer << 0 << 255 << -8 << 0 << "锐度 0..255/1 = 128";
}

void TestV4l2CameraControls::skipRules()
{
    QFETCH(quint32, flags);
    QFETCH(quint32, type);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, step);
    QFETCH(int, readError);
    QFETCH(QString, listed);

    Fixture f({node("video0", fixture(QStringLiteral("logitech-brio")))});
    // Changed before open(), which reads the ranges and flags into the records.
    FakeV4l2Control &sharpness = f.control(V4L2_CID_SHARPNESS);
    sharpness.flags = flags;
    sharpness.type = type;
    sharpness.minimum = minimum;
    sharpness.maximum = maximum;
    sharpness.step = step;
    if (readError)
        f.state->nodes[0].readErrors.insert(V4L2_CID_SHARPNESS, readError);

    QVERIFY(f.backend->open(kBrioCard));
    const std::optional<CameraControlInfo> info = recordOf(*f.backend, Sharpness);
    QCOMPARE(info ? describe({*info}).constFirst() : QString(), listed);
    // The Brio lists ten controls. Nine must remain when sharpness is skipped, so one bad control
    // does not end the enumeration.
    QCOMPARE(f.backend->controls().size(), listed.isEmpty() ? 9 : 10);
}

void TestV4l2CameraControls::whiteBalanceNeedsTemperature()
{
    FakeV4l2Camera camera = fixture(QStringLiteral("logitech-brio"));
    camera.remove(V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    for (quint32 id : {V4L2_CID_RED_BALANCE, V4L2_CID_BLUE_BALANCE}) {
        FakeV4l2Control balance;
        balance.id = id;
        // Type, range and value make these two look like usable controls, so they are not left out
        // merely for being malformed.
        balance.type = V4L2_CTRL_TYPE_INTEGER;
        balance.maximum = 255;
        balance.value = 128;
        camera.controls.push_back(balance);
    }
    Fixture f({node("video0", camera)});
    QVERIFY(f.backend->open(kBrioCard));
    QVERIFY(!recordOf(*f.backend, WhiteBalance));
    QVERIFY(!f.backend->setAutomatic(WhiteBalance, true));
    QVERIFY(f.state->writes().isEmpty());
}

// The menu numbers are V4L2's exposure modes: 0 automatic, 1 manual, 2 shutter priority, 3
// aperture priority. A mode other than 1 counts as automatic. Switching is offered only when
// manual and an automatic entry both exist, and switching on writes 3 if the menu has it,
// otherwise 0.
void TestV4l2CameraControls::exposureMenu_data()
{
    QTest::addColumn<QList<int>>("entries");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("supportsAuto");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<int>("automaticWrite"); // -1: nothing can be written

    QTest::newRow("manual and aperture priority, automatic now")
        << QList<int> {1, 3} << 3 << true << true << 3;
    QTest::newRow("manual and aperture priority, manual now")
        << QList<int> {1, 3} << 1 << true << false << 3;
    QTest::newRow("no aperture priority: automatic writes 0")
        << QList<int> {0, 1} << 0 << true << true << 0;
    QTest::newRow("all four: aperture priority preferred")
        << QList<int> {0, 1, 2, 3} << 0 << true << true << 3;
    // The camera is already automatic in mode 2, yet asking for automatic still writes the
    // preferred 3.
    QTest::newRow("shutter priority counts as automatic")
        << QList<int> {0, 1, 2, 3} << 2 << true << true << 3;
    QTest::newRow("manual only") << QList<int> {1} << 1 << false << false << -1;
    // Automatic cannot be left, so supportsAuto is false, but a request to turn it on is still
    // carried out with 3.
    QTest::newRow("no manual entry") << QList<int> {0, 3} << 3 << false << true << 3;
    // The mode says automatic, but with no entry to pick the request fails and nothing is sent.
    QTest::newRow("menu without entries") << QList<int> {} << 3 << false << true << -1;
}

void TestV4l2CameraControls::exposureMenu()
{
    QFETCH(QList<int>, entries);
    QFETCH(int, mode);
    QFETCH(bool, supportsAuto);
    QFETCH(bool, automatic);
    QFETCH(int, automaticWrite);

    Fixture f({node("video0", fixture(QStringLiteral("logitech-brio")))});
    FakeV4l2Control &menu = f.control(V4L2_CID_EXPOSURE_AUTO);
    // Replaces the fixture's entries completely. The current mode is set apart from them, so it
    // may be one the menu does not offer.
    menu.menu.clear();
    for (int entry : entries)
        menu.menu[entry] = "mode " + std::to_string(entry);
    menu.value = mode;

    QVERIFY(f.backend->open(kBrioCard));
    const std::optional<CameraControlInfo> info = recordOf(*f.backend, Exposure);
    QVERIFY(info);
    QCOMPARE(info->supportsAuto, supportsAuto);
    QCOMPARE(info->automatic, automatic);
    // The starting state is recorded at open, so here it must equal the current one.
    QCOMPARE(info->initialAutomatic, automatic);

    // The result follows from the menu: false exactly when the row expects no write.
    QCOMPARE(f.backend->setAutomatic(Exposure, true), automaticWrite >= 0);
    QCOMPARE(f.state->writes(),
             automaticWrite >= 0 ? QStringList {write(V4L2_CID_EXPOSURE_AUTO, automaticWrite)}
                                 : QStringList {});
}

// The expected lists hold the full sequence of writes. A control with an automatic partner is
// switched to manual before its value is sent, because a driver may refuse the value while the
// automatic mode is on.
void TestV4l2CameraControls::writes_data()
{
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<QString>("action"); // "value", "auto on", "auto off", "value twice"
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("written");

    QTest::newRow("exposure: partner to manual first, then the value")
        << "logitech-brio"
        << "value" << int(Exposure) << 100
        << QStringList {write(V4L2_CID_EXPOSURE_AUTO, 1), write(V4L2_CID_EXPOSURE_ABSOLUTE, 100)};
    // The first call leaves the record in manual mode, so the second one sends just the value:
    // three writes for two calls, not four.
    QTest::newRow("exposure already manual: value only")
        << "logitech-brio"
        << "value twice" << int(Exposure) << 100
        << QStringList {write(V4L2_CID_EXPOSURE_AUTO, 1), write(V4L2_CID_EXPOSURE_ABSOLUTE, 100),
                        write(V4L2_CID_EXPOSURE_ABSOLUTE, 100)};
    QTest::newRow("white balance: automatic off first")
        << "logitech-c270"
        << "value" << int(WhiteBalance) << 5000
        << QStringList {write(V4L2_CID_AUTO_WHITE_BALANCE, 0),
                        write(V4L2_CID_WHITE_BALANCE_TEMPERATURE, 5000)};
    QTest::newRow("focus: automatic off first")
        << "logitech-brio"
        << "value" << int(Focus) << 120
        << QStringList {write(V4L2_CID_FOCUS_AUTO, 0), write(V4L2_CID_FOCUS_ABSOLUTE, 120)};
    QTest::newRow("control without a partner: one write")
        << "logitech-brio"
        << "value" << int(Brightness) << 90 << QStringList {write(V4L2_CID_BRIGHTNESS, 90)};
    // This camera has no automatic hue switch, so none may be written. The negative value also
    // checks that the sign survives.
    QTest::newRow("hue without HUE_AUTO: one write")
        << "thinkpad-integrated"
        << "value" << int(Hue) << -30 << QStringList {write(V4L2_CID_HUE, -30)};
    QTest::newRow("gain without AUTOGAIN: one write")
        << "logitech-c270"
        << "value" << int(Gain) << 10 << QStringList {write(V4L2_CID_GAIN, 10)};
    // The camera now chooses the value itself, so none is sent and the 0 in this row is unused.
    QTest::newRow("focus automatic on: the partner only")
        << "logitech-brio"
        << "auto on" << int(Focus) << 0 << QStringList {write(V4L2_CID_FOCUS_AUTO, 1)};
    QTest::newRow("exposure automatic on: aperture priority")
        << "logitech-brio"
        << "auto on" << int(Exposure) << 0 << QStringList {write(V4L2_CID_EXPOSURE_AUTO, 3)};
    // The test moves the device's value up by 20 after opening, to 4470. The write must still
    // carry 4450 from the record, so the picture returns to the last known setting.
    QTest::newRow("automatic off: manual, then the value read at open")
        << "logitech-brio"
        << "auto off" << int(WhiteBalance) << 0
        << QStringList {write(V4L2_CID_AUTO_WHITE_BALANCE, 0),
                        write(V4L2_CID_WHITE_BALANCE_TEMPERATURE, 4450)};
    // Here the camera drifts from 5 to 25 and 5 is written back. Manual exposure is menu entry 1,
    // whereas the white balance switch uses 0.
    QTest::newRow("exposure automatic off: manual, then the value read at open")
        << "logitech-c270"
        << "auto off" << int(Exposure) << 0
        << QStringList {write(V4L2_CID_EXPOSURE_AUTO, 1), write(V4L2_CID_EXPOSURE_ABSOLUTE, 5)};
}

void TestV4l2CameraControls::writes()
{
    QFETCH(QString, fixtureName);
    QFETCH(QString, action);
    QFETCH(int, id);
    QFETCH(int, value);
    QFETCH(QStringList, written);

    const FakeV4l2Camera camera = fixture(fixtureName);
    Fixture f({node("video0", camera)});
    QVERIFY(f.backend->open(QString::fromStdString(camera.card)));
    // Taken before the action, to tell afterwards which fields a write may change and which it may
    // not.
    const std::optional<CameraControlInfo> before = recordOf(*f.backend, id);
    // While automatic the camera moves on; a manual switch must not pick that up.
    const auto definitionOf = [&](int control) -> FakeV4l2Control * {
        // Knows only the two controls used by the "auto off" rows; an id other than WhiteBalance
        // is taken as exposure. A new row for another control needs its own entry here.
        const quint32 ids[] = {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_EXPOSURE_ABSOLUTE};
        return f.state->nodes[0].camera.control(control == WhiteBalance ? ids[0] : ids[1]);
    };
    if (action == QLatin1String("auto off"))
        definitionOf(id)->value += 20;

    bool accepted = false;
    if (action == QLatin1String("value"))
        accepted = f.backend->setValue(id, value);
    else if (action == QLatin1String("value twice"))
        accepted = f.backend->setValue(id, value) && f.backend->setValue(id, value);
    else
        accepted = f.backend->setAutomatic(id, action == QLatin1String("auto on"));
    QVERIFY(accepted);
    QCOMPARE(f.state->writes(), written);
    // Writes must go through the plain single-control call.
    QVERIFY(!f.state->usedExtendedControls());

    const std::optional<CameraControlInfo> after = recordOf(*f.backend, id);
    // A write neither creates nor removes a record. When there was none, the fields below have
    // nothing to be compared with.
    QCOMPARE(after.has_value(), before.has_value());
    if (!after)
        return;
    if (action.startsWith(QLatin1String("value"))) {
        QCOMPARE(after->value, value);
        // Setting a value by hand leaves automatic mode, even where the control has no such mode.
        QCOMPARE(after->automatic, false);
    } else {
        // Switching the mode keeps the recorded value in both directions.
        QCOMPARE(after->value, before->value);
        QCOMPARE(after->automatic, action == QLatin1String("auto on"));
    }
    // The initial fields hold the state found at open. Writes must leave them alone, or that state
    // could no longer be restored.
    QCOMPARE(after->initialValue, before->initialValue);
    QCOMPARE(after->initialAutomatic, before->initialAutomatic);
}

// Refused writes still appear in the log, so each list shows how far the sequence got before it
// stopped.
void TestV4l2CameraControls::refusedWrites_data()
{
    QTest::addColumn<quint32>("failingControl");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("partnerReadOnly");
    QTest::addColumn<QStringList>("written");

    const QString manual = write(V4L2_CID_EXPOSURE_AUTO, 1);
    const QString value = write(V4L2_CID_EXPOSURE_ABSOLUTE, 100);
    QTest::newRow("value refused with EACCES")
        << quint32(V4L2_CID_EXPOSURE_ABSOLUTE) << EACCES << false << QStringList {manual, value};
    QTest::newRow("camera busy") << quint32(V4L2_CID_EXPOSURE_ABSOLUTE) << EBUSY << false
                                 << QStringList {manual, value};
    QTest::newRow("camera stalled: EPIPE")
        << quint32(V4L2_CID_EXPOSURE_ABSOLUTE) << EPIPE << false << QStringList {manual, value};
    QTest::newRow("camera stalled: EILSEQ")
        << quint32(V4L2_CID_EXPOSURE_ABSOLUTE) << EILSEQ << false << QStringList {manual, value};
    QTest::newRow("camera timed out")
        << quint32(V4L2_CID_EXPOSURE_ABSOLUTE) << ETIMEDOUT << false << QStringList {manual, value};
    // If the camera cannot be made manual, sending the value would be pointless, so the sequence
    // ends after the first write.
    QTest::newRow("manual switch refused: value never sent")
        << quint32(V4L2_CID_EXPOSURE_AUTO) << EIO << false << QStringList {manual};
    // A read-only switch is not written at all. The value goes out alone, and the fake device
    // refuses it because exposure is still automatic; the 0 columns mean that no error is planted.
    QTest::newRow("read-only partner left automatic: driver refuses with EACCES")
        << 0u << 0 << true << QStringList {value};
}

void TestV4l2CameraControls::refusedWrites()
{
    QFETCH(quint32, failingControl);
    QFETCH(int, error);
    QFETCH(bool, partnerReadOnly);
    QFETCH(QStringList, written);

    Fixture f({node("video0", fixture(QStringLiteral("logitech-brio")))});
    if (failingControl)
        f.state->nodes[0].writeErrors.insert(failingControl, error);
    // Set before open(), so the backend can see from the start that the switch is read-only.
    if (partnerReadOnly)
        f.control(V4L2_CID_EXPOSURE_AUTO).flags |= V4L2_CTRL_FLAG_READ_ONLY;
    QVERIFY(f.backend->open(kBrioCard));
    const QStringList before = describe(f.backend->controls());

    QVERIFY(!f.backend->setValue(Exposure, 100));
    QCOMPARE(f.state->writes(), written);
    // The records stay as they were even in the rows where the manual switch went through before
    // the value failed. They change only after the whole sequence succeeds.
    QCOMPARE(describe(f.backend->controls()), before);
    // The device still has the exposure from the fixture, so the refused 100 had no effect.
    QCOMPARE(f.control(V4L2_CID_EXPOSURE_ABSOLUTE).value, 312);

    f.state->calls.clear();
    // Turning automatic off also has to send the stored value, so it meets the same refusal and
    // must report it without touching the records.
    QCOMPARE(f.backend->setAutomatic(Exposure, false), false);
    QCOMPARE(describe(f.backend->controls()), before);
}

void TestV4l2CameraControls::writeWithoutRecordReachesDevice()
{
    Fixture f({node("video0", fixture(QStringLiteral("logitech-brio")))});
    // The zoom value cannot be read at open, so the control exists on the device but gets no
    // record.
    f.state->nodes[0].readErrors.insert(V4L2_CID_ZOOM_ABSOLUTE, EIO);
    QVERIFY(f.backend->open(kBrioCard));
    QVERIFY(!recordOf(*f.backend, Zoom));
    const QStringList before = describe(f.backend->controls());

    QVERIFY(f.backend->setValue(Zoom, 200));
    QCOMPARE(f.state->writes(), QStringList {write(V4L2_CID_ZOOM_ABSOLUTE, 200)});
    // A successful write does not add the missing record.
    QCOMPARE(describe(f.backend->controls()), before);

    // A control the camera lacks: the driver's refusal is the answer.
    f.state->calls.clear();
    // Taken away after open(). The backend holds no list that would stop the call, so the attempt
    // is logged and the device's refusal becomes the result.
    f.state->nodes[0].camera.remove(V4L2_CID_ZOOM_ABSOLUTE);
    QVERIFY(!f.backend->setValue(Zoom, 200));
    QCOMPARE(f.state->writes(), QStringList {write(V4L2_CID_ZOOM_ABSOLUTE, 200)});
}

// uvcvideo rounds to the step; the record, and so the panel, shows what the camera took.
void TestV4l2CameraControls::recordHoldsTheValueTheDeviceReports()
{
    Fixture f({node("video0", fixture(QStringLiteral("logitech-brio")))});
    QVERIFY(f.backend->open(kBrioCard));

    // The device rounds 4456 to 4460. The backend therefore has to read the value back after
    // writing instead of storing what was asked for.
    QVERIFY(f.backend->setValue(WhiteBalance, 4456));
    QCOMPARE(f.control(V4L2_CID_WHITE_BALANCE_TEMPERATURE).value, 4460);
    QCOMPARE(recordOf(*f.backend, WhiteBalance)->value, 4460);

    QVERIFY(f.backend->setAutomatic(WhiteBalance, true));
    // Drops the earlier writes from the log, so the list below covers only the switch back to
    // manual.
    f.state->calls.clear();
    QVERIFY(f.backend->setAutomatic(WhiteBalance, false));
    // The value sent is 4460, the one the device took last, neither the requested 4456 nor the
    // 4450 read at open.
    QCOMPARE(f.state->writes(),
             (QStringList {write(V4L2_CID_AUTO_WHITE_BALANCE, 0),
                           write(V4L2_CID_WHITE_BALANCE_TEMPERATURE, 4460)}));
}

// Nothing stays open between calls, or a UVC camera would stay powered while the preview is
// stopped; a node whose name another camera has taken since gets no write.
void TestV4l2CameraControls::noDescriptorStaysOpen()
{
    const FakeV4l2Camera brio = fixture(QStringLiteral("logitech-brio"));
    // Held by pointer so that the backend can be destroyed in the middle of the test.
    auto f = std::make_unique<Fixture>(
        QList<FakeV4l2Node> {node("video0", brio), node("video1", metadataNodeOf(brio))});
    // A share of its own, so the log outlives the fixture and can still be checked after the
    // reset.
    const std::shared_ptr<FakeV4l2State> state = f->state;

    QVERIFY(f->backend->open(kBrioCard));
    QVERIFY(state->openFds.isEmpty());
    // Without this check the loop below would pass on an empty list.
    QVERIFY(!state->openFlags.isEmpty());
    // The mask compares just these bits, so further flags are allowed. Control writes need read
    // and write access, non-blocking keeps the open from waiting, and close-on-exec keeps the
    // descriptor out of child processes.
    for (int flags : std::as_const(state->openFlags))
        QCOMPARE(flags & (O_ACCMODE | O_NONBLOCK | O_CLOEXEC), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(f->backend->setValue(Brightness, 100));
    QVERIFY(f->backend->setAutomatic(Exposure, true));
    QCOMPARE(state->writes().first(), write(V4L2_CID_BRIGHTNESS, 100));
    QVERIFY(state->openFds.isEmpty());

    // Unplugged, and another camera of the same model plugged in as video0.
    state->calls.clear();
    // Name and card are unchanged and only the bus position differs. The backend must compare that
    // too when it reopens the node for a write.
    state->nodes[0].busInfo = "usb-0000:00:14.0-2";
    QVERIFY(!f->backend->setValue(Brightness, 120));
    QVERIFY(!f->backend->setAutomatic(Exposure, false));
    QVERIFY(state->writes().isEmpty());
    // A new open() accepts the camera at its new position, and writes reach it again.
    QVERIFY(f->backend->open(kBrioCard));
    QVERIFY(f->backend->setValue(Brightness, 120));
    QCOMPARE(state->writes(), QStringList {write(V4L2_CID_BRIGHTNESS, 120)});

    // A failed open() also gives up the earlier binding, so the next write must not reach the
    // previous camera.
    QVERIFY(!f->backend->open(QStringLiteral("Other")));
    QVERIFY(!f->backend->setValue(Brightness, 1));
    f.reset();
    QVERIFY(state->openFds.isEmpty());
    // Checked at the very end, so it covers the failed calls and the destructor as well.
    QCOMPARE(state->badCloses, 0);
}

// Checks only that both factories return a backend. Nothing is opened, so no camera is needed on
// the machine that runs the test.
void TestV4l2CameraControls::platformFactoryGivesV4l2Backend()
{
    QVERIFY(createPlatformCameraControls());
    QVERIFY(createNativeCameraControls());
}

// No window system is needed, but the application object is: installing the translator depends on
// it.
QTEST_GUILESS_MAIN(TestV4l2CameraControls)
#include "tst_v4l2cameracontrols.moc"
