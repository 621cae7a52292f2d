// SPDX-License-Identifier: GPL-3.0-or-later
#include "controlrecords.h"
#include "controls/devicecameracontrols.h"
#include "controls/platformcameracontrols.h"
#include "scripteddevices.h"

#include <QtTest>

#include <climits>

// Lets recordFields_data() use a whole reading as a data column. The macro has to stand at global
// scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(CameraControlReading)

namespace {

// The two mode flags default to false, so a short call describes a manual control without
// automatic mode.
CameraControlReading reading(int minimum, int maximum, int step, int value,
                             bool supportsAuto = false, bool automatic = false)
{
    CameraControlReading r;
    r.minimum = minimum;
    r.maximum = maximum;
    r.step = step;
    r.value = value;
    r.supportsAuto = supportsAuto;
    r.automatic = automatic;
    return r;
}

// A device offering the given controls, each 0..255 in steps of 1 at value 100 + id.
ScriptedDevice camera(const QString &name, const QList<int> &ids)
{
    // The value depends on the id, so a reading stored under the wrong control shows up: id 3
    // reads 103, id 4 reads 104.
    ScriptedDevice device;
    device.name = name;
    for (int id : ids)
        device.readings.insert(id, reading(0, 255, 1, 100 + id));
    return device;
}

// Ascending from 0, the order in which listedControls() expects the records back.
QList<int> allIds()
{
    QList<int> ids;
    for (int id = 0; id < kCameraControlCount; ++id)
        ids.append(id);
    return ids;
}

// Keeps the order of the list, so comparing the result checks the order of the records as well as
// which ones are there.
QList<int> idsOf(const QList<CameraControlInfo> &controls)
{
    QList<int> ids;
    for (const CameraControlInfo &info : controls)
        ids.append(info.id);
    return ids;
}

// Compares ten fields of each pair of records, in list order. Unlike describe() it includes the id
// and the opening value and mode. A field added to CameraControlInfo has to be added here too, or
// a change in it goes unnoticed.
bool sameRecords(const QList<CameraControlInfo> &a, const QList<CameraControlInfo> &b)
{
    // Must come first: the loop runs over the size of a and uses the same index in b.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const CameraControlInfo &x = a.at(i);
        const CameraControlInfo &y = b.at(i);
        if (x.id != y.id || x.name != y.name || x.minimum != y.minimum || x.maximum != y.maximum
            || x.step != y.step || x.initialValue != y.initialValue || x.value != y.value
            || x.supportsAuto != y.supportsAuto || x.automatic != y.automatic
            || x.initialAutomatic != y.initialAutomatic)
            return false;
    }
    return true;
}

// The test keeps its own share of the script after handing it to the backend. That is how it can
// change a device between two calls and read back the recorded writes and binds.
struct Fixture
{
    // Has to be declared before backend: members are initialised in declaration order, and the
    // initialiser of backend reads script.
    std::shared_ptr<DeviceScript> script = std::make_shared<DeviceScript>();
    DeviceCameraControls backend {makeScriptedSystem(script), scriptedErrorTexts()};
};

// Ordered by how far open() gets: listing the devices, finding the name, binding, then reading the
// controls.
enum class OpenFailure {
    EnumeratorFails,
    EmptyCategory,
    EmptyWalk,
    NoNameMatches,
    BindFails,
    NoControlInterface,
    EveryReadFails,
};

