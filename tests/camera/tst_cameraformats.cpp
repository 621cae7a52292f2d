// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/cameraformats.h"

#include <QtTest>

#include <limits>

// Checks the functions that label, remember, sort and rate camera formats, using plain FormatSpec
// values and no camera. Each check is a pair: the _data function fills a table and the function of
// the same name runs once per row, fetching the columns by name and type. FormatSpec is declared
// as a metatype because the tables carry it, alone and in lists. The rows share no state, and
// nothing needs an event loop, so the program runs without an application object.
Q_DECLARE_METATYPE(FormatSpec)

class TestCameraFormats : public QObject
{
    Q_OBJECT

private slots:
    void itemText_data();
    void itemText();
    void itemTexts_data();
    void itemTexts();
    void remembered_data();
    void remembered();
    void catalogueOrder_data();
    void catalogueOrder();
    void compatibleFormat_data();
    void compatibleFormat();
    void score_data();
    void score();
};

void TestCameraFormats::itemText_data()
{
    QTest::addColumn<FormatSpec>("format");
    QTest::addColumn<QString>("text");
    QTest::newRow("full hd") << FormatSpec {1920, 1080, 30.0f} << QString("1920 × 1080   30 fps");
    // 30000 / 1001 is about 29.97. The label rounds to whole frames, so this rate and a true 30
    // read the same.
    QTest::newRow("29.97 fps shows as 30")
        << FormatSpec {1280, 720, 30000.0f / 1001.0f} << QString("1280 × 720   30 fps");
    QTest::newRow("59.94 fps shows as 60")
        << FormatSpec {640, 480, 60000.0f / 1001.0f} << QString("640 × 480   60 fps");
    // A half rounds up; cutting off the fraction would give 7.
    QTest::newRow("7.5 fps rounds to 8")
        << FormatSpec {320, 240, 7.5f} << QString("320 × 240   8 fps");
    QTest::newRow("no frame rate") << FormatSpec {160, 120, 0.0f} << QString("160 × 120   0 fps");
}

void TestCameraFormats::itemText()
{
    QFETCH(FormatSpec, format);
    QFETCH(QString, text);
    QCOMPARE(formatItemText(format), text);
}

void TestCameraFormats::itemTexts_data()
{
    using F = QVideoFrameFormat;
    QTest::addColumn<QList<FormatSpec>>("formats");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("distinct entries stay short")
        << QList<FormatSpec> {{1280, 720, 30, F::Format_Jpeg}, {640, 480, 30, F::Format_YUYV}}
        << QStringList {"1280 × 720   30 fps", "640 × 480   30 fps"};
    // Only entries whose short labels collide get the pixel format added: the two at 640 × 480 do,
    // the single 1280 × 720 stays short.
    QTest::newRow("alike entries name their pixel format")
        << QList<FormatSpec> {{1280, 720, 30, F::Format_Jpeg},
                              {640, 480, 30, F::Format_YUYV},
                              {640, 480, 30, F::Format_Jpeg}}
        << QStringList {"1280 × 720   30 fps", "640 × 480   30 fps   YUYV",
                        "640 × 480   30 fps   MJPEG"};
    // The rates differ, but both labels round to 30 fps. Likeness is judged by the text the user
    // sees, not by the exact rate.
    QTest::newRow("29.97 and 30 fps read alike")
        << QList<FormatSpec> {{1280, 720, 30000.0f / 1001.0f, F::Format_YUYV},
                              {1280, 720, 30, F::Format_NV12}}
        << QStringList {"1280 × 720   30 fps   YUYV", "1280 × 720   30 fps   NV12"};
    // Not each name matches the enumerator: YUV420P reads as YU12, while P010 stays P010.
    QTest::newRow("other formats by Qt's name")
        << QList<FormatSpec> {{320, 240, 15, F::Format_YUV420P}, {320, 240, 15, F::Format_P010}}
        << QStringList {"320 × 240   15 fps   YU12", "320 × 240   15 fps   P010"};
}

void TestCameraFormats::itemTexts()
{
    QFETCH(QList<FormatSpec>, formats);
    QFETCH(QStringList, texts);
    QCOMPARE(formatItemTexts(formats), texts);
}

