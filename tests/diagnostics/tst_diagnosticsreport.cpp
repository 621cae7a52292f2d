// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/diagnosticsreport.h"

#include <QBuffer>
#include <QtTest>

// Checks that a filled DiagnosticsState turns into the right report text, file name and bytes,
// with no window, camera or disk involved. baseState() gives fixed values and kHeaderLines the
// lines they print as, so a row in lines_data() spells out just what follows the header. The data
// slots put states and expected lines into columns, and the slot of the same name without _data
// runs once per row and compares. The metatype declarations let the report structs travel through
// those columns. The two halves depend on each other: a value changed in baseState() needs the
// same change in kHeaderLines.
Q_DECLARE_METATYPE(DiagnosticsState)
Q_DECLARE_METATYPE(DiagnosticsDevice)
Q_DECLARE_METATYPE(DiagnosticsFormat)
Q_DECLARE_METATYPE(DiagnosticsControl)

namespace {

// Accepts at most `capacity` bytes per write, or fails every write when capacity is negative.
class FailDevice : public QIODevice
{
public:
    explicit FailDevice(qint64 capacity)
        : m_capacity(capacity)
    {
        // write() on a closed QIODevice returns -1 without reaching writeData(), so the device has
        // to open itself here or the full and short write rows would look like failed ones.
        open(QIODevice::WriteOnly);
    }

protected:
    // Pure virtual in QIODevice, so it must exist for the class to be instantiated; the device is
    // opened for writing only and has nothing to read.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 length) override
    {
        // The limit holds per call and is not used up: with capacity 10, a write of 100 bytes
        // reports 10, and so would the next one. The bytes themselves are dropped, as the test
        // looks only at the result.
        return m_capacity < 0 ? -1 : qMin(length, m_capacity);
    }

private:
    qint64 m_capacity;
};

// Sets just what the header needs, plus a format label and the preview request. Everything else
// keeps the struct's defaults, and the "no camera" row relies on them: no devices, no messages,
// false flags, zero codes.
DiagnosticsState baseState()
{
    DiagnosticsState state;
    // The last argument is milliseconds, so 45 has to print as .045 and not .45.
    state.generatedAt = QDateTime(QDate(2025, 1, 31), QTime(14, 25, 30, 45));
    state.appVersion = "0.9.4";
    state.buildId = "0123456789abcdef0123456789abcdef01234567";
    state.qtVersion = "6.4.2";
    state.operatingSystem = "Debian GNU/Linux 12 (bookworm)";
    state.kernel = "linux 6.1.0";
    state.cpuArchitecture = "x86_64";
    state.systemLocale = "zh_CN";
    state.languageSetting = "system";
    // This is the label shown to the user, printed as SelectedFormat. It is separate from
    // state.format, which stays at its default here and prints as "Format: automatic" in the last
    // section.
    state.selectedFormat = "自动（推荐）";
    state.previewRequested = true;
    return state;
}

// Nine lines, in report order. lines() counts on that number when it checks where the first blank
// line falls.
const QStringList kHeaderLines {
    "GeneratedAt: 2025-01-31T14:25:30.045",
    "AppVersion: 0.9.4",
    "BuildId: 0123456789abcdef0123456789abcdef01234567",
    "QtVersion: 6.4.2",
    "OperatingSystem: Debian GNU/Linux 12 (bookworm)",
    "Kernel: linux 6.1.0",
    "CpuArchitecture: x86_64",
    "SystemLocale: zh_CN",
    "LanguageSetting: system",
};

} // namespace

class TestDiagnosticsReport : public QObject
{
    Q_OBJECT

private slots:
    void lines_data();
    void lines();
    void cameraSettings_data();
    void cameraSettings();
    void listedDevices_data();
    void listedDevices();
    void bytes();
    void fileName();
    void writeCompletely_data();
    void writeCompletely();
};