// Starts from a successful listing with one device of another name, and each case changes only
// what its failure needs. It replaces the status and the devices but leaves the recorded writes
// and the bound count alone, so openFailures() can still see whether the device bound earlier was
// let go.
void scriptFailure(DeviceScript &script, OpenFailure failure)
{
    script.status = CameraDeviceListStatus::Listed;
    script.devices = {camera(QStringLiteral("Other"), allIds())};
    switch (failure) {
    // "Other" stays in the device list here and in the next case, so the expected text can only
    // come from the status.
    case OpenFailure::EnumeratorFails:
        script.status = CameraDeviceListStatus::ListingFailed;
        break;
    case OpenFailure::EmptyCategory:
        script.status = CameraDeviceListStatus::NoDevices;
        break;
    // The status still says Listed, yet the walk has nothing to visit. That must give the text for
    // an unmatched name, not the one for an empty category.
    case OpenFailure::EmptyWalk:
        script.devices.clear();
        break;
    // Nothing to change: "Other" is already the only device and does not match "Cam".
    case OpenFailure::NoNameMatches:
        break;
    case OpenFailure::BindFails:
        script.devices.append(camera(QStringLiteral("Cam"), allIds()));
        script.devices.last().bindFails = true;
        break;
    // Binding works, but there are no readings and writes do not get through either, so setValue()
    // has to fail as well.
    case OpenFailure::NoControlInterface:
        script.devices.append(camera(QStringLiteral("Cam"), {}));
        script.devices.last().writesReachDevice = false;
        break;
    // The same empty readings as the case above, but writesReachDevice keeps its default of true.
    // open() reports the same error for both; only setValue() tells them apart.
    case OpenFailure::EveryReadFails:
        script.devices.append(camera(QStringLiteral("Cam"), {}));
        break;
    }
}

} // namespace

class TestDeviceCameraControls : public QObject
{
    Q_OBJECT

private slots:
    void sourceNames_data();
    void sourceNames();

    void openFailures_data();
    void openFailures();
    void matching_data();
    void matching();
    void listedControls_data();
    void listedControls();
    void recordFields_data();
    void recordFields();

    void writesWithUnknownId_data();
    void writesWithUnknownId();
    void writesBeforeFirstOpen();
    void setValue_data();
    void setValue();
    void setAutomaticWritesLastKnownValue_data();
    void setAutomaticWritesLastKnownValue();
    void setAutomaticRefusedOrWithoutRecord();
    void initialFieldsSurviveWrites();
    void secondOpenRereads();
    void handedOutListIsACopy();
    void lastErrorFollowsOpenOnly();
};

// The position in the list is the expected id, so the names must stay in identifier order: "亮度" is
// 0 and "对焦" is 11.
void TestDeviceCameraControls::sourceNames_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    const QStringList names = {"亮度",   "对比度",   "色相", "饱和度", "锐度", "Gamma",
                               "白平衡", "背光补偿", "增益", "变焦",   "曝光", "对焦"};
    for (int id = 0; id < names.size(); ++id)
        QTest::addRow("id %d", id) << id << names.at(id);
    // The nearest invalid id on each side, -1 and kCameraControlCount, must give an empty name.
    QTest::newRow("below the table") << -1 << QString();
    QTest::newRow("past the table") << kCameraControlCount << QString();
}

void TestDeviceCameraControls::sourceNames()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QCOMPARE(cameraControlSourceName(id), name);
}

// deviceHeld and valueWritesReachDevice are separate columns because a failed open() may still
// keep the device, and a kept device may or may not take values.
void TestDeviceCameraControls::openFailures_data()
{
    QTest::addColumn<OpenFailure>("failure");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("deviceHeld");
    QTest::addColumn<bool>("valueWritesReachDevice");

    QTest::newRow("enumerator fails: text 1")
        << OpenFailure::EnumeratorFails << "text 1" << false << false;
    QTest::newRow("empty category: text 2, not 3")
        << OpenFailure::EmptyCategory << "text 2" << false << false;
    QTest::newRow("walk yields no device: text 3")
        << OpenFailure::EmptyWalk << "text 3: Cam" << false << false;
    QTest::newRow("no name matches: text 3")
        << OpenFailure::NoNameMatches << "text 3: Cam" << false << false;
    QTest::newRow("matching device cannot be bound: text 3")
        << OpenFailure::BindFails << "text 3: Cam" << false << false;
    QTest::newRow("neither control interface: text 4, device held")
        << OpenFailure::NoControlInterface << "text 4" << true << false;
    QTest::newRow("all twelve reads fail: text 4, writes reach device")
        << OpenFailure::EveryReadFails << "text 4" << true << true;
}

