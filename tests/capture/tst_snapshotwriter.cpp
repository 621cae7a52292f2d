// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/pngencoder.h"
#include "capture/snapshotwriter.h"
#include "support/testframes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QtEndian>

#include <memory>
#include <random>

namespace {

using PixelFormat = QVideoFrameFormat::PixelFormat;

// The path and outcome of the n-th snapshot reported.
QString pathOf(const QSignalSpy &written, int n)
{
    // An entry holds the signal's arguments in order, path first. n must be below written.size(),
    // so callers wait for the count before asking.
    return written.at(n).at(0).toString();
}
SnapshotOutcome outcomeOf(const QSignalSpy &written, int n)
{
    return written.at(n).at(1).value<SnapshotOutcome>();
}

// Hidden entries are included so that a leftover dot-named file would show up too. QDir sorts by
// name by default, which lets callers compare against a fixed list.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Smooth, flat and noisy parts, so that every row filter gets chosen somewhere.
QImage mixedPicture(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A fixed seed repeats the same noise on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(0, 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The left part is a gradient with alpha 40, which only formats with an alpha channel
            // keep. Right of the middle, odd rows are noise and even rows one flat colour. At
            // width 1 no x exceeds width / 2, so the single pixel comes from the gradient.
            QRgb pixel = qRgba(x * 255 / width, y * 255 / height, 90, 40);
            if (x > width / 2)
                pixel = y % 2 ? qRgb(noise(random), noise(random), noise(random)) : qRgb(9, 9, 9);
            image.setPixel(x, y, pixel);
        }
    }
    return image.convertToFormat(format);
}

// The zlib stream of all IDAT chunks, inflated by zlib itself, which checks its checksum too.
QByteArray inflatedImageData(const QByteArray &png, qsizetype expectedLength)
{
    QByteArray stream;
    // Chunks start after the 8-byte PNG signature. Each has a 4-byte big-endian length, a 4-byte
    // type, the data and a 4-byte checksum, hence 12 bytes beyond the data. A 13-byte IHDR, for
    // example, moves the position from 8 to 33.
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const auto length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == "IDAT")
            stream += png.mid(at + 8, length);
        at += 12 + length;
    }
    // qUncompress wants the expected size as four big-endian bytes ahead of the zlib stream. It
    // returns an empty array for corrupt data, so a broken stream shows up as a wrong size in the
    // caller.
    uchar size[4];
    qToBigEndian(quint32(expectedLength), size);
    return qUncompress(QByteArray(reinterpret_cast<const char *>(size), 4) + stream);
}

} // namespace

// Qt Test runs each slot once per row that the slot of the same name with _data adds. The tests
// share no state: each one that writes files makes its own temporary folder and writer.
class TestSnapshotWriter : public QObject
{
    Q_OBJECT

private slots:
    void pngReadsBackPixelForPixel_data();
    void pngReadsBackPixelForPixel();
    void convertsAndTurnsAtFullSize_data();
    void convertsAndTurnsAtFullSize();
    void snapshotsAreWrittenInTheOrderAsked();
    void failedWriteLeavesNoFile_data();
    void failedWriteLeavesNoFile();
    void takenNamesAreNeverReplaced();
    void destructionWritesWhatIsQueued();
};

void TestSnapshotWriter::pngReadsBackPixelForPixel_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("threads");
    // Picture height and thread count vary together: one row for 8 threads, 300 rows that divide
    // evenly by 4, and 1000 rows that do not divide evenly by 16.
    QTest::newRow("one pixel") << mixedPicture(1, 1, QImage::Format_RGB32) << 8;
    QTest::newRow("one strip") << mixedPicture(101, 63, QImage::Format_RGB32) << 8;
    QTest::newRow("odd width, four strips") << mixedPicture(333, 300, QImage::Format_RGB32) << 4;
    QTest::newRow("last strip shorter") << mixedPicture(64, 1000, QImage::Format_RGB32) << 16;
    QTest::newRow("alpha dropped") << mixedPicture(80, 200, QImage::Format_ARGB32) << 3;
    QTest::newRow("converted first") << mixedPicture(80, 200, QImage::Format_RGB888) << 2;
}

