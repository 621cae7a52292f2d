// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/controlpresets.h"
#include "support/testsettings.h"

#include "fakecameracontrols.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <memory>

// Checks how presets are kept in QSettings, without a window or a camera: how a camera's name
// becomes a group name, how a stored value turns into a control value, and how saving again
// replaces the earlier preset. The tests write through storeControlPreset() or QSettings directly
// and read the raw keys back, so they fix the stored format itself, which settings saved earlier
// rely on.
class PresetStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void groupName_data();
    void groupName();
    void storedValue_data();
    void storedValue();
    void storeReplacesTheGroup();
    void joinsNamesWithTheIdeographicComma();

private:
    std::unique_ptr<TestSettings> m_settings;
};

void PresetStoreTest::init()
{
    // groupName() needs an empty store for each row: it expects its own token to be the only group
    // under cameraPresets.
    m_settings = std::make_unique<TestSettings>();
}

void PresetStoreTest::cleanup()
{
    m_settings.reset();
}

void PresetStoreTest::groupName_data()
{
    QTest::addColumn<QString>("cameraName");
    // The name's UTF-8 bytes in URL-safe Base64 without trailing equals signs. Ten bytes, as in
    // "USB Camera", give 14 characters and drop two signs; the three bytes of "a=b" fill four
    // characters exactly and have none to drop.
    QTest::addColumn<QString>("token");

    QTest::newRow("ASCII name") << "USB Camera"
                                << "VVNCIENhbWVyYQ";
    // QSettings treats a slash as a group separator, so an unencoded name like this one would open
    // a second level.
    QTest::newRow("slash") << "Cam/Front"
                           << "Q2FtL0Zyb250";
    QTest::newRow("backslashes") << "C:\\cams\\one"
                                 << "QzpcY2Ftc1xvbmU";
    QTest::newRow("equals sign, no padding") << "a=b"
                                             << "YT1i";
    QTest::newRow("emoji") << QStringLiteral("📷 Cam") << "8J-TtyBDYW0";
    QTest::newRow("Chinese") << QStringLiteral("前置摄像头") << "5YmN572u5pGE5YOP5aS0";
    // Chosen because ordinary Base64 would give "fn5+Pz8/" here, with a plus and, worse, a slash;
    // the URL-safe form has a minus and an underscore in their places.
    QTest::newRow("URL-safe alphabet") << "~~~???"
                                       << "fn5-Pz8_";
}

void PresetStoreTest::groupName()
{
    QFETCH(QString, cameraName);
    QFETCH(QString, token);

    const QString group = presetGroupName(cameraName);
    QCOMPARE(group, QStringLiteral("cameraPresets/") + token);
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    QVERIFY2(safe.match(token).hasMatch(), qPrintable(token));
    // The encoding can be undone, so two different camera names cannot end up in one group.
    const QByteArray decoded = QByteArray::fromBase64(
        token.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QCOMPARE(QString::fromUtf8(decoded), cameraName);

    // One group level in the store, whatever the name holds.
    QSettings settings;
    settings.beginGroup(group);
    settings.setValue("deviceName", cameraName);
    settings.endGroup();
    settings.beginGroup("cameraPresets");
    QCOMPARE(settings.childGroups(), QStringList {token});
    // allKeys() also lists keys of nested groups with their path, so a name that had split into
    // levels would show here.
    QCOMPARE(settings.allKeys(), QStringList {token + "/deviceName"});
}

void PresetStoreTest::storedValue_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("value");

    QTest::newRow("integer") << QVariant(qint64(42)) << 42;
    QTest::newRow("negative") << QVariant(qint64(-7)) << -7;
    QTest::newRow("number as text, as an INI file holds it") << QVariant("128") << 128;
    // Unreadable text gives 0, which the caller cannot tell from a stored 0.
    QTest::newRow("text that is not a number") << QVariant("bright") << 0;
    QTest::newRow("empty text") << QVariant("") << 0;
    QTest::newRow("invalid") << QVariant() << 0;
    // 0x100000005 is 2^32 + 5; dropping everything above the low 32 bits leaves 5.
    QTest::newRow("above 32 bits keeps the low bits") << QVariant(qint64(0x100000005LL)) << 5;
    // Truncation, not clamping: 2^31 turns into the most negative 32-bit value.
    QTest::newRow("2^31 wraps to int min")
        << QVariant(qint64(0x80000000LL)) << int(-2147483647 - 1);
    QTest::newRow("int max stays") << QVariant(qint64(2147483647)) << 2147483647;
}

void PresetStoreTest::storedValue()
{
    QFETCH(QVariant, stored);
    QFETCH(int, value);
    QCOMPARE(storedControlValue(stored), value);
}

void PresetStoreTest::storeReplacesTheGroup()
{
    using Fake = FakeCameraControls;
    const QString group = presetGroupName("Desk Cam");
    {
        QSettings settings;
        // Stands outside the preset's group, to show that replacing the preset clears no more than
        // that group.
        settings.setValue("ui/lastControlTab", 1);
        settings.setValue(presetOnOpenKey("Desk Cam"), true);
        settings.beginGroup(group);
        // This first save leaves seven keys, deviceName and two for each of three controls. The
        // second save names only gain, so any key left over from here would show in the list
        // below.
        storeControlPreset(settings, "Desk Cam",
                           {Fake::control(Brightness, 0, 255, 128),
                            Fake::control(WhiteBalance, 2800, 6500, 4600, true, true),
                            Fake::control(Focus, 0, 250, 30, true, false)});
        settings.endGroup();
        settings.beginGroup(group);
        storeControlPreset(settings, "Desk Cam", {Fake::control(Gain, 0, 100, 12)});
        settings.endGroup();
    }

    QSettings settings;
    settings.beginGroup(group);
    QStringList keys = settings.allKeys();
    keys.sort();
    // Sorted first, since the order of allKeys() is no part of the format. Gain has no automatic
    // mode here and still gets its automatic key, stored as false.
    QCOMPARE(keys, (QStringList {"8/automatic", "8/value", "deviceName"}));
    QCOMPARE(settings.value("deviceName").toString(), QStringLiteral("Desk Cam"));
    QCOMPARE(settings.value("8/value").toLongLong(), 12);
    QCOMPARE(settings.value("8/automatic").toBool(), false);
    settings.endGroup();
    QCOMPARE(settings.value("ui/lastControlTab").toInt(), 1);
    // The choice to apply the preset at every start stays beside the group.
    QVERIFY(!presetOnOpenKey("Desk Cam").startsWith(group));
    QCOMPARE(settings.value(presetOnOpenKey("Desk Cam")).toBool(), true);
}

void PresetStoreTest::joinsNamesWithTheIdeographicComma()
{
    QCOMPARE(joinedControlNames({QStringLiteral("亮度"), QStringLiteral("对比度"), "Gamma"}),
             QStringLiteral("亮度、对比度、Gamma"));
    // An empty list gives an empty string, with no stray separator.
    QCOMPARE(joinedControlNames({}), QString());
}

// No widget is made here, so a core application is enough and the test needs no display.
QTEST_GUILESS_MAIN(PresetStoreTest)
#include "tst_presetstore.moc"
