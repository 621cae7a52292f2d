// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/recordingpipeline.h"

#include <QTest>

// These tests pin down two choices for H.264 recording: how many encoder threads a picture size,
// frame rate and CPU count call for, and which quantizer a quality level gets. The thread test is
// driven by a table, while the quantizer test walks the quality levels in order and compares
// neighbours. Both call plain functions, so neither needs a recorder or a camera.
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
    QTest::addColumn<qreal>("framesPerSecond");
    QTest::addColumn<int>("cpus");
    QTest::addColumn<int>("threads");

    QTest::newRow("1080p30, many CPUs") << QSize(1920, 1080) << 30.0 << 16 << 1;
    QTest::newRow("1080p at a rounded 30") << QSize(1920, 1080) << 30.000030 << 16 << 1;
    QTest::newRow("720p60") << QSize(1280, 720) << 60.0 << 16 << 1;
    // The CPU count caps the threads: the same load gets 4 when 16 CPUs are there.
    QTest::newRow("1080p60, two CPUs") << QSize(1920, 1080) << 60.0 << 2 << 2;
    QTest::newRow("1080p60, many CPUs") << QSize(1920, 1080) << 60.0 << 16 << 4;
    QTest::newRow("1080p, rate not known") << QSize(1920, 1080) << 0.0 << 16 << 4;
    QTest::newRow("4K30, many CPUs") << QSize(3840, 2160) << 30.0 << 16 << 8;
    QTest::newRow("4K30, four CPUs") << QSize(3840, 2160) << 30.0 << 4 << 4;
    // Load counts, not size alone: 3840 * 2160 * 5 is about 41 million pixels a second, below the
    // 62 million of 1080p30, which also gets one thread.
    QTest::newRow("4K at 5 fps") << QSize(3840, 2160) << 5.0 << 16 << 1;
    QTest::newRow("size not known yet") << QSize() << 30.0 << 16 << 1;
    QTest::newRow("nothing known") << QSize() << 0.0 << 16 << 4;
    // A count of 0 still gives one thread, never zero.
    QTest::newRow("CPU count not known") << QSize(1920, 1080) << 60.0 << 0 << 1;
}

void TestRecordingSettings::encoderThreads()
{
    QFETCH(QSize, picture);
    QFETCH(qreal, framesPerSecond);
    QFETCH(int, cpus);
    QFETCH(int, threads);
    QCOMPARE(h264EncoderThreadsFor(picture, framesPerSecond, cpus), threads);
}

void TestRecordingSettings::finerQualityLowersTheQuantizer()
{
    int previous = 52; // x264's coarsest
    for (int quality = QMediaRecorder::VeryLowQuality; quality <= QMediaRecorder::VeryHighQuality;
         ++quality) {
        const int quantizer = h264QuantizerFor(QMediaRecorder::Quality(quality));
        // The comparison is strict, so two levels sharing a quantizer fail too. Starting from 52,
        // the lowest quality may use 51 at most.
        QVERIFY2(quantizer < previous, qPrintable(QString::number(quality)));
        previous = quantizer;
    }
    // Out of range (a value from a newer Qt) gives the nearest known level.
    QCOMPARE(h264QuantizerFor(QMediaRecorder::Quality(99)),
             h264QuantizerFor(QMediaRecorder::VeryHighQuality));
}

QTEST_GUILESS_MAIN(TestRecordingSettings)
#include "tst_recordingsettings.moc"