// Opens a good camera first, so each failure has to clear a filled list and release a bound
// device, not merely leave a fresh backend empty.
void TestDeviceCameraControls::openFailures()
{
    QFETCH(OpenFailure, failure);
    QFETCH(QString, error);
    QFETCH(bool, deviceHeld);
    QFETCH(bool, valueWritesReachDevice);

    Fixture f;
    f.script->devices = {camera(QStringLiteral("Good"), allIds())};
    QVERIFY(f.backend.open(QStringLiteral("Good")));
    QCOMPARE(f.script->boundDevices, 1);

    scriptFailure(*f.script, failure);
    QVERIFY(!f.backend.open(QStringLiteral("Cam")));
    QCOMPARE(f.backend.lastError(), error);
    QVERIFY(f.backend.controls().isEmpty());
    // The previously bound device is let go whatever the outcome.
    QCOMPARE(f.script->boundDevices, deviceHeld ? 1 : 0);

    // With an empty list no control has a record, so setAutomatic() fails for each id in both
    // directions. setValue() needs no record and succeeds when the held device takes the write.
    for (int id = 0; id < kCameraControlCount; ++id) {
        QVERIFY2(!f.backend.setAutomatic(id, true), qPrintable(QString::number(id)));
        QVERIFY2(!f.backend.setAutomatic(id, false), qPrintable(QString::number(id)));
        QCOMPARE(f.backend.setValue(id, 7), valueWritesReachDevice);
    }
    // One write per id, all from setValue(). A mode write among them would mean that
    // setAutomatic() went to the device without a record.
    QCOMPARE(f.script->writes.size(), valueWritesReachDevice ? kCameraControlCount : 0);
    for (const ScriptedWrite &write : std::as_const(f.script->writes))
        QVERIFY(!write.modeWrite);
    // Accepted values must not create records, and neither accepted nor refused writes may replace
    // the error left by open().
    QVERIFY(f.backend.controls().isEmpty());
    QCOMPARE(f.backend.lastError(), error);
}

// unbindable is the index of the device whose binding fails, or -1 for none. bound is the index
// expected to be opened, or -1 when open() must fail.
void TestDeviceCameraControls::matching_data()
{
    QTest::addColumn<QStringList>("names"); // "<none>": the device has no readable name
    QTest::addColumn<int>("unbindable");
    QTest::addColumn<QString>("requested");
    QTest::addColumn<int>("bound");

    QTest::newRow("two devices with the same name: first wins")
        << QStringList {"Cam", "Cam"} << -1 << "Cam" << 0;
    QTest::newRow("letter case ignored")
        << QStringList {"Other", "USB Camera"} << -1 << "usb CAMERA" << 1;
    QTest::newRow("letter case ignored beyond ASCII")
        << QStringList {"Caméra Intégrée Ω"} << -1 << "CAMÉRA INTÉGRÉE ω" << 0;
    QTest::newRow("device without a readable name skipped, walk goes on")
        << QStringList {"<none>", "Cam"} << -1 << "Cam" << 1;
    QTest::newRow("a longer name does not match") << QStringList {"Cam 2"} << -1 << "Cam" << -1;
    QTest::newRow("surrounding spaces are part of the name")
        << QStringList {"Cam "} << -1 << "Cam" << -1;
    // The second "Cam" could be bound, but the search must not fall back to it: the expected index
    // is -1, not 1.
    QTest::newRow("first match unbindable ends the walk")
        << QStringList {"Cam", "Cam"} << 0 << "Cam" << -1;
}

// For a match, the test checks which device was bound and that the walk ended there. Otherwise it
// checks that the error names the requested camera and that nothing stays bound.
void TestDeviceCameraControls::matching()
{
    QFETCH(QStringList, names);
    QFETCH(int, unbindable);
    QFETCH(QString, requested);
    QFETCH(int, bound);

    Fixture f;
    for (const QString &name : std::as_const(names)) {
        f.script->devices.append(camera(name, allIds()));
        if (name == QLatin1String("<none>"))
            f.script->devices.last().name.reset();
    }
    // Indexes the script's list, so it has to come after the loop that fills it.
    if (unbindable >= 0)
        f.script->devices[unbindable].bindFails = true;

    QCOMPARE(f.backend.open(requested), bound >= 0);
    if (bound >= 0) {
        QCOMPARE(f.script->lastBound, bound);
        QVERIFY(f.backend.lastError().isEmpty());
        // The walk stops at the match: later devices are not even asked for their names.
        QCOMPARE(f.script->namesRead.last(), bound);
    } else {
        // The error repeats the name as the caller wrote it, since there is no device whose
        // spelling could be used.
        QCOMPARE(f.backend.lastError(), QStringLiteral("text 3: ") + requested);
        QCOMPARE(f.script->boundDevices, 0);
    }
    // Exactly one attempt, on the unbindable device: for the last row the list is {0}, which shows
    // that device 1 was never tried.
    if (unbindable >= 0)
        QCOMPARE(f.script->bindAttempts, QList<int> {unbindable});
}