void TestDiagnosticsReport::lines_data()
{
    QTest::addColumn<DiagnosticsState>("state");
    QTest::addColumn<QStringList>("expected");

    // With cameraCreated false the two lines CameraErrorCode and CameraErrorText are left out
    // altogether, while the recorder's lines are printed even when it has done nothing. A frame
    // size that was not set prints as "none".
    QTest::newRow("no camera") << baseState()
                               << kHeaderLines
            + QStringList {"SelectedDevice: ",
                           "SelectedFormat: 自动（推荐）",
                           "PreviewRequested: true",
                           "CameraCreated: false",
                           "CameraActive: false",
                           "FrameReceived: false",
                           "LastFrameSize: none",
                           "RecorderState: 0",
                           "RecorderErrorCode: 0",
                           "RecorderErrorText: ",
                           "RecorderOutput: ",
                           "MirrorHorizontal: false",
                           "FlipVertical: false",
                           "Rotation: 0",
                           "",
                           "[VideoDevices]",
                           "Count: 0",
                           "",
                           "[Messages]",
                           "Count: 0",
                           "",
                           "[CameraSettings]",
                           "Format: automatic",
                           "ControlCount: 0"};

    DiagnosticsState running = baseState();
    running.selectedDevice = "USB Camera";
    running.selectedFormat = "1920 × 1080 · 30 fps · YUYV";
    running.cameraCreated = true;
    running.cameraActive = true;
    running.frameReceived = true;
    // Already swapped for the rotation of 90: the report prints the size as given, 1080x1920, and
    // does not turn it again.
    running.lastFrameSize = QSize(1080, 1920);
    running.recorderState = 1;
    running.recorderOutput = "/home/user/Videos/Lumivia/录像_20250131_142530.mp4";
    running.mirrorHorizontal = true;
    running.rotation = 90;
    // The id starts with two bytes that are not printable text, followed by the 11 characters of
    // /dev/video0, hence the length 13. Printing it as hex, 01ab2f64..., keeps such bytes readable
    // and on one line.
    running.devices = {{"USB Camera", QByteArray("\x01\xab/dev/video0", 13), true, 14}};
    QTest::newRow("running 1920x1080 camera at rotation 90") << running
                                                             << kHeaderLines
            + QStringList {"SelectedDevice: USB Camera",
                           "SelectedFormat: 1920 × 1080 · 30 fps · YUYV",
                           "PreviewRequested: true",
                           "CameraCreated: true",
                           "CameraActive: true",
                           "FrameReceived: true",
                           "LastFrameSize: 1080x1920",
                           "CameraErrorCode: 0",
                           "CameraErrorText: ",
                           "RecorderState: 1",
                           "RecorderErrorCode: 0",
                           "RecorderErrorText: ",
                           "RecorderOutput: /home/user/Videos/Lumivia/录像_20250131_142530.mp4",
                           "MirrorHorizontal: true",
                           "FlipVertical: false",
                           "Rotation: 90",
                           "",
                           "[VideoDevices]",
                           "Count: 1",
                           "Device1.Name: USB Camera",
                           "Device1.Id: 01ab2f6465762f766964656f30",
                           "Device1.Default: true",
                           "Device1.FormatCount: 14",
                           "",
                           "[Messages]",
                           "Count: 0",
                           "",
                           "[CameraSettings]",
                           "Format: automatic",
                           "ControlCount: 0"};

    DiagnosticsState failed = baseState();
    failed.previewRequested = false;
    // Created but not active: the camera error lines depend on cameraCreated, so an error is still
    // reported for a camera that did not start.
    failed.cameraCreated = true;
    failed.cameraErrorCode = 1;
    failed.cameraErrorText = "Could not read from resource.";
    failed.recorderErrorCode = 4;
    failed.recorderErrorText = "Internal data stream error.";
    failed.flipVertical = true;
    failed.rotation = 270;
    // Numbering starts at 1 and follows the list, not the default flag: the default camera is
    // Device2 here. A device without formats is still listed, with count 0.
    failed.devices = {{"Left", "/dev/video0", false, 3}, {"Right", "/dev/video2", true, 0}};
    failed.messages = {"2025-01-31T14:25:29.001 warning qt.multimedia: Could not read",
                       "2025-01-31T14:25:29.002 warning lumivia.capture: recorder error 4"};
    QTest::newRow("camera error and two devices") << failed
                                                  << kHeaderLines
            + QStringList {
                "SelectedDevice: ",
                "SelectedFormat: 自动（推荐）",
                "PreviewRequested: false",
                "CameraCreated: true",
                "CameraActive: false",
                "FrameReceived: false",
                "LastFrameSize: none",
                "CameraErrorCode: 1",
                "CameraErrorText: Could not read from resource.",
                "RecorderState: 0",
                "RecorderErrorCode: 4",
                "RecorderErrorText: Internal data stream error.",
                "RecorderOutput: ",
                "MirrorHorizontal: false",
                "FlipVertical: true",
                "Rotation: 270",
                "",
                "[VideoDevices]",
                "Count: 2",
                "Device1.Name: Left",
                "Device1.Id: 2f6465762f766964656f30",
                "Device1.Default: false",
                "Device1.FormatCount: 3",
                "Device2.Name: Right",
                "Device2.Id: 2f6465762f766964656f32",
                "Device2.Default: true",
                "Device2.FormatCount: 0",
                "",
                "[Messages]",
                "Count: 2",
                "Message1: 2025-01-31T14:25:29.001 warning qt.multimedia: Could not read",
                "Message2: 2025-01-31T14:25:29.002 warning lumivia.capture: recorder "
                "error 4",
                "",
                "[CameraSettings]",
                "Format: automatic",
                "ControlCount: 0"};
}

