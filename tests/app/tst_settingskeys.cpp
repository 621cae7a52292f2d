// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settingskeys.h"
#include "support/testsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Reader = std::function<QVariant(const QSettings &)>;

// Hides the key's value type, so that keys of different types fit in one table; the QVariant still
// carries the type. The lambda holds a reference, so the key must outlive the reader.
template<typename T> Reader readerOf(const SettingKey<T> &key)
{
    return [&key](const QSettings &settings) {
        return QVariant::fromValue(readSetting(settings, key));
    };
}

// The keys the rows below name, read through the table.
const QHash<QString, Reader> &readers()
{
    // The strings find a reader for a test row. The name looked up in the settings comes from the
    // key object itself, so rows with file contents also check that name.
    static const QHash<QString, Reader> table {
        {QStringLiteral("device/lastId"), readerOf(Settings::LastDeviceId)},
        {QStringLiteral("ui/language"), readerOf(Settings::Language)},
        {QStringLiteral("ui/sidePanelWidth"), readerOf(Settings::SidePanelWidth)},
        {QStringLiteral("preview/mirrored"), readerOf(Settings::PreviewMirrored)},
        {QStringLiteral("preview/rotation"), readerOf(Settings::PreviewRotation)},
        {QStringLiteral("capture/picturesFolder"), readerOf(Settings::PicturesFolder)},
        {QStringLiteral("recording/microphone"), readerOf(Settings::RecordingMicrophone)},
    };
    return table;
}

// Makes files comparable whatever their line ends and key order. Sorting loses which group a line
// belongs to, which is harmless while an expected file has a single group. The copy is needed
// because replace() changes the array in place.
QByteArrayList sortedLines(const QByteArray &text)
{
    QByteArrayList lines = QByteArray(text).replace("\r\n", "\n").split('\n');
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

// Pins the settings file's format from both sides: raw file text read through the keys, and values
// written through the keys compared with raw text. Each row works with a TestSettings object of
// its own.
class SettingKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsWhatTheFileHolds_data();
    void readsWhatTheFileHolds();
    void writesWhatEarlierVersionsRead_data();
    void writesWhatEarlierVersionsRead();
    void namesTakeTheCamerasPart();

private:
    QString settingsFile() const { return QSettings().fileName(); }

    std::unique_ptr<TestSettings> m_settings;
};

void SettingKeysTest::init()
{
    m_settings = std::make_unique<TestSettings>();
}

// QTest calls cleanup() after a failed row as well, so the next row does not inherit its settings.
void SettingKeysTest::cleanup()
{
    m_settings.reset();
}

// An empty file stands for a setting never stored and must give the key's default. A stored value
// that does not fit the key's type must give that default too, not a converted value.
void SettingKeysTest::readsWhatTheFileHolds_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("missing flag") << "preview/mirrored" << QByteArray() << QVariant(false);
    QTest::newRow("missing language follows the system")
        << "ui/language" << QByteArray() << QVariant(QStringLiteral("system"));
    QTest::newRow("missing width") << "ui/sidePanelWidth" << QByteArray() << QVariant(0);
    QTest::newRow("missing camera") << "device/lastId" << QByteArray() << QVariant(QByteArray());
    QTest::newRow("missing folder")
        << "capture/picturesFolder" << QByteArray() << QVariant(QString());

    QTest::newRow("flag as written")
        << "preview/mirrored" << QByteArray("[preview]\nmirrored=true\n") << QVariant(true);
    QTest::newRow("flag as a number")
        << "preview/mirrored" << QByteArray("[preview]\nmirrored=1\n") << QVariant(true);
    // QVariant::toBool() would take "sometimes" for true, since it is text other than "0" and
    // "false". The key has to refuse it and give false.
    QTest::newRow("flag that is no flag")
        << "preview/mirrored" << QByteArray("[preview]\nmirrored=sometimes\n") << QVariant(false);
    QTest::newRow("angle as written")
        << "preview/rotation" << QByteArray("[preview]\nrotation=270\n") << QVariant(270);
    QTest::newRow("angle that is a flag")
        << "preview/rotation" << QByteArray("[preview]\nrotation=@Variant(\\0\\0\\0\\x1\\x1)\n")
        << QVariant(0);
    QTest::newRow("width that is no number")
        << "ui/sidePanelWidth" << QByteArray("[ui]\nsidePanelWidth=wide\n") << QVariant(0);
    // 99999999999 is above the largest int, 2147483647, and must give the default 0 instead of a
    // cut-off number.
    QTest::newRow("width beyond int")
        << "ui/sidePanelWidth" << QByteArray("[ui]\nsidePanelWidth=99999999999\n") << QVariant(0);
    QTest::newRow("language as written") << "ui/language" << QByteArray("[ui]\nlanguage=en_US\n")
                                         << QVariant(QStringLiteral("en_US"));
    // QSettings reads an unquoted comma in an INI value as a separator and returns a list, so the
    // value is no single text and the default applies.
    QTest::newRow("language that is a list")
        << "ui/language" << QByteArray("[ui]\nlanguage=en_US, zh_CN\n")
        << QVariant(QStringLiteral("system"));
    QTest::newRow("folder that is a list")
        << "capture/picturesFolder" << QByteArray("[capture]\npicturesFolder=/a, /b\n")
        << QVariant(QString());
    QTest::newRow("camera id as written")
        << "device/lastId" << QByteArray("[device]\nlastId=@ByteArray(usb-0000:1.2)\n")
        << QVariant(QByteArray("usb-0000:1.2"));
    // Without the @ByteArray marker QSettings returns text; it must still give the same bytes as
    // the row above.
    QTest::newRow("camera id as plain text")
        << "device/lastId" << QByteArray("[device]\nlastId=usb-0000:1.2\n")
        << QVariant(QByteArray("usb-0000:1.2"));
    QTest::newRow("missing microphone follows the camera")
        << "recording/microphone" << QByteArray() << QVariant(QByteArray("follow"));
    QTest::newRow("microphone as written")
        << "recording/microphone" << QByteArray("[recording]\nmicrophone=@ByteArray(none)\n")
        << QVariant(QByteArray("none"));
}

