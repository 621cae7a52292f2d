// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/recordingpipeline.h"

#include <QTest>

class TestRecordingSettings : public QObject
{
    Q_OBJECT

private slots:
    void encoderThreads_data();
    void encoderThreads();
    void finerQualityLowersTheQuantizer();
};

void TestRecordingSettings::encoderThreads_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("cpus");
    QTest::addColumn<int>("threads");

    QTest::newRow("1080p, two CPUs") << QSize(1920, 1080) << 2 << 2;
    QTest::newRow("1080p, many CPUs") << QSize(1920, 1080) << 16 << 4;
    QTest::newRow("4K, many CPUs") << QSize(3840, 2160) << 16 << 8;
    QTest::newRow("4K, four CPUs") << QSize(3840, 2160) << 4 << 4;
    QTest::newRow("size not known yet") << QSize() << 16 << 4;
    QTest::newRow("CPU count not known") << QSize(1280, 720) << 0 << 1;
}

void TestRecordingSettings::encoderThreads()
{
    QFETCH(QSize, picture);
    QFETCH(int, cpus);
    QFETCH(int, threads);
    QCOMPARE(h264EncoderThreadsFor(picture, cpus), threads);
}

void TestRecordingSettings::finerQualityLowersTheQuantizer()
{
    int previous = 52; // x264's coarsest
    for (int quality = QMediaRecorder::VeryLowQuality; quality <= QMediaRecorder::VeryHighQuality;
         ++quality) {
        const int quantizer = h264QuantizerFor(QMediaRecorder::Quality(quality));
        QVERIFY2(quantizer < previous, qPrintable(QString::number(quality)));
        previous = quantizer;
    }
    // Out of range (a value from a newer Qt) gives the nearest known level.
    QCOMPARE(h264QuantizerFor(QMediaRecorder::Quality(99)),
             h264QuantizerFor(QMediaRecorder::VeryHighQuality));
}

QTEST_GUILESS_MAIN(TestRecordingSettings)
#include "tst_recordingsettings.moc"