// Strips deflated apart must join into one valid stream, whatever the split.
void TestSnapshotWriter::pngReadsBackPixelForPixel()
{
    QFETCH(QImage, picture);
    QFETCH(int, threads);
    const QByteArray png = encodePng(picture, threads);

    // Each row takes one filter byte plus three bytes per pixel, so 333 x 300 must inflate to 300
    // * (1 + 999) = 300000 bytes. The qsizetype cast makes both sides the same type, as QCOMPARE
    // needs.
    QCOMPARE(inflatedImageData(png, picture.height() * (1 + 3 * qsizetype(picture.width()))).size(),
             picture.height() * (1 + 3 * qsizetype(picture.width())));
    QImage read;
    QVERIFY(read.loadFromData(png, "PNG"));
    // Qt would load a PNG with an alpha channel in a format that has alpha, so RGB32 shows that
    // none was stored.
    QCOMPARE(read.format(), QImage::Format_RGB32);
    QCOMPARE(read, picture.convertToFormat(QImage::Format_RGB32));
}

void TestSnapshotWriter::convertsAndTurnsAtFullSize_data()
{
    QTest::addColumn<QVideoFrame>("frame");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<QString>("layout");
    const QImage picture = quadrantImage(640, 360);
    const struct
    {
        const char *name;
        PixelFormat format;
    } formats[] = {{"YUYV", QVideoFrameFormat::Format_YUYV},
                   {"I420", QVideoFrameFormat::Format_YUV420P},
                   {"NV12", QVideoFrameFormat::Format_NV12}};
    for (const auto &f : formats) {
        const QVideoFrame frame = yuvFrameFromImage(picture, f.format);
        QTest::addRow("%s as seen", f.name) << frame << 0 << false << false << "TL TR / BL BR";
        // The expected layouts fit a clockwise turn followed by the mirror or flip. Here the turn
        // gives "BL TL / BR TR", and swapping left and right then gives "TL BL / TR BR". Mirroring
        // before the turn would give "BR TR / BL TL" instead.
        QTest::addRow("%s 90 mirror", f.name) << frame << 90 << true << false << "TL BL / TR BR";
    }
    // Qt converts what our converter does not know.
    const QVideoFrame bgra = videoFrameFromImage(picture);
    QTest::newRow("BGRA as seen") << bgra << 0 << false << false << "TL TR / BL BR";
    QTest::newRow("BGRA 270 flip") << bgra << 270 << false << true << "TL BL / TR BR";
    QTest::newRow("BGRA 180 mirror") << bgra << 180 << true << false << "BL BR / TL TR";
}

void TestSnapshotWriter::convertsAndTurnsAtFullSize()
{
    QFETCH(QVideoFrame, frame);
    QFETCH(int, rotation);
    QFETCH(bool, mirrored);
    QFETCH(bool, flipped);
    QFETCH(QString, layout);
    // Declared before the writer, so the writer is gone before the folder is removed.
    QTemporaryDir folder;
    const QString path = folder.filePath("still.png");

    SnapshotWriter writer;
    QSignalSpy written(&writer, &SnapshotWriter::written);
    writer.write(frame, {mirrored, flipped, rotation}, path);
    // Spins the event loop until the signal has arrived; the file must not be read before that.
    QTRY_COMPARE(written.size(), 1);
    QCOMPARE(pathOf(written, 0), path);
    QCOMPARE(outcomeOf(written, 0), SnapshotOutcome::Written);

    QImage image;
    QVERIFY(image.load(path, "PNG"));
    const bool turned = rotation == 90 || rotation == 270;
    // A quarter turn swaps the sides, with no scaling.
    QCOMPARE(image.size(), turned ? QSize(360, 640) : QSize(640, 360));
    QCOMPARE(quadrantLayout(image), layout);
    // Full colour, not merely near enough to tell the quadrants apart.
    const int cell = QString(layout).remove("/ ").split(' ').indexOf("TL");
    // Without the "/ ", the layout is a list of cells read row by row, so cell % 2 is the column
    // and cell / 2 the row. The sample is taken at the middle of that quadrant, away from its
    // edges. For "BL BR / TL TR" the cell is 2, which in a 640 x 360 image gives the point (160,
    // 270).
    const QColor topLeft = image.pixelColor((cell % 2 ? 3 : 1) * image.width() / 4,
                                            (cell / 2 ? 3 : 1) * image.height() / 4);
    // Each channel may be off by 3, which leaves room for rounding on the way through YUV.
    QVERIFY2(qAbs(topLeft.red() - kTopLeft.red()) <= 3
                 && qAbs(topLeft.green() - kTopLeft.green()) <= 3
                 && qAbs(topLeft.blue() - kTopLeft.blue()) <= 3,
             qPrintable(topLeft.name()));
}

