// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/cameraadjustments.h"

#include <QTest>

#include <limits>

// Checks the conversions between float camera values and integer slider positions in both
// directions, without a window or a camera. A slider counts hundredths, so a factor of 2.5 is
// position 250. Each slot ending in _data fills a table, and the slot of the same name runs once
// for each of its rows. Declaring the inputs as a metatype lets a whole struct travel through one
// table column.
Q_DECLARE_METATYPE(CameraAdjustmentInputs)

class CameraAdjustmentsTest : public QObject
{
    Q_OBJECT

private slots:
    void roundsHalfAwayFromZero_data();
    void roundsHalfAwayFromZero();
    void adjustments_data();
    void adjustments();
    void sliderRequests_data();
    void sliderRequests();
};

void CameraAdjustmentsTest::roundsHalfAwayFromZero_data()
{
    QTest::addColumn<float>("cameraValue");
    QTest::addColumn<int>("sliderValue");

    // -0.333 times 100 is -33.3, and the nearest whole number is -33.
    QTest::newRow("-0.333 EV shows as -33") << -0.333f << -33;
    QTest::newRow("zero") << 0.0f << 0;
    QTest::newRow("negative zero") << -0.0f << 0;
    // 0.125 is exact in binary, so this is a true tie at 12.5. Rounding half to even would give 12
    // here and -12 in the next row.
    QTest::newRow("+0.125 rounds up to 13") << 0.125f << 13;
    QTest::newRow("-0.125 rounds down to -13") << -0.125f << -13;
    QTest::newRow("2.5x zoom") << 2.5f << 250;
    QTest::newRow("-4 EV") << -4.0f << -400;
    QTest::newRow("0.666 rounds to 67") << 0.666f << 67;
    // Converting NaN to int is undefined in C++, and a clamp by comparison does not catch it, so
    // it needs a result of its own.
    QTest::newRow("NaN reads as 0") << std::numeric_limits<float>::quiet_NaN() << 0;
    // Values beyond the int range are undefined to convert as well; they have to be clamped before
    // the conversion.
    QTest::newRow("infinite factor stops at int max")
        << std::numeric_limits<float>::infinity() << std::numeric_limits<int>::max();
    QTest::newRow("huge negative stops at int min") << -1e30f << std::numeric_limits<int>::min();
}

void CameraAdjustmentsTest::roundsHalfAwayFromZero()
{
    QFETCH(float, cameraValue);
    QFETCH(int, sliderValue);
    QCOMPARE(sliderValueFromCameraValue(cameraValue), sliderValue);
}

void CameraAdjustmentsTest::adjustments_data()
{
    QTest::addColumn<CameraAdjustmentInputs>("inputs");
    QTest::addColumn<bool>("exposureShown");
    QTest::addColumn<int>("exposureValue");
    QTest::addColumn<QString>("exposureLabel");
    QTest::addColumn<bool>("zoomEnabled");
    QTest::addColumn<bool>("zoomShown");
    QTest::addColumn<int>("zoomMinimum");
    QTest::addColumn<int>("zoomMaximum");
    QTest::addColumn<int>("zoomValue");
    QTest::addColumn<QString>("zoomLabel");

    const QString times = QString(QChar(0x00D7));
    // One object serves all the rows: a change carries over to the following rows until it is
    // reset with {}.
    CameraAdjustmentInputs inputs;
    inputs.exposureCompensationSupported = true;
    inputs.exposureCompensation = -0.333f;
    // The zeros in the zoom columns are fillers, which adjustments() does not compare while zoom
    // is disabled.
    QTest::newRow("-0.333 EV, no zoom range")
        << inputs << true << -33 << "-0.3" << false << false << 0 << 0 << 0 << "--";

    inputs.exposureCompensation = 0.0f;
    QTest::newRow("0 EV") << inputs << true << 0 << "0.0" << false << false << 0 << 0 << 0 << "--";

    // 5 EV gives 500 although the slider ends at 400. The value is passed on unclamped, and the
    // label shows the camera's real setting.
    inputs.exposureCompensation = 5.0f;
    QTest::newRow("5 EV beyond the slider keeps its label")
        << inputs << true << 500 << "5.0" << false << false << 0 << 0 << 0 << "--";

    inputs = {};
    inputs.minimumZoomFactor = 1.0f;
    inputs.maximumZoomFactor = 4.0f;
    inputs.zoomFactor = 1.0f;
    QTest::newRow("zoom 1..4 at 1, no exposure feature")
        << inputs << false << 0 << "--" << true << true << 100 << 400 << 100 << "1.0" + times;

    inputs.zoomFactor = 2.5f;
    QTest::newRow("zoom 1..4 at 2.5")
        << inputs << false << 0 << "--" << true << true << 100 << 400 << 250 << "2.5" + times;

    inputs.zoomFactor = 1.0f;
    // Enabled and visible part ways here: the range 100 to 400 is still worked out although the
    // group is hidden.
    inputs.hasHardwareZoom = true;
    QTest::newRow("hardware zoom hides the group, slider still set up")
        << inputs << false << 0 << "--" << true << false << 100 << 400 << 100 << "1.0" + times;

    // Exposure is supported in this and the next two rows, to show that an unusable zoom range
    // leaves the exposure group alone.
    inputs = {};
    inputs.exposureCompensationSupported = true;
    inputs.minimumZoomFactor = 1.0f;
    inputs.maximumZoomFactor = 1.0f;
    QTest::newRow("min == max hides zoom")
        << inputs << true << 0 << "0.0" << false << false << 0 << 0 << 0 << "--";

    inputs.minimumZoomFactor = 4.0f;
    inputs.maximumZoomFactor = 1.0f;
    QTest::newRow("max below min hides zoom")
        << inputs << true << 0 << "0.0" << false << false << 0 << 0 << 0 << "--";

    // Comparisons with NaN are false, so a test for "maximum <= minimum" would let this range
    // through, while requiring "maximum > minimum" rejects it.
    inputs.minimumZoomFactor = std::numeric_limits<float>::quiet_NaN();
    inputs.maximumZoomFactor = 4.0f;
    QTest::newRow("NaN minimum hides zoom")
        << inputs << true << 0 << "0.0" << false << false << 0 << 0 << 0 << "--";
}