void TestDeviceCameraControls::listedControls_data()
{
    QTest::addColumn<QList<int>>("offered");

    QTest::newRow("all twelve") << allIds();
    // Ids 2 and 5 are missing, so position and id drift apart: id 3 sits at position 2 and id 6 at
    // position 4. Looking up records by position would fail here.
    QTest::newRow("gaps keep identifier order") << QList<int> {0, 1, 3, 4, 6, 7, 8, 9, 10, 11};
    QTest::newRow("camera-control interface only") << QList<int> {9, 10, 11};
    QTest::newRow("a single control") << QList<int> {5};
}

// Each control that could be read gets a record and the others leave no gap. The name comes from
// the id, and the opening value starts equal to the current one.
void TestDeviceCameraControls::listedControls()
{
    QFETCH(QList<int>, offered);

    Fixture f;
    f.script->devices = {camera(QStringLiteral("Cam"), offered)};
    QVERIFY(f.backend.open(QStringLiteral("Cam")));
    const QList<CameraControlInfo> controls = f.backend.controls();
    QCOMPARE(idsOf(controls), offered);
    for (const CameraControlInfo &info : controls) {
        QCOMPARE(info.name, cameraControlSourceName(info.id));
        QCOMPARE(info.value, 100 + info.id);
        QCOMPARE(info.initialValue, 100 + info.id);
    }
}

// step is the expected step in the record, which differs from the reported one only when that is
// zero or negative.
void TestDeviceCameraControls::recordFields_data()
{
    QTest::addColumn<CameraControlReading>("reported");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("step");

    QTest::newRow("step 0 raised to 1") << reading(0, 10, 0, 5) << true << 1;
    QTest::newRow("negative step raised to 1") << reading(0, 10, -4, 5) << true << 1;
    QTest::newRow("step 10 kept") << reading(2000, 7500, 10, 4450) << true << 10;
    QTest::newRow("negative range kept") << reading(-180, 180, 1, -20) << true << 1;
    QTest::newRow("maximum equal to minimum listed") << reading(3, 3, 1, 3) << true << 1;
    // The expected step is a filler: recordFields() returns before comparing it when the control
    // is not listed.
    QTest::newRow("maximum below minimum skipped") << reading(10, 9, 1, 9) << false << 0;
    // The width of this range does not fit in an int, so code that subtracts the limits as ints
    // would overflow here.
    QTest::newRow("extreme range") << reading(INT_MIN, INT_MAX, INT_MAX, 0) << true << INT_MAX;
    QTest::newRow("automatic at open") << reading(0, 10, 1, 4, true, true) << true << 1;
    QTest::newRow("auto supported, manual at open")
        << reading(0, 10, 1, 4, true, false) << true << 1;
    // A reading of 50 in 0..10 is neither clamped nor dropped: the record shows what the device
    // said.
    QTest::newRow("value outside the range kept as read") << reading(0, 10, 1, 50) << true << 1;
}

// Puts the reported reading on Gain and checks the record field by field. Apart from a raised
// step, it must match what the device reported.
void TestDeviceCameraControls::recordFields()
{
    QFETCH(CameraControlReading, reported);
    QFETCH(bool, listed);
    QFETCH(int, step);

    Fixture f;
    // Brightness gives the camera a control that can be listed, so open() succeeds even in the row
    // where Gain is skipped.
    ScriptedDevice device = camera(QStringLiteral("Cam"), {Brightness});
    device.readings.insert(Gain, reported);
    f.script->devices = {device};
    QVERIFY(f.backend.open(QStringLiteral("Cam")));

    const std::optional<CameraControlInfo> info = recordOf(f.backend, Gain);
    QCOMPARE(info.has_value(), listed);
    if (!listed)
        return;
    QCOMPARE(info->name, QStringLiteral("增益"));
    QCOMPARE(info->minimum, reported.minimum);
    QCOMPARE(info->maximum, reported.maximum);
    QCOMPARE(info->step, step);
    QCOMPARE(info->value, reported.value);
    QCOMPARE(info->initialValue, reported.value);
    QCOMPARE(info->supportsAuto, reported.supportsAuto);
    QCOMPARE(info->automatic, reported.automatic);
    QCOMPARE(info->initialAutomatic, reported.automatic);
}