// Clicks during a running save queue up behind it; each is reported once written.
void TestSnapshotWriter::snapshotsAreWrittenInTheOrderAsked()
{
    QTemporaryDir folder;
    const QString large = folder.filePath("large.png");
    const QString small = folder.filePath("small.png");
    SnapshotWriter writer;
    QSignalSpy written(&writer, &SnapshotWriter::written);
    // The large frame goes first: if the two saves ran side by side, the small one would likely
    // finish first and the order check would fail.
    writer.write(yuvFrameFromImage(quadrantImage(3840, 2160), QVideoFrameFormat::Format_YUYV), {},
                 large);
    writer.write(videoFrameFromImage(quadrantImage(64, 36)), {}, small);
    // Encoding a 3840 x 2160 picture can outlast the default timeout on a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 2, 20000);

    QCOMPARE(pathOf(written, 0), large);
    QCOMPARE(outcomeOf(written, 0), SnapshotOutcome::Written);
    QCOMPARE(pathOf(written, 1), small);
    QCOMPARE(outcomeOf(written, 1), SnapshotOutcome::Written);
    QCOMPARE(QImage(large).size(), QSize(3840, 2160));
    QCOMPARE(QImage(small).size(), QSize(64, 36));
    // Also shows that no temporary file stays behind.
    QCOMPARE(entriesOf(folder.path()), QStringList({"large.png", "small.png"}));
}

void TestSnapshotWriter::failedWriteLeavesNoFile_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QVideoFrame>("frame");
    QTest::addColumn<SnapshotOutcome>("outcome");
    const QVideoFrame picture = videoFrameFromImage(quadrantImage(64, 36));
    QTest::newRow("folder missing") << "missing" << picture << SnapshotOutcome::WriteFailed;
    // Root writes through permission bits, but nobody creates files in /proc.
    QTest::newRow("folder in /proc") << "proc" << picture << SnapshotOutcome::WriteFailed;
    // An empty folder name means the temporary folder itself, which can be written to, so here the
    // failure has to come from the frame.
    QTest::newRow("JPEG frame without a picture")
        << "" << QVideoFrame(QVideoFrameFormat(QSize(64, 36), QVideoFrameFormat::Format_Jpeg))
        << SnapshotOutcome::NoPicture;
    QTest::newRow("frame of no known pixel format")
        << "" << QVideoFrame(QVideoFrameFormat(QSize(64, 36), QVideoFrameFormat::Format_Invalid))
        << SnapshotOutcome::NoPicture;
}