void SettingKeysTest::readsWhatTheFileHolds()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, file);
    QFETCH(QVariant, expected);

    // The file has to be complete and closed before the QSettings below is created, since that
    // object reads it. Its folder may not exist yet.
    QFile out(settingsFile());
    QVERIFY(QDir().mkpath(QFileInfo(out).absolutePath()));
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(file), file.size());
    out.close();

    const QSettings settings;
    // An unknown key would give an empty std::function, and calling that throws.
    QVERIFY2(readers().contains(key), qPrintable(key));
    const QVariant value = readers().value(key)(settings);
    // QVariant compares numbers of different types by value, an int with a double for instance, so
    // the types are compared separately.
    QCOMPARE(value.typeId(), expected.typeId());
    QCOMPARE(value, expected);
}

// The rows hold functions instead of writing at once: QTest builds the table before init() runs,
// so a direct write would miss the row's own TestSettings.
void SettingKeysTest::writesWhatEarlierVersionsRead_data()
{
    QTest::addColumn<std::function<void()>>("write");
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("flag") << std::function<void()>([] {
        writeSetting(Settings::PreviewFlippedVertically, true);
    }) << QByteArray("[preview]\nflippedVertically=true\n");
    QTest::newRow("number") << std::function<void()>([] {
        writeSetting(Settings::LastControlTab, 2);
    }) << QByteArray("[ui]\nlastControlTab=2\n");
    QTest::newRow("text") << std::function<void()>([] {
        writeSetting(Settings::VideosFolder, QStringLiteral("/media/clips"));
    }) << QByteArray("[capture]\nvideosFolder=/media/clips\n");
    QTest::newRow("camera id keeps its byte array type")
        << std::function<void()>([] { writeSetting(Settings::LastDeviceId, QByteArray("usb-3")); })
        << QByteArray("[device]\nlastId=@ByteArray(usb-3)\n");
    // The last argument fills the camera's part of the key's name. In an INI file the first part
    // of a name becomes the section, and further slashes are written as backslashes.
    QTest::newRow("a camera's format") << std::function<void()>([] {
        writeSetting(Settings::DeviceFormat, QStringLiteral("1280x720"),
                     QStringLiteral("7573622d33"));
    }) << QByteArray("[device]\nformats\\7573622d33=1280x720\n");
    // The group supplies cameraPresets/RGVzaw and the key adds the control "3" and its own ending,
    // so the value is stored as cameraPresets/3 parts below that group: RGVzaw\3\value in the
    // section.
    QTest::newRow("a control's value in a preset group") << std::function<void()>([] {
        QSettings settings;
        settings.beginGroup(settingName(Settings::CameraPresetGroup, QStringLiteral("RGVzaw")));
        writeSetting(settings, Settings::PresetControlValue, -7, QStringLiteral("3"));
        writeSetting(settings, Settings::PresetControlAutomatic, false, QStringLiteral("3"));
    }) << QByteArray("[cameraPresets]\nRGVzaw\\3\\automatic=false\nRGVzaw\\3\\value=-7\n");
}

Q_DECLARE_METATYPE(std::function<void()>)

void SettingKeysTest::writesWhatEarlierVersionsRead()
{
    QFETCH(std::function<void()>, write);
    QFETCH(QByteArray, file);

    // The file is opened right afterwards, so a write must have reached the disk by the time the
    // function returns.
    write();
    QFile in(settingsFile());
    QVERIFY(in.open(QIODevice::ReadOnly));
    // Windows ends the file's lines with CR LF, and orders a group's keys differently.
    QCOMPARE(sortedLines(in.readAll()), sortedLines(file));
}

// One key serves many cameras through the part added to its name. A flag set for one camera must
// leave another at the default false, store exactly one entry, and leave nothing behind once
// removed.
void SettingKeysTest::namesTakeTheCamerasPart()
{
    writeSetting(Settings::PresetOnOpen, true, QStringLiteral("RGVzaw"));
    QVERIFY(readSetting(Settings::PresetOnOpen, QStringLiteral("RGVzaw")));
    QVERIFY(!readSetting(Settings::PresetOnOpen, QStringLiteral("T3RoZXI")));
    QCOMPARE(QSettings().allKeys(), QStringList {QStringLiteral("presetOnOpen/RGVzaw")});

    removeSetting(Settings::PresetOnOpen, QStringLiteral("RGVzaw"));
    QVERIFY(QSettings().allKeys().isEmpty());
}

QTEST_GUILESS_MAIN(SettingKeysTest)
#include "tst_settingskeys.moc"