// Ids run from 0 to 11, so -1 and 12 are the nearest misses. The int limits catch range checks
// that do arithmetic on the id first.
void TestDeviceCameraControls::writesWithUnknownId_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("-1") << -1;
    QTest::newRow("12") << 12;
    QTest::newRow("a DirectShow property number past the table") << 13;
    QTest::newRow("INT_MIN") << INT_MIN;
    QTest::newRow("INT_MAX") << INT_MAX;
}

// A bad id must be turned away before the device is asked. The device here would accept writes, so
// an empty write list shows that the backend itself refused.
void TestDeviceCameraControls::writesWithUnknownId()
{
    QFETCH(int, id);

    Fixture f;
    f.script->devices = {camera(QStringLiteral("Cam"), allIds())};
    QVERIFY(f.backend.open(QStringLiteral("Cam")));
    const QList<CameraControlInfo> before = f.backend.controls();

    QVERIFY(!f.backend.setValue(id, 1));
    QVERIFY(!f.backend.setAutomatic(id, true));
    QVERIFY(!f.backend.setAutomatic(id, false));
    QVERIFY(f.script->writes.isEmpty());
    QVERIFY(sameRecords(f.backend.controls(), before));
}

// A matching camera is present in the script, so the writes fail only because nothing has been
// opened. They must not open it on their own, nor set an error.
void TestDeviceCameraControls::writesBeforeFirstOpen()
{
    Fixture f;
    f.script->devices = {camera(QStringLiteral("Cam"), allIds())};
    for (int id = 0; id < kCameraControlCount; ++id) {
        QVERIFY(!f.backend.setValue(id, 1));
        QVERIFY(!f.backend.setAutomatic(id, true));
    }
    QVERIFY(f.script->writes.isEmpty());
    QVERIFY(f.backend.controls().isEmpty());
    QVERIFY(f.backend.lastError().isEmpty());
}

// The Focus control used by setValue() runs from 0 to 250 in steps of 5. So 9999 is out of range
// and 43 is off the grid, and both must still be passed on.
void TestDeviceCameraControls::setValue_data()
{
    QTest::addColumn<bool>("hasRecord");
    QTest::addColumn<bool>("automaticBefore");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("value");

    QTest::newRow("accepted on a manual control") << true << false << false << 42;
    QTest::newRow("accepted on an automatic control: manual afterwards")
        << true << true << false << 42;
    QTest::newRow("range not checked: the device decides") << true << false << false << 9999;
    QTest::newRow("step not checked") << true << false << false << 43;
    QTest::newRow("refused: record unchanged") << true << true << true << 42;
    QTest::newRow("no record: reaches the device, list unchanged") << false << false << false << 42;
    QTest::newRow("no record, refused") << false << false << true << 42;
}

// Runs one value write and checks three things: the return value, the write the device saw, and
// the record afterwards.
void TestDeviceCameraControls::setValue()
{
    QFETCH(bool, hasRecord);
    QFETCH(bool, automaticBefore);
    QFETCH(bool, refused);
    QFETCH(int, value);

    Fixture f;
    // Without a Focus reading this camera would have nothing to list and open() would fail, so
    // Brightness is there in each row.
    ScriptedDevice device = camera(QStringLiteral("Cam"), {Brightness});
    if (hasRecord)
        device.readings.insert(Focus, reading(0, 250, 5, 50, true, automaticBefore));
    if (refused)
        device.refusedIds.insert(Focus);
    f.script->devices = {device};
    QVERIFY(f.backend.open(QStringLiteral("Cam")));
    const QList<CameraControlInfo> before = f.backend.controls();

    QCOMPARE(f.backend.setValue(Focus, value), !refused);
    // Checked before the refused case returns, so a refused write must also have reached the
    // device exactly once, with its value unchanged.
    QCOMPARE(f.script->writes, (QList<ScriptedWrite> {{0, Focus, false, false, value}}));

    // The list follows accepted writes only, and only for controls that already have a record.
    if (refused || !hasRecord) {
        QVERIFY(sameRecords(f.backend.controls(), before));
        return;
    }
    const std::optional<CameraControlInfo> info = recordOf(f.backend, Focus);
    QVERIFY(info);
    QCOMPARE(info->value, value);
    // Setting a value takes the control out of automatic mode, while the opening value of 50 and
    // the opening mode stay as they were read.
    QCOMPARE(info->automatic, false);
    QCOMPARE(info->initialValue, 50);
    QCOMPARE(info->initialAutomatic, automaticBefore);
}