void TestSnapshotWriter::failedWriteLeavesNoFile()
{
    QFETCH(QString, folder);
    QFETCH(QVideoFrame, frame);
    QFETCH(SnapshotOutcome, outcome);
    QTemporaryDir home;
    QString target = home.path();
    if (folder == "proc") {
        // The link makes /proc/self reachable under the temporary folder, so the path is built as
        // in the other rows while the file would land in /proc.
        QVERIFY(QFile::link("/proc/self", home.filePath("proc")));
        target = home.filePath("proc");
    } else if (!folder.isEmpty()) {
        // Only the path is built; the folder is deliberately not created.
        target = home.filePath(folder);
    }
    const QString path = QDir(target).filePath("still.png");

    SnapshotWriter writer;
    QSignalSpy written(&writer, &SnapshotWriter::written);
    writer.write(frame, {}, path);
    QTRY_COMPARE(written.size(), 1);
    // A failed write still reports the path that was asked for.
    QCOMPARE(pathOf(written, 0), path);
    QCOMPARE(outcomeOf(written, 0), outcome);
    QVERIFY(!QFileInfo::exists(path));
    // Apart from the link made above, the folder must be empty. This also means the writer may not
    // create a missing folder.
    QCOMPARE(entriesOf(home.path()), folder == "proc" ? QStringList {"proc"} : QStringList());
}

// Snapshots asked for under one name, the first of them before the second is written, and a
// file of that name already there: each gets a name of its own and nothing is replaced.
void TestSnapshotWriter::takenNamesAreNeverReplaced()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("still.png");
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::WriteOnly) && kept.write("kept") == 4);
    // Closing flushes the content to disk before the writer looks at the name, and lets the file
    // be reopened for reading below.
    kept.close();
    const QVideoFrame frame = videoFrameFromImage(quadrantImage(64, 36));

    SnapshotWriter writer;
    QSignalSpy written(&writer, &SnapshotWriter::written);
    // Both calls ask for still.png without waiting in between. That name is taken, so the first
    // save gets still_2.png and the second still_3.png.
    writer.write(frame, {}, path);
    writer.write(frame, {}, path);
    QTRY_COMPARE(written.size(), 2);

    // The signal carries the name really used, not the one asked for, so receivers must take the
    // path from it.
    QCOMPARE(pathOf(written, 0), folder.filePath("still_2.png"));
    QCOMPARE(outcomeOf(written, 0), SnapshotOutcome::Written);
    QCOMPARE(pathOf(written, 1), folder.filePath("still_3.png"));
    QCOMPARE(outcomeOf(written, 1), SnapshotOutcome::Written);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // The old content proves that the file was not overwritten, which its mere presence would not.
    QCOMPARE(kept.readAll(), QByteArray("kept"));
    QCOMPARE(QImage(folder.filePath("still_2.png")).size(), QSize(64, 36));
    QCOMPARE(QImage(folder.filePath("still_3.png")).size(), QSize(64, 36));
    QCOMPARE(entriesOf(folder.path()), QStringList({"still.png", "still_2.png", "still_3.png"}));
}

// A window that closes right after a click still leaves every snapshot on disk.
void TestSnapshotWriter::destructionWritesWhatIsQueued()
{
    QTemporaryDir folder;
    const QVideoFrame frame
        = yuvFrameFromImage(quadrantImage(1920, 1080), QVideoFrameFormat::Format_YUYV);
    // Held by pointer so that the test can destroy the writer at a chosen moment.
    auto writer = std::make_unique<SnapshotWriter>();
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << folder.filePath(QStringLiteral("still-%1.png").arg(i));
        writer->write(frame, {}, paths.last());
    }
    // The destructor may return only once all three files are complete. Nothing below waits or
    // spins the event loop, so a save still running would make the load fail.
    writer.reset();

    for (const QString &path : paths) {
        QImage image;
        QVERIFY2(image.load(path, "PNG"), qPrintable(path));
        QCOMPARE(image.size(), QSize(1920, 1080));
    }
    QCOMPARE(entriesOf(folder.path()).size(), 3);
}

// Unlike the guiless variant, this main creates an application object with GUI support when the
// test is built with Qt Gui.
QTEST_MAIN(TestSnapshotWriter)
#include "tst_snapshotwriter.moc"
