// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/recordingframes.h"
#include "support/bytelist.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <thread>

namespace {

using PixelFormat = QVideoFrameFormat::PixelFormat;

// A packed 4:2:2 frame from its bytes, row by row (two bytes per pixel, no padding).
QVideoFrame packedFrame(PixelFormat format, int width, int height, const QByteArray &bytes)
{
    // The rate goes into the format before the frame is built from it, because the test later
    // expects the copy to carry it.
    QVideoFrameFormat frameFormat(QSize(width, height), format);
    frameFormat.setStreamFrameRate(30);
    QVideoFrame frame(frameFormat);
    // A failed mapping gives an invalid frame, which packed422() catches with isValid() before
    // comparing any bytes.
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    // Rows are copied one at a time because the frame may pad its lines: the source advances by
    // width * 2 bytes, the target by bytesPerLine.
    for (int y = 0; y < height; ++y)
        memcpy(frame.bits(0) + y * frame.bytesPerLine(0), bytes.constData() + y * width * 2,
               width * 2);
    frame.unmap();
    // The times are in microseconds: 34333 - 1000 = 33333, one frame at 30 per second.
    frame.setStartTime(1000);
    frame.setEndTime(34333);
    return frame;
}

// The NV12 planes of a frame, packed: luma rows, then the interleaved chroma rows.
QByteArray nv12Bytes(QVideoFrame frame)
{
    // The frame is taken by value because mapping needs a non-const object. A wrong format or a
    // failed mapping gives an empty array, which the callers' comparisons then report.
    if (frame.pixelFormat() != PixelFormat::Format_NV12 || !frame.map(QVideoFrame::ReadOnly))
        return {};
    QByteArray bytes;
    const int width = frame.width();
    const int height = frame.height();
    for (int y = 0; y < height; ++y)
        bytes.append(reinterpret_cast<const char *>(frame.bits(0) + y * frame.bytesPerLine(0)),
                     width);
    // Chroma comes in pairs, one for two pixels, so an odd width rounds up: width 5 gives 6 bytes.
    // Rows round up in the same way, so height 3 gives 2 chroma rows.
    const int chromaWidth = (width + 1) / 2 * 2;
    for (int y = 0; y < (height + 1) / 2; ++y)
        bytes.append(reinterpret_cast<const char *>(frame.bits(1) + y * frame.bytesPerLine(1)),
                     chromaWidth);
    frame.unmap();
    return bytes;
}

} // namespace

class TestRecordingFrames : public QObject
{
    Q_OBJECT

private slots:
    void packed422_data();
    void packed422();
    void rgb();
    void jpeg();
    void copiesGoOnInOrder();
    void otherFramesPassThrough_data();
    void otherFramesPassThrough();
    void heldFramesCountUntilTheLastCopyGoes();
    void flippedCopies_data();
    void flippedCopies();
    void bt709FromBt601_data();
    void bt709FromBt601();
};

void TestRecordingFrames::packed422_data()
{
    QTest::addColumn<PixelFormat>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("nv12");

    // Two rows of four pixels: luma kept, each chroma pair the rounded mean of the two rows.
    QTest::newRow("YUYV") << PixelFormat::Format_YUYV << 4 << 2
                          << bytes({10, 100, 20, 200, 30, 50, 40, 60, //
                                    11, 101, 21, 201, 31, 53, 41, 62})
                          << bytes({10, 20, 30, 40, 11, 21, 31, 41, //
                                    101, 201, 52, 61});
    // The same picture as the YUYV row with chroma first in each pair of bytes, so the result must
    // be identical. Halves round up: 50 and 53 have the mean 51.5, stored as 52.
    QTest::newRow("UYVY") << PixelFormat::Format_UYVY << 4 << 2
                          << bytes({100, 10, 200, 20, 50, 30, 60, 40, //
                                    101, 11, 201, 21, 53, 31, 62, 41})
                          << bytes({10, 20, 30, 40, 11, 21, 31, 41, //
                                    101, 201, 52, 61});
    // An odd last row pairs with itself.
    QTest::newRow("YUYV, three rows") << PixelFormat::Format_YUYV << 2 << 3
                                      << bytes({1, 100, 2, 200, //
                                                3, 102, 4, 202, //
                                                5, 90, 6, 80})
                                      << bytes({1, 2, 3, 4, 5, 6, //
                                                101, 201, 90, 80});
}