void TestDiagnosticsReport::lines()
{
    QFETCH(DiagnosticsState, state);
    QFETCH(QStringList, expected);
    const QStringList lines = diagnosticsReportLines(state);
    QCOMPARE(lines, expected);
    // The first blank line ends the general part. Nine header lines and 14 others put it at index
    // 23; the two camera error lines move it to 25. Empty values such as "SelectedDevice: " keep
    // their key, so indexOf("") does not stop at them.
    QCOMPARE(lines.indexOf(""), state.cameraCreated ? 25 : 23);
}

void TestDiagnosticsReport::cameraSettings_data()
{
    QTest::addColumn<DiagnosticsFormat>("format");
    QTest::addColumn<QList<DiagnosticsControl>>("controls");
    QTest::addColumn<QStringList>("expected");

    // A default-constructed format stands for automatic choice. The control count is printed even
    // when it is 0, so the section keeps its three lines.
    QTest::newRow("automatic format, no controls")
        << DiagnosticsFormat {} << QList<DiagnosticsControl> {}
        << QStringList {"[CameraSettings]", "Format: automatic", "ControlCount: 0"};
    // 30000/1001 is 29.97002..., which must print as 29.97, while the whole rate in the next row
    // prints as 30 without decimals. The last two flags of a control are whether it has an
    // automatic mode and whether that mode is on: false, false gives "unsupported" and true, true
    // gives "true".
    QTest::newRow("29.97 fps MJPEG, a plain control and an automatic one")
        << DiagnosticsFormat {1280, 720, "MJPEG", 30000.0f / 1001.0f}
        << QList<DiagnosticsControl> {{"亮度", 160, 0, 255, 1, false, false},
                                      {"白平衡", 4000, 2000, 7500, 10, true, true}}
        << QStringList {"[CameraSettings]",
                        "Format: 1280x720 MJPEG 29.97 fps",
                        "ControlCount: 2",
                        "Control1.Name: 亮度",
                        "Control1.Value: 160",
                        "Control1.Minimum: 0",
                        "Control1.Maximum: 255",
                        "Control1.Step: 1",
                        "Control1.Automatic: unsupported",
                        "Control2.Name: 白平衡",
                        "Control2.Value: 4000",
                        "Control2.Minimum: 2000",
                        "Control2.Maximum: 7500",
                        "Control2.Step: 10",
                        "Control2.Automatic: true"};
    // An automatic mode that exists but is off prints "false", which a reader can tell from
    // "unsupported". Negative values and limits keep their sign.
    QTest::newRow("manual mode and a negative range")
        << DiagnosticsFormat {640, 480, "YUYV", 30}
        << QList<DiagnosticsControl> {{"色相", -20, -180, 180, 1, true, false}}
        << QStringList {"[CameraSettings]",         "Format: 640x480 YUYV 30 fps",
                        "ControlCount: 1",          "Control1.Name: 色相",
                        "Control1.Value: -20",      "Control1.Minimum: -180",
                        "Control1.Maximum: 180",    "Control1.Step: 1",
                        "Control1.Automatic: false"};
}

void TestDiagnosticsReport::cameraSettings()
{
    QFETCH(DiagnosticsFormat, format);
    QFETCH(QList<DiagnosticsControl>, controls);
    QFETCH(QStringList, expected);
    QCOMPARE(cameraSettingsLines(format, controls), expected);

    // The section closes the report, after the messages.
    DiagnosticsState state;
    state.format = format;
    state.controls = controls;
    const QStringList lines = diagnosticsReportLines(state);
    // Takes as many lines from the end as the section has, so anything printed after the controls
    // would fail here.
    QCOMPARE(lines.mid(lines.size() - expected.size()), expected);
    // The line just before the section is the blank one that parts it from the messages.
    QCOMPARE(lines.at(lines.size() - expected.size() - 1), QString());
    QVERIFY(lines.indexOf("[Messages]") < lines.indexOf("[CameraSettings]"));
}

