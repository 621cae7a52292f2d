// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/cameramicrophone.h"
#include "capture/microphonelevel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

namespace {

// A sysfs of two USB cameras on one hub, as Linux lays it out: a C920 with its sound card
// (interface 2) and a serial, and a camera without sound; the class folders link to the devices.
class FakeSysfs
{
public:
    FakeSysfs()
    {
        // The paths are relative to the temporary root, so the same layout can be built anywhere
        // on the disk.
        const QString hub = "devices/pci0000:00/0000:00:14.0/usb1";
        addUsbDevice(hub + "/1-2", "HD Pro Webcam C920", "8A3F2E4F");
        link("class/video4linux/video0", hub + "/1-2/1-2:1.0/video4linux/video0");
        link("class/video4linux/video1", hub + "/1-2/1-2:1.0/video4linux/video1");
        // The sound card hangs on interface 1.2 and the video nodes on 1.0. They meet only at the
        // USB device 1-2, so a lookup has to climb from the node's interface to the device and
        // search below it.
        link("class/sound/card1", hub + "/1-2/1-2:1.2/sound/card1");
        addUsbDevice(hub + "/1-3", "USB Camera", "");
        link("class/video4linux/video2", hub + "/1-3/1-3:1.0/video4linux/video2");
        // A sound card of the machine, not of a camera.
        link("class/sound/card0", "devices/pci0000:00/0000:00:1f.3/sound/card0");
        link("class/sound/controlC0", "devices/pci0000:00/0000:00:1f.3/sound/card0/controlC0");
    }

    // The folder lasts as long as this object, so the path must not be used after it.
    QString root() const { return m_dir.path(); }

private:
    // A failing QVERIFY leaves just this helper: the test is marked as failed, but the constructor
    // goes on. The line feed mirrors sysfs, whose text attributes end with one; the expected
    // products have none, so a reader must strip it.
    void write(const QString &path, const QString &text)
    {
        QFile file(QDir(root()).filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8() + '\n');
    }

    // Both cameras get the same vendor and product ids, so these cannot tell them apart; the path
    // and the product text do. An empty serial writes no file at all, as for a device that reports
    // none.
    void addUsbDevice(const QString &path, const QString &product, const QString &serial)
    {
        QVERIFY(QDir(root()).mkpath(path));
        write(path + "/idVendor", "046d");
        write(path + "/idProduct", "082d");
        write(path + "/product", product);
        if (!serial.isEmpty())
            write(path + "/serial", serial);
    }

    // Here "from" is the link to create and "to" the folder it leads to, both below the root. The
    // target folder and the link's parent are made first, since a link cannot be created in a
    // missing folder; mkpath accepts folders that already exist.
    void link(const QString &from, const QString &to)
    {
        const QDir dir(root());
        QVERIFY(dir.mkpath(to));
        QVERIFY(dir.mkpath(QFileInfo(from).path()));
        // The target is written relative to the link's own folder, as in sysfs: from
        // class/video4linux it begins with "../../devices". Relative to the root it would lead
        // nowhere.
        const QString target
            = QDir(dir.filePath(QFileInfo(from).path())).relativeFilePath(dir.filePath(to));
        QVERIFY(QFile::link(target, dir.filePath(from)));
    }

    // Removes the whole tree when the object is destroyed.
    QTemporaryDir m_dir;
};

// The tests expect positions in this list, so a new entry belongs at the end: 0 is a monitor, 1
// the built-in input, 2 the C920 and 3 the capture camera.
const QList<AudioInput> kInputs {
    {"alsa_output.pci-0000_00_1f.3.analog-stereo.monitor", "Monitor of Built-in Audio"},
    {"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo"},
    {"alsa_input.usb-046d_HD_Pro_Webcam_C920_8A3F2E4F-02.analog-stereo",
     "HD Pro Webcam C920 Analog Stereo"},
    {"lumivia_mic_0", "Capture Camera Analog Mono"},
};

// Packs the values as 16-bit little-endian samples whatever the machine's own byte order: 1000
// becomes the bytes E8 03.
QByteArray samples(std::initializer_list<qint16> values)
{
    QByteArray bytes(qsizetype(values.size()) * 2, '\0');
    qsizetype i = 0;
    for (const qint16 value : values)
        qToLittleEndian(value, bytes.data() + 2 * i++);
    return bytes;
}

} // namespace

// Covers the way from a video node to its USB device, from there to an input in kInputs, the
// user's choice over that match, and the level of the samples. The fake sysfs stands in for /sys,
// so no camera has to be plugged in.
class TestCameraMicrophone : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test. The tests share the tree and only read it, so their order
    // does not matter.
    void initTestCase() { m_sysfs = std::make_unique<FakeSysfs>(); }
    void usbCamera_data();
    void usbCamera();
    void cameraMicrophone_data();
    void cameraMicrophone();
    void choice_data();
    void choice();
    void peak_data();
    void peak();

private:
    std::unique_ptr<FakeSysfs> m_sysfs;
};

void TestCameraMicrophone::usbCamera_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("device"); // under the fake root; empty for none
    QTest::addColumn<QString>("product");
    QTest::addColumn<bool>("hasSoundCard");
    QTest::newRow("camera with a microphone") << "/dev/video0"
                                              << "devices/pci0000:00/0000:00:14.0/usb1/1-2"
                                              << "HD Pro Webcam C920" << true;
    // UVC cameras have a second node for metadata.
    QTest::newRow("its second node") << "/dev/video1"
                                     << "devices/pci0000:00/0000:00:14.0/usb1/1-2"
                                     << "HD Pro Webcam C920" << true;
    QTest::newRow("camera without one") << "/dev/video2"
                                        << "devices/pci0000:00/0000:00:14.0/usb1/1-3"
                                        << "USB Camera" << false;
    // No link exists for this node, so the result is an empty camera, not an error.
    QTest::newRow("node sysfs does not know") << "/dev/video100"
                                              << ""
                                              << "" << false;
    QTest::newRow("not a node") << ""
                                << ""
                                << "" << false;
}