void CameraAdjustmentsTest::adjustments()
{
    QFETCH(CameraAdjustmentInputs, inputs);
    QFETCH(bool, exposureShown);
    QFETCH(int, exposureValue);
    QFETCH(QString, exposureLabel);
    QFETCH(bool, zoomEnabled);
    QFETCH(bool, zoomShown);
    QFETCH(int, zoomMinimum);
    QFETCH(int, zoomMaximum);
    QFETCH(int, zoomValue);
    QFETCH(QString, zoomLabel);

    const CameraAdjustments result = cameraAdjustments(inputs);
    QCOMPARE(result.exposureGroupVisible, exposureShown);
    QCOMPARE(result.exposureEnabled, exposureShown);
    // The range is the same -400 to 400 for all rows, so it is written here rather than in the
    // table.
    if (exposureShown) {
        QCOMPARE(result.exposureMinimum, -400);
        QCOMPARE(result.exposureMaximum, 400);
        QCOMPARE(result.exposureValue, exposureValue);
    }
    QCOMPARE(result.exposureLabel, exposureLabel);

    QCOMPARE(result.zoomEnabled, zoomEnabled);
    QCOMPARE(result.zoomGroupVisible, zoomShown);
    // Depends on enabled, not on shown, so that the hardware zoom row has its range checked too.
    if (zoomEnabled) {
        QCOMPARE(result.zoomMinimum, zoomMinimum);
        QCOMPARE(result.zoomMaximum, zoomMaximum);
        QCOMPARE(result.zoomValue, zoomValue);
    }
    QCOMPARE(result.zoomLabel, zoomLabel);
}

void CameraAdjustmentsTest::sliderRequests_data()
{
    QTest::addColumn<int>("sliderValue");
    QTest::addColumn<float>("cameraValue");
    QTest::addColumn<QString>("exposureLabel");
    QTest::addColumn<QString>("zoomLabel");

    const QString times = QString(QChar(0x00D7));
    QTest::newRow("250 asks for 2.5") << 250 << 2.5f << "2.5"
                                      << "2.5" + times;
    QTest::newRow("100 asks for 1.0") << 100 << 1.0f << "1.0"
                                      << "1.0" + times;
    // The way back is not exact: a camera value of -0.333 shows as -33, and -33 asks for -0.33.
    QTest::newRow("-33 asks for -0.33") << -33 << -0.33f << "-0.3"
                                        << "-0.3" + times;
    // Both conversions share this table, so the zoom one also gets negative positions and has to
    // convert them without a clamp.
    QTest::newRow("-400 asks for -4") << -400 << -4.0f << "-4.0"
                                      << "-4.0" + times;
}

void CameraAdjustmentsTest::sliderRequests()
{
    QFETCH(int, sliderValue);
    QFETCH(float, cameraValue);
    QFETCH(QString, exposureLabel);
    QFETCH(QString, zoomLabel);

    const ExposureRequest exposure = exposureRequestForSliderValue(sliderValue);
    // QCOMPARE compares floats with a tolerance, so the quotient need not match the literal bit
    // for bit.
    QCOMPARE(exposure.compensation, cameraValue);
    QCOMPARE(exposure.label, exposureLabel);

    const ZoomRequest zoom = zoomRequestForSliderValue(sliderValue);
    QCOMPARE(zoom.factor, cameraValue);
    // The zoom rate does not depend on the slider position.
    QCOMPARE(zoom.rate, 0.15f);
    QCOMPARE(zoom.label, zoomLabel);
}

// No application object is created, as nothing tested here needs an event loop.
QTEST_APPLESS_MAIN(CameraAdjustmentsTest)
#include "tst_cameraadjustments.moc"