// Three values are in play: 40 read at open, 77 reached by the device on its own, and 55 set
// through the backend. Switching automatic off must send 40 or 55, never 77.
void TestDeviceCameraControls::setAutomaticWritesLastKnownValue_data()
{
    QTest::addColumn<bool>("acceptValueFirst");
    QTest::addColumn<int>("expectedWritten");

    QTest::newRow("the value read at open, not the one the device reached") << false << 40;
    QTest::newRow("the last accepted value") << true << 55;
}

// A mode write carries a value along with the mode, and the backend takes it from its own record
// without reading the device again.
void TestDeviceCameraControls::setAutomaticWritesLastKnownValue()
{
    QFETCH(bool, acceptValueFirst);
    QFETCH(int, expectedWritten);

    Fixture f;
    ScriptedDevice device = camera(QStringLiteral("Cam"), {});
    device.readings.insert(Exposure, reading(1, 10000, 1, 40, true, true));
    f.script->devices = {device};
    QVERIFY(f.backend.open(QStringLiteral("Cam")));
    // While automatic the device moves on; the backend does not follow.
    f.script->devices[0].readings[Exposure].value = 77;

    // setValue() records 55 and makes the control manual, so it has to go back to automatic before
    // the switch off below can be tested. That switch back carries 55 too.
    if (acceptValueFirst) {
        QVERIFY(f.backend.setValue(Exposure, 55));
        QVERIFY(f.backend.setAutomatic(Exposure, true));
        QCOMPARE(f.script->writes.last(), (ScriptedWrite {0, Exposure, true, true, 55}));
        QCOMPARE(recordOf(f.backend, Exposure)->automatic, true);
    }
    // Drops the writes of the branch above, so the comparison below sees the switch to manual
    // alone.
    f.script->writes.clear();

    QVERIFY(f.backend.setAutomatic(Exposure, false));
    QCOMPARE(f.script->writes,
             (QList<ScriptedWrite> {{0, Exposure, true, false, expectedWritten}}));
    const std::optional<CameraControlInfo> info = recordOf(f.backend, Exposure);
    QCOMPARE(info->automatic, false);
    QCOMPARE(info->value, expectedWritten);
}

// Two ways to fail that look the same to the caller: a refusal by the device, which costs one
// write, and a missing record, which must cost none.
void TestDeviceCameraControls::setAutomaticRefusedOrWithoutRecord()
{
    Fixture f;
    ScriptedDevice device = camera(QStringLiteral("Cam"), {Brightness});
    device.readings.insert(WhiteBalance, reading(2800, 6500, 10, 4600, true, true));
    device.refusedIds.insert(WhiteBalance);
    f.script->devices = {device};
    QVERIFY(f.backend.open(QStringLiteral("Cam")));
    const QList<CameraControlInfo> before = f.backend.controls();

    QVERIFY(!f.backend.setAutomatic(WhiteBalance, false));
    QCOMPARE(f.script->writes.size(), 1);
    QVERIFY(sameRecords(f.backend.controls(), before));

    // No record for Zoom: nothing may reach the device.
    f.script->writes.clear();
    QVERIFY(!f.backend.setAutomatic(Zoom, true));
    QVERIFY(!f.backend.setAutomatic(Zoom, false));
    QVERIFY(f.script->writes.isEmpty());
}