void TestCameraMicrophone::usbCamera()
{
#ifndef Q_OS_LINUX
    QSKIP("sysfs is Linux's: elsewhere the camera's microphone is found by its name alone");
#endif
    QFETCH(QString, node);
    QFETCH(QString, device);
    QFETCH(QString, product);
    QFETCH(bool, hasSoundCard);
    const UsbCamera camera = usbCameraOfVideoNode(m_sysfs->root(), node);
    // The temporary folder may itself be reached through a symbolic link. The device path is
    // expected with links resolved, so the root has to be resolved too before the two are
    // compared.
    const QString root = QFileInfo(m_sysfs->root()).canonicalFilePath();
    QCOMPARE(camera.devicePath, device.isEmpty() ? QString() : root + '/' + device);
    QCOMPARE(camera.product, product);
    QCOMPARE(camera.hasSoundCard, hasSoundCard);
}

void TestCameraMicrophone::cameraMicrophone_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("expected");
    // With a USB device found, its sound card decides. The input at 2 carries the product and
    // serial of device 1-2 in its id.
    QTest::newRow("same USB device") << "/dev/video0"
                                     << "HD Pro Webcam C920" << 2;
    // The V4L2 name says nothing here; the USB device ties them.
    QTest::newRow("same USB device, other name") << "/dev/video0"
                                                 << "UVC Camera (046d:082d)" << 2;
    // The description would match the built-in audio's, but the device has no sound card.
    QTest::newRow("USB device without sound") << "/dev/video2"
                                              << "Built-in" << -1;
    // An unknown node yields no USB device, so the description decides: "Capture Camera" is found
    // in "Capture Camera Analog Mono", at 3.
    QTest::newRow("no USB device: by name") << "/dev/video100"
                                            << "Capture Camera" << 3;
    QTest::newRow("no USB device, no name") << "/dev/video100"
                                            << "Other Camera" << -1;
    // A monitor of an output is no microphone, whatever it is called.
    QTest::newRow("monitor left out") << ""
                                      << "Built-in Audio" << 1;
    // A blank description must match nothing; compared as plain text it could be found in every
    // input's name.
    QTest::newRow("empty name") << ""
                                << " " << -1;
}

void TestCameraMicrophone::cameraMicrophone()
{
#ifndef Q_OS_LINUX
    QSKIP("sysfs is Linux's: elsewhere the camera's microphone is found by its name alone");
#endif
    QFETCH(QString, node);
    QFETCH(QString, description);
    QFETCH(int, expected);
    // Chains both lookups, so a wrong device from the first also shows up here as a wrong index.
    QCOMPARE(
        cameraMicrophoneIndex(kInputs, description, usbCameraOfVideoNode(m_sysfs->root(), node)),
        expected);
}

void TestCameraMicrophone::choice_data()
{
    QTest::addColumn<QByteArray>("choice");
    QTest::addColumn<int>("expected");
    // The test passes an empty UsbCamera and the description "Capture Camera", so following the
    // camera means the match by name, at 3.
    QTest::newRow("follow the camera") << kFollowCameraMicrophone << 3;
    // An empty choice acts like following the camera, not like choosing no sound.
    QTest::newRow("nothing chosen yet") << QByteArray() << 3;
    QTest::newRow("no sound") << kNoMicrophone << -1;
    QTest::newRow("an input") << QByteArray("alsa_input.pci-0000_00_1f.3.analog-stereo") << 1;
    // A chosen input that is not listed gives -1. It does not fall back to the camera's
    // microphone, so another input is never recorded unasked.
    QTest::newRow("an input unplugged") << QByteArray("alsa_input.usb-gone") << -1;
}

void TestCameraMicrophone::choice()
{
    QFETCH(QByteArray, choice);
    QFETCH(int, expected);
    QCOMPARE(chosenMicrophoneIndex(choice, kInputs, "Capture Camera", UsbCamera()), expected);
}

void TestCameraMicrophone::peak_data()
{
    QTest::addColumn<QByteArray>("samples");
    QTest::addColumn<qreal>("level");
    QTest::newRow("silence") << samples({0, 0, 0}) << 0.0;
    QTest::newRow("full scale") << samples({0, 32767, 0}) << 1.0;
    // The negative range reaches one step further: 32768 / 32767 is just above 1, so the level has
    // to be capped.
    QTest::newRow("negative full scale") << samples({-32768, 0}) << 1.0;
    // The size counts, not the sign: -16384 outweighs 200. The level is measured against 32767,
    // which makes it slightly more than 0.5.
    QTest::newRow("half") << samples({100, -16384, 200}) << 16384 / 32767.0;
    // Three bytes hold one whole sample and half of another. The half is ignored, so the level
    // stays that of 1000.
    QTest::newRow("odd byte left out") << samples({1000}) + QByteArray(1, '\x7f') << 1000 / 32767.0;
    // No samples read as silence, so an empty buffer needs no check by the caller.
    QTest::newRow("nothing") << QByteArray() << 0.0;
}

void TestCameraMicrophone::peak()
{
    QFETCH(QByteArray, samples);
    QFETCH(qreal, level);
    QCOMPARE(peakLevel(samples), level);
}

QTEST_GUILESS_MAIN(TestCameraMicrophone)
#include "tst_cameramicrophone.moc"
