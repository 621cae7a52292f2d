// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/cameracontrol.h"

#include <QSet>
#include <QtTest>

// The one table every backend, the panel and the presets read.
class TestCameraControlTable : public QObject
{
    Q_OBJECT

private slots:
    void presetKeysOfStoredPresets_data();
    void presetKeysOfStoredPresets();
    void keysAndPlacesAreUnique();
};

void TestCameraControlTable::presetKeysOfStoredPresets_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("presetKey");

    // Presets saved by earlier versions name the controls by these numbers.
    const QList<std::pair<const char *, CameraControlId>> saved {
        {"brightness", Brightness},
        {"contrast", Contrast},
        {"hue", Hue},
        {"saturation", Saturation},
        {"sharpness", Sharpness},
        {"gamma", Gamma},
        {"white balance", WhiteBalance},
        {"backlight compensation", BacklightCompensation},
        {"gain", Gain},
        {"zoom", Zoom},
        {"exposure", Exposure},
        {"focus", Focus}};
    // Keys count up from 0 in list order, so brightness expects 0, contrast 1 and focus 11. A new
    // control belongs at the end of the list: inserted in the middle, it would shift the expected
    // key of each control after it and no longer match stored presets.
    int key = 0;
    for (const auto &[name, id] : saved)
        QTest::newRow(name) << int(id) << key++;
}

void TestCameraControlTable::presetKeysOfStoredPresets()
{
    QFETCH(int, id);
    QFETCH(int, presetKey);
    const CameraControlDefinition *definition = findCameraControl(id);
    // QVERIFY leaves the test on a null result, so the next line can read through the pointer.
    QVERIFY(definition);
    QCOMPARE(definition->presetKey, presetKey);
}

void TestCameraControlTable::keysAndPlacesAreUnique()
{
    // Equal entries collapse in a set, so a duplicate shows up as a size below kCameraControlCount
    // in the checks after the loop.
    QSet<int> presetKeys;
    QSet<QPair<int, int>> places;
    QSet<quint32> v4l2Controls;
    // The property number is paired with its interface because the two DirectShow interfaces
    // number their properties separately, so the same number may occur in both.
    QSet<QPair<int, long>> directShowProperties;
    for (const CameraControlDefinition &definition : kCameraControls) {
        presetKeys.insert(definition.presetKey);
        places.insert({int(definition.group), definition.panelOrder});
        v4l2Controls.insert(definition.v4l2Control);
        directShowProperties.insert(
            {int(definition.directShowInterface), definition.directShowProperty});
        QVERIFY(definition.sourceName && *definition.sourceName);
    }
    QCOMPARE(presetKeys.size(), kCameraControlCount);
    QCOMPARE(places.size(), kCameraControlCount);
    QCOMPARE(v4l2Controls.size(), kCameraControlCount);
    QCOMPARE(directShowProperties.size(), kCameraControlCount);
    // Valid ids run from 0 to kCameraControlCount - 1; the neighbours on both sides must give
    // null.
    QVERIFY(!findCameraControl(kCameraControlCount));
    QVERIFY(!findCameraControl(-1));
}

QTEST_GUILESS_MAIN(TestCameraControlTable)
#include "tst_cameracontroltable.moc"