void TestCameraFormats::remembered_data()
{
    using F = QVideoFrameFormat;
    QTest::addColumn<FormatSpec>("chosen");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<FormatSpec>>("offered");
    QTest::addColumn<int>("index");

    const FormatSpec hd {1280, 720, 30000.0f / 1001.0f, F::Format_Jpeg};
    // Near misses surround the wanted entry: index 1 differs from it only in the rate, 30 against
    // 29.97, and index 2 only in the pixel format. Size, pixel format and rate must all agree to
    // reach index 3.
    const QList<FormatSpec> offered {{1920, 1080, 30, F::Format_Jpeg},
                                     {1280, 720, 30, F::Format_Jpeg},
                                     {1280, 720, 30000.0f / 1001.0f, F::Format_YUYV},
                                     hd};
    QTest::newRow("found again") << hd << "1280x720 MJPEG 29.97" << offered << 3;
    // Two MJPEG entries have this size, but neither runs at 60 fps, so the answer is -1 rather
    // than the nearest one.
    QTest::newRow("not by its size alone")
        << FormatSpec {1280, 720, 60, F::Format_Jpeg} << "1280x720 MJPEG 60" << offered << -1;
    QTest::newRow("not by another pixel format")
        << FormatSpec {1920, 1080, 30, F::Format_YUYV} << "1920x1080 YUYV 30" << offered << -1;
    QTest::newRow("no longer offered")
        << hd << "1280x720 MJPEG 29.97" << QList<FormatSpec> {{640, 480, 30, F::Format_Jpeg}} << -1;
}

void TestCameraFormats::remembered()
{
    QFETCH(FormatSpec, chosen);
    QFETCH(QString, text);
    QFETCH(QList<FormatSpec>, offered);
    QFETCH(int, index);
    // Tests both directions with one text: the chosen format must be written as it, and reading it
    // back must find that format in the offered list.
    QCOMPARE(formatSettingText(chosen), text);
    QCOMPARE(formatIndexForSetting(offered, text), index);
    QCOMPARE(formatIndexForSetting(offered, QString()), -1);
}

void TestCameraFormats::catalogueOrder_data()
{
    QTest::addColumn<QList<FormatSpec>>("formats");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("a device's mixed list")
        << QList<FormatSpec> {{640, 480, 30}, {1920, 1080, 30}, {1280, 720, 30}, {1280, 720, 60}}
        << QStringList {"1920 × 1080   30 fps", "1280 × 720   60 fps", "1280 × 720   30 fps",
                        "640 × 480   30 fps"};
    // 1280 × 960 is 1228800 pixels against 921600, so it comes first despite its 15 fps.
    QTest::newRow("more pixels before the higher frame rate")
        << QList<FormatSpec> {{1280, 720, 60}, {1280, 960, 15}}
        << QStringList {"1280 × 960   15 fps", "1280 × 720   60 fps"};
    // 960 × 960 and 1280 × 720 are both 921600 pixels, so width and height play no part and the
    // rate decides.
    QTest::newRow("equal pixel counts: higher frame rate first")
        << QList<FormatSpec> {{1280, 720, 30}, {960, 960, 60}}
        << QStringList {"960 × 960   60 fps", "1280 × 720   30 fps"};
    QTest::newRow("fractional rates compare exactly")
        << QList<FormatSpec> {{1280, 720, 30000.0f / 1001.0f}, {1280, 720, 30}}
        << QStringList {"1280 × 720   30 fps", "1280 × 720   30 fps"};
}

void TestCameraFormats::catalogueOrder()
{
    QFETCH(QList<FormatSpec>, formats);
    QFETCH(QStringList, texts);
    std::sort(formats.begin(), formats.end(), precedesInCatalogue);
    QStringList sorted;
    for (const FormatSpec &format : formats)
        sorted << formatItemText(format);
    QCOMPARE(sorted, texts);
    // After sorting, the second of two entries with different rates must not precede the first. A
    // comparison that held both ways would break the strict ordering std::sort depends on.
    if (formats.size() == 2 && formats.at(0).maxFrameRate != formats.at(1).maxFrameRate)
        QVERIFY(!precedesInCatalogue(formats.at(1), formats.at(0)));
}