void TestDiagnosticsReport::listedDevices_data()
{
    QTest::addColumn<QList<QByteArray>>("listedIds");
    QTest::addColumn<QList<DiagnosticsDevice>>("reported");
    QTest::addColumn<QStringList>("names");

    const DiagnosticsDevice left {"Left", "1", false, 3};
    const DiagnosticsDevice right {"Right", "2", true, 3};
    // A ghost has the name of a real camera but another id, so only matching by id can keep the
    // two apart.
    const DiagnosticsDevice leftGhost {"Left", "3", false, 3};
    const DiagnosticsDevice rightGhost {"Right", "4", false, 3};
    QTest::newRow("two cameras and their start-up ghosts")
        << QList<QByteArray> {"1", "2"}
        << QList<DiagnosticsDevice> {left, right, leftGhost, rightGhost}
        << QStringList {"Left", "Right"};
    QTest::newRow("only camera unplugged, its ghost remains")
        << QList<QByteArray> {} << QList<DiagnosticsDevice> {leftGhost} << QStringList {};
    // Id "1" has no reported device and is skipped, without an empty entry in its place.
    QTest::newRow("listed but no longer reported")
        << QList<QByteArray> {"1", "2"} << QList<DiagnosticsDevice> {right}
        << QStringList {"Right"};
    // The result follows the order of the ids, "2" then "1", and not the order in which the
    // devices were reported.
    QTest::newRow("the list's order")
        << QList<QByteArray> {"2", "1"} << QList<DiagnosticsDevice> {left, right}
        << QStringList {"Right", "Left"};
}

void TestDiagnosticsReport::listedDevices()
{
    QFETCH(QList<QByteArray>, listedIds);
    QFETCH(QList<DiagnosticsDevice>, reported);
    QFETCH(QStringList, names);
    QStringList listed;
    // The leading :: is needed: inside the class the plain name finds this test slot, which hides
    // the function under test.
    for (const DiagnosticsDevice &device : ::listedDevices(listedIds, reported))
        listed.append(device.name);
    QCOMPARE(listed, names);
}

void TestDiagnosticsReport::bytes()
{
    const QByteArray bytes = diagnosticsReportBytes({"SelectedDevice: 摄像头", "", "Count: 0"});
    // The escapes are the UTF-8 bytes of the three Chinese characters, three bytes each. The last
    // line ends in a newline too, and the empty line becomes a second newline in a row.
    QCOMPARE(bytes,
             QByteArray("SelectedDevice: \xe6\x91\x84\xe5\x83\x8f\xe5\xa4\xb4\n\nCount: 0\n"));
    // No byte order mark at the start, and no carriage returns: the bytes are the same on Windows.
    QVERIFY(!bytes.startsWith("\xef\xbb\xbf"));
    QVERIFY(!bytes.contains('\r'));
}

void TestDiagnosticsReport::fileName()
{
    // The 999 ms are cut off, not rounded up to second 08, and single digits are padded: 9:05:07
    // becomes 090507.
    QCOMPARE(diagnosticsFileName(QDateTime(QDate(2025, 1, 31), QTime(9, 5, 7, 999))),
             QStringLiteral("Lumivia-Diagnostics-20250131-090507.txt"));
}

void TestDiagnosticsReport::writeCompletely_data()
{
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<bool>("complete");
    // The casts matter: a value streamed into a row must have exactly the column's type, and a
    // plain int would not match qint64.
    QTest::newRow("everything taken") << qint64(1 << 20) << true;
    // Ten of 100 bytes are taken. Because the device would take ten more on another call,
    // expecting false also fixes that a short write counts as failure and is not continued until
    // the data is through.
    QTest::newRow("short write") << qint64(10) << false;
    QTest::newRow("failed write") << qint64(-1) << false;
}

void TestDiagnosticsReport::writeCompletely()
{
    QFETCH(qint64, capacity);
    QFETCH(bool, complete);
    FailDevice device(capacity);
    QCOMPARE(::writeCompletely(device, QByteArray(100, 'x')), complete);
}

// Runs with a QCoreApplication, so no display is needed; a test that creates widgets cannot be
// added under this main.
QTEST_GUILESS_MAIN(TestDiagnosticsReport)
#include "tst_diagnosticsreport.moc"