void TestRecordingFrames::packed422()
{
    QFETCH(PixelFormat, format);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, source);
    QVERIFY(recordsAs420Copy(format));
    const QVideoFrame frame = packedFrame(format, width, height, source);
    QVERIFY(frame.isValid());

    const QVideoFrame copy = recordingFrame(frame);
    QCOMPARE(copy.pixelFormat(), PixelFormat::Format_NV12);
    QCOMPARE(copy.size(), QSize(width, height));
    QTEST(nv12Bytes(copy), "nv12");
    // The encoder times the frame and picks its rate from these.
    QCOMPARE(copy.startTime(), 1000);
    QCOMPARE(copy.endTime(), 34333);
    QCOMPARE(copy.surfaceFormat().streamFrameRate(), 30.0);
    // The source never sets a colour range, so the copy has to state video range itself.
    QCOMPARE(copy.surfaceFormat().colorRange(), QVideoFrameFormat::ColorRange_Video);
}

void TestRecordingFrames::rgb()
{
    // Black, white, red and blue in BT.601 video range; the chroma is that of their mean.
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    image.setPixel(1, 0, qRgb(255, 255, 255));
    image.setPixel(0, 1, qRgb(255, 0, 0));
    image.setPixel(1, 1, qRgb(0, 0, 255));
    QVideoFrame frame(image);
    QVERIFY(recordsAs420Copy(frame.pixelFormat()));
    const QByteArray nv12 = nv12Bytes(recordingFrame(frame));
    // Four luma bytes and one chroma pair. The size is checked before the indexing below, since a
    // failed conversion would give an empty array.
    QCOMPARE(nv12.size(), 6);
    // The cast to uchar matters where char is signed: 235 would otherwise read as -21. The
    // tolerance of 1 allows for rounding in the conversion.
    const auto near = [](char actual, int expected) { return qAbs(uchar(actual) - expected) <= 1; };
    QVERIFY2(near(nv12[0], 16) && near(nv12[1], 235) && near(nv12[2], 82) && near(nv12[3], 41),
             nv12.toHex(' ').constData());
    // Their mean (127, 63, 127) gives U and V.
    QVERIFY2(near(nv12[4], 147) && near(nv12[5], 152), nv12.toHex(' ').constData());
}

void TestRecordingFrames::jpeg()
{
    // A camera's MJPEG frame: red on the left, blue on the right, in a buffer larger than the file.
    QImage image(32, 16, QImage::Format_RGB32);
    // Everything starts blue, then the left 16 columns turn red. The edge at column 16 falls on a
    // JPEG block border, so no block mixes the two colours.
    image.fill(qRgb(0, 0, 255));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, "JPG", 95));
    QVideoFrame frame(QVideoFrameFormat(image.size(), PixelFormat::Format_Jpeg));
    QVERIFY(frame.map(QVideoFrame::WriteOnly));
    // The mapped buffer must hold the whole file before the copy below. Its size may exceed the
    // file's, so the decoder has to cope with bytes after the image's end.
    QVERIFY(frame.mappedBytes(0) >= jpeg.size());
    memcpy(frame.bits(0), jpeg.constData(), jpeg.size());
    frame.unmap();

    QVERIFY(recordsAs420Copy(frame.pixelFormat()));
    const QByteArray nv12 = nv12Bytes(recordingFrame(frame));
    // 512 luma bytes and 256 chroma bytes make 768.
    QCOMPARE(nv12.size(), 32 * 16 * 3 / 2);
    // JPEG is lossy, so the tolerance is wider than in rgb().
    const auto near = [](char actual, int expected) { return qAbs(uchar(actual) - expected) <= 4; };
    // Row 4 is sampled at columns 4 and 27, indices 132 and 155, well inside the red and blue
    // halves. The expected luma values are those rgb() uses for the same colours.
    QVERIFY2(near(nv12[4 * 32 + 4], 82) && near(nv12[4 * 32 + 27], 41),
             nv12.mid(4 * 32, 32).toHex(' ').constData());
}