void TestCameraFormats::compatibleFormat_data()
{
    QTest::addColumn<QList<FormatSpec>>("formats");
    QTest::addColumn<int>("index");
    QTest::newRow("no formats") << QList<FormatSpec> {} << -1;
    QTest::newRow("30 fps beats 60 fps at full hd")
        << QList<FormatSpec> {{1920, 1080, 60}, {1920, 1080, 30}} << 1;
    // Distance from full HD's 2073600 pixels: 4k is 6220800 away, 720p only 1152000.
    QTest::newRow("720p is nearer full hd than 4k")
        << QList<FormatSpec> {{3840, 2160, 30}, {1280, 720, 30}} << 1;
    // Both carry the same penalty for their rate, so the distance decides: 1152000 for 720p
    // against 1766400 for 640 × 480.
    QTest::newRow("only fast formats: nearest size")
        << QList<FormatSpec> {{1280, 720, 60}, {640, 480, 60}} << 0;
    // Rates up to the limit add nothing to the score, so 15, 25 and 30 fps tie at 0. A later entry
    // has to be strictly better to win.
    QTest::newRow("equal scores: first listed wins")
        << QList<FormatSpec> {{1920, 1080, 30}, {1920, 1080, 15}, {1920, 1080, 25}} << 0;
    // Both lie 1000 pixels from full HD, one above and one below; only the size of the distance
    // counts.
    QTest::newRow("equal scores from both sides of full hd")
        << QList<FormatSpec> {{2073600 + 1000, 1, 30}, {2073600 - 1000, 1, 30}} << 0;
    // At 30.5 fps there is no penalty yet, so full HD scores 0 and beats 640 × 480 with 1766400.
    QTest::newRow("30.5 fps is still compatible")
        << QList<FormatSpec> {{640, 480, 30}, {1920, 1080, 30.5f}} << 1;
    QTest::newRow("29.97 fps is compatible")
        << QList<FormatSpec> {{1920, 1080, 60}, {1280, 720, 30000.0f / 1001.0f}} << 1;
}

void TestCameraFormats::compatibleFormat()
{
    QFETCH(QList<FormatSpec>, formats);
    QFETCH(int, index);
    QCOMPARE(compatibleFormatIndex(formats), index);
}

void TestCameraFormats::score_data()
{
    QTest::addColumn<FormatSpec>("format");
    QTest::addColumn<qint32>("score");
    QTest::newRow("full hd at 30 fps") << FormatSpec {1920, 1080, 30} << qint32(0);
    QTest::newRow("720p at 30 fps") << FormatSpec {1280, 720, 30} << qint32(2073600 - 921600);
    QTest::newRow("full hd above 30.5 fps") << FormatSpec {1920, 1080, 30.6f} << qint32(100000000);
    // 6220800 for the distance plus the penalty gives 106220800.
    QTest::newRow("4k at 60 fps") << FormatSpec {3840, 2160, 60}
                                  << qint32(8294400 - 2073600 + 100000000);
    // 65536 × 65536 wraps to 0 pixels in 32 bits.
    QTest::newRow("pixel count wraps in 32 bits")
        << FormatSpec {65536, 65536, 30} << qint32(2073600);
    // 46341 × 46341 wraps to -2147479015; less 2073600 it wraps again, to 2145414681.
    QTest::newRow("distance wraps in 32 bits")
        << FormatSpec {46341, 46341, 30} << qint32(2145414681);
    // 2099177 × 1024 wraps to 2073600 - 2^31: the distance is the minimum, whose magnitude wraps.
    QTest::newRow("magnitude of the minimum wraps")
        << FormatSpec {2099177, 1024, 30} << std::numeric_limits<qint32>::min();
}

void TestCameraFormats::score()
{
    QFETCH(FormatSpec, format);
    QFETCH(qint32, score);
    QCOMPARE(compatibilityScore(format), score);
}

QTEST_APPLESS_MAIN(TestCameraFormats)
#include "tst_cameraformats.moc"