// Mixes both kinds of write. The value goes from 64 to 10 and then 200, and the last switch to
// manual keeps 200, while the opening 64 and automatic mode remain.
void TestDeviceCameraControls::initialFieldsSurviveWrites()
{
    Fixture f;
    ScriptedDevice device = camera(QStringLiteral("Cam"), {});
    device.readings.insert(Gain, reading(0, 255, 1, 64, true, true));
    f.script->devices = {device};
    QVERIFY(f.backend.open(QStringLiteral("Cam")));

    QVERIFY(f.backend.setValue(Gain, 10));
    QVERIFY(f.backend.setAutomatic(Gain, true));
    QVERIFY(f.backend.setValue(Gain, 200));
    QVERIFY(f.backend.setAutomatic(Gain, false));

    const std::optional<CameraControlInfo> info = recordOf(f.backend, Gain);
    QCOMPARE(info->value, 200);
    QCOMPARE(info->automatic, false);
    QCOMPARE(info->initialValue, 64);
    QCOMPARE(info->initialAutomatic, true);
}

// A second open() starts over: no value, mode or control from the first may survive it.
void TestDeviceCameraControls::secondOpenRereads()
{
    Fixture f;
    ScriptedDevice device = camera(QStringLiteral("Cam"), {Brightness, Zoom});
    device.readings.insert(Focus, reading(0, 250, 5, 50, true, true));
    f.script->devices = {device};
    QVERIFY(f.backend.open(QStringLiteral("Cam")));
    // Leaves 100 in the record, different from both the 50 read first and the 120 read later, so a
    // stale value can be recognised.
    QVERIFY(f.backend.setValue(Focus, 100));

    // Between the two opens the device changed: focus is now manual at 120, zoom is gone.
    f.script->devices[0].readings[Focus] = reading(0, 250, 5, 120, true, false);
    f.script->devices[0].readings.remove(Zoom);
    QVERIFY(f.backend.open(QStringLiteral("Cam")));
    // One, not two: opening the same camera again releases the first binding.
    QCOMPARE(f.script->boundDevices, 1);

    // Zoom can no longer be read, so its old record must be gone.
    QCOMPARE(idsOf(f.backend.controls()), (QList<int> {Brightness, Focus}));
    const std::optional<CameraControlInfo> info = recordOf(f.backend, Focus);
    QCOMPARE(info->initialValue, 120);
    QCOMPARE(info->value, 120);
    QCOMPARE(info->initialAutomatic, false);
    QCOMPARE(info->automatic, false);
}

// The caller's list is a snapshot. Using Contrast as a position works here because the camera
// offers all ids, which makes position and id equal.
void TestDeviceCameraControls::handedOutListIsACopy()
{
    Fixture f;
    f.script->devices = {camera(QStringLiteral("Cam"), allIds())};
    QVERIFY(f.backend.open(QStringLiteral("Cam")));
    const QList<CameraControlInfo> copy = f.backend.controls();

    QVERIFY(f.backend.setValue(Contrast, 3));
    QCOMPARE(copy.at(Contrast).value, 100 + Contrast);
    QCOMPARE(f.backend.controls().at(Contrast).value, 3);
}

// open() sets the error when it fails and clears it when it succeeds. Failing writes leave it
// alone, both with a message standing and with none.
void TestDeviceCameraControls::lastErrorFollowsOpenOnly()
{
    Fixture f;
    f.script->devices = {camera(QStringLiteral("Cam"), {Brightness})};
    QVERIFY(!f.backend.open(QStringLiteral("Other")));
    QCOMPARE(f.backend.lastError(), QStringLiteral("text 3: Other"));
    QVERIFY(!f.backend.setValue(Brightness, 1));
    QCOMPARE(f.backend.lastError(), QStringLiteral("text 3: Other"));

    QVERIFY(f.backend.open(QStringLiteral("Cam")));
    QVERIFY(f.backend.lastError().isEmpty());
    // Refusal is switched on after opening, so the failures below come from the writes and not
    // from open().
    f.script->devices[0].refusedIds.insert(Brightness);
    QVERIFY(!f.backend.setValue(Brightness, 1));
    QVERIFY(!f.backend.setAutomatic(Brightness, true));
    QVERIFY(f.backend.lastError().isEmpty());
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDeviceCameraControls)
#include "tst_devicecameracontrols.moc"