void TestRecordingFrames::copiesGoOnInOrder()
{
    // The start time doubles as the sequence number, so the returned lists show order without any
    // picture data.
    const auto copy = [](qint64 time) {
        QVideoFrame frame(QVideoFrameFormat(QSize(2, 2), PixelFormat::Format_NV12));
        frame.setStartTime(time);
        return frame;
    };
    const auto times = [](const QList<QVideoFrame> &frames) {
        QList<qint64> result;
        for (const QVideoFrame &frame : frames)
            result.append(frame.startTime());
        return result;
    };
    using Times = QList<qint64>;
    CopiesInOrder inOrder;
    // Copies 1 and 2 finish while 0 is still being made.
    QCOMPARE(times(inOrder.done(1, copy(1))), Times());
    QCOMPARE(times(inOrder.done(2, copy(2))), Times());
    // The missing copy releases itself and everything waiting behind it in one call.
    QCOMPARE(times(inOrder.done(0, copy(0))), Times({0, 1, 2}));
    QCOMPARE(times(inOrder.done(3, copy(3))), Times({3}));
    // A new recording starts at 6: the held 5 and a late 4 never go on.
    QCOMPARE(times(inOrder.done(5, copy(5))), Times());
    inOrder.restart(6);
    QCOMPARE(times(inOrder.done(4, copy(4))), Times());
    // 7 has to wait for 6, which shows that restart() sets the next expected number and does not
    // merely drop what was held.
    QCOMPARE(times(inOrder.done(7, copy(7))), Times());
    QCOMPARE(times(inOrder.done(6, copy(6))), Times({6, 7}));
}

void TestRecordingFrames::otherFramesPassThrough_data()
{
    QTest::addColumn<PixelFormat>("format");
    QTest::newRow("NV12") << PixelFormat::Format_NV12;
    QTest::newRow("YUV420P") << PixelFormat::Format_YUV420P;
    QTest::newRow("P010") << PixelFormat::Format_P010;
}

void TestRecordingFrames::otherFramesPassThrough()
{
    QFETCH(PixelFormat, format);
    QVERIFY(!recordsAs420Copy(format));
    const QVideoFrame frame(QVideoFrameFormat(QSize(4, 2), format));
    // Equality of video frames means the same underlying frame, so this proves that no copy was
    // made.
    QCOMPARE(recordingFrame(frame), frame);
    QVERIFY(!recordingFrame(QVideoFrame()).isValid());
}

void TestRecordingFrames::heldFramesCountUntilTheLastCopyGoes()
{
    QObject receiver;
    int released = 0;
    // The callback belongs to the receiver, which lives on the test's thread; that decides where
    // it runs further down.
    const auto held = HeldFrames::create(&receiver, [&] { ++released; });
    const QByteArray yuyv
        = bytes({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160});
    const QVideoFrame copy = recordingFrame(packedFrame(PixelFormat::Format_YUYV, 4, 2, yuyv));

    QVideoFrame counted = held->counted(copy);
    // A 4x2 NV12 picture takes 8 luma and 4 chroma bytes, 12 in all, not the 16 of its YUYV
    // source.
    QCOMPARE(held->bytes(), 4 * 2 * 3 / 2);
    QCOMPARE(counted.surfaceFormat(), copy.surfaceFormat());
    QCOMPARE(counted.startTime(), copy.startTime());
    QCOMPARE(counted.endTime(), copy.endTime());
    QCOMPARE(nv12Bytes(counted), nv12Bytes(copy));

    // Qt's encoder drops its copy on its own thread; the news comes on the receiver's.
    QVideoFrame encoderCopy = counted;
    // Dropping one of two copies changes nothing, because the picture is held until the last one
    // goes.
    counted = QVideoFrame();
    QCOMPARE(held->bytes(), 4 * 2 * 3 / 2);
    // The frame is moved into the thread, so no copy stays behind here, and the lambda is mutable
    // so that it can clear its capture. The last release therefore happens on the encoder thread.
    std::thread encoder([frame = std::move(encoderCopy)]() mutable { frame = QVideoFrame(); });
    encoder.join();
    // The byte count falls at the release itself, but the callback waits for this thread's event
    // loop. It has not run after join(); QTRY_COMPARE processes events and lets it through.
    QCOMPARE(held->bytes(), 0);
    QCOMPARE(released, 0);
    QTRY_COMPARE(released, 1);

    held->stopTelling();
    // The returned frame is a temporary that dies at the end of this statement, so the bytes
    // return to 0 at once. Processing events then gives a queued callback its chance, and the
    // count must stay at 1.
    held->counted(copy);
    QCOMPARE(held->bytes(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(released, 1);
}

void TestRecordingFrames::flippedCopies_data()
{
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<QByteArray>("nv12");
    // The YUYV frame of packed422's first row, as the recorder gets it mirrored and flipped.
    QTest::newRow("mirrored") << true << false
                              << bytes({40, 30, 20, 10, 41, 31, 21, 11, //
                                        52, 61, 101, 201});
    QTest::newRow("flipped") << false << true
                             << bytes({11, 21, 31, 41, 10, 20, 30, 40, //
                                       101, 201, 52, 61});
    QTest::newRow("mirrored and flipped") << true << true
                                          << bytes({41, 31, 21, 11, 40, 30, 20, 10, //
                                                    52, 61, 101, 201});
}

// Flips turn luma and chroma alike; chroma pairs stay together.
void TestRecordingFrames::flippedCopies()
{
    QFETCH(bool, mirrored);
    QFETCH(bool, flipped);
    const QByteArray yuyv = bytes({10, 100, 20, 200, 30, 50, 40, 60, //
                                   11, 101, 21, 201, 31, 53, 41, 62});
    const QVideoFrame copy
        = recordingFrame(packedFrame(PixelFormat::Format_YUYV, 4, 2, yuyv), {mirrored, flipped});
    QTEST(nv12Bytes(copy), "nv12");

    // A frame that would go to the recorder as it is gets a flipped copy too.
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(Qt::black);
    picture.setPixel(0, 0, qRgb(255, 255, 255));
    const QVideoFrame source(
        recordingFrame(QVideoFrame(picture))); // NV12, which passes through unflipped
    QCOMPARE(recordingFrame(source), source);
    const QByteArray turned = nv12Bytes(recordingFrame(source, {mirrored, flipped}));
    QCOMPARE(turned.size(), 12);
    const int white = (flipped ? 4 : 0) + (mirrored ? 3 : 0);
    for (int i = 0; i < 8; ++i)
        QVERIFY2(i == white ? uchar(turned[i]) > 200 : uchar(turned[i]) < 40,
                 qPrintable(QString::number(i)));
}

void TestRecordingFrames::bt709FromBt601_data()
{
    QTest::addColumn<QByteArray>("bt601");
    QTest::addColumn<QByteArray>("bt709");
    // Y, Cb, Cr of video-range colours in both standards.
    QTest::newRow("grey") << bytes({126, 128, 128}) << bytes({126, 128, 128});
    QTest::newRow("red") << bytes({81, 90, 240}) << bytes({63, 102, 240});
    QTest::newRow("green") << bytes({145, 54, 34}) << bytes({173, 42, 26});
    QTest::newRow("blue") << bytes({41, 240, 110}) << bytes({32, 240, 118});
    QTest::newRow("white") << bytes({235, 128, 128}) << bytes({235, 128, 128});
}

// Pictures from 720 lines on are recorded in BT.709; each colour stays the colour it was.
void TestRecordingFrames::bt709FromBt601()
{
    QFETCH(QByteArray, bt601);
    QFETCH(QByteArray, bt709);
    // A 2x2 picture of one colour: four luma samples and one chroma pair.
    QByteArray luma(4, bt601[0]);
    QByteArray chroma = bt601.mid(1, 2);
    nv12Bt601ToBt709(reinterpret_cast<uchar *>(luma.data()), 2,
                     reinterpret_cast<uchar *>(chroma.data()), 2, QSize(2, 2));
    const QByteArray converted = luma.left(1) + chroma;
    for (int i = 0; i < 3; ++i)
        QVERIFY2(qAbs(int(uchar(converted[i])) - int(uchar(bt709[i]))) <= 1,
                 qPrintable(QStringLiteral("%1: %2").arg(i).arg(uchar(converted[i]))));
    QCOMPARE(luma, QByteArray(4, luma[0]));
}

QTEST_GUILESS_MAIN(TestRecordingFrames)
#include "tst_recordingframes.moc"
