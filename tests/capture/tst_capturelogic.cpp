// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/capturepaths.h"
#include "capture/recordingformat.h"
#include "capture/recordingtime.h"
#include "capture/savedfiletext.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QtTest>

using VideoCodec = QMediaFormat::VideoCodec;

// Checks the capture helpers that need neither a camera nor a window: texts, file names, folders,
// the codec choice, disk limits and the verdict on a finished file. A slot ending in _data fills a
// table, and Qt Test then runs the slot of the same name without that ending once per row. A row
// is read back with QFETCH by column name and type, so a column has to be renamed or retyped in
// both places. The slots share no fields, and those that write to disk do so in a temporary folder
// of their own.
class TestCaptureLogic : public QObject
{
    Q_OBJECT

private slots:
    void recordingTime_data();
    void recordingTime();
    void fileNames();
    void savedFileText_data();
    void savedFileText();
    void freeFileName_data();
    void freeFileName();
    void outputDirectoryFollowsTheUserFolders();
    void createMissingDirectory_data();
    void createMissingDirectory();
    void videoCodec_data();
    void videoCodec();
#ifndef Q_OS_WIN
    // The Linux backends' choice, which the program overrides. On Windows, Media Foundation's
    // encoders decide (under Wine there are none).
    void thisPlatformRecordsH264();
#endif
    void diskSpace_data();
    void diskSpace();
    void lostFrames_data();
    void lostFrames();
    void filePlays_data();
    void filePlays();
};

void TestCaptureLogic::recordingTime_data()
{
    // The value streamed into a column must have exactly the column's type, hence the qint64(...)
    // around plain numbers in this table and the ones below.
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << qint64(0) << "00:00:00";
    // Whole seconds are cut, not rounded: 59,999 / 1000 gives 59.
    QTest::newRow("59 999 ms are still 59 s") << qint64(59'999) << "00:00:59";
    QTest::newRow("one minute") << qint64(60'000) << "00:01:00";
    // 3725 = 1 * 3600 + 2 * 60 + 5.
    QTest::newRow("3725 s") << qint64(3'725'000) << "01:02:05";
    // This is a length and not a time of day, so 86,400 s must not come back as 00:00:00.
    QTest::newRow("a day does not wrap") << qint64(24) * 3'600'000 << "24:00:00";
    // The hours have at least two digits, not exactly two: 360,000 s makes the field grow.
    QTest::newRow("100 h take three digits") << qint64(100) * 3'600'000 << "100:00:00";
}

void TestCaptureLogic::recordingTime()
{
    QFETCH(qint64, durationMs);
    QFETCH(QString, text);
    QCOMPARE(recordingTimeText(durationMs), text);
}

void TestCaptureLogic::fileNames()
{
    // 45 ms must be padded to 045. The snapshot name carries milliseconds while the recording name
    // stops at the second, so two recordings begun within one second get the same name here;
    // freeFilePath() tells them apart later.
    const QDateTime time(QDate(2025, 1, 31), QTime(14, 25, 30, 45));
    QCOMPARE(snapshotFileName(time), QStringLiteral("截图_20250131_142530_045.png"));
    QCOMPARE(recordingFileName(time), QStringLiteral("录像_20250131_142530.mp4"));
    // Month, day, hour, minute, second and millisecond are all a single digit or two short here,
    // which shows that every field keeps its leading zeros.
    const QDateTime morning(QDate(2025, 3, 4), QTime(7, 8, 9, 5));
    QCOMPARE(snapshotFileName(morning), QStringLiteral("截图_20250304_070809_005.png"));
    // 5 + 900 = 905 ms still belongs to second 09: the name drops the milliseconds instead of
    // rounding up to 10.
    QCOMPARE(recordingFileName(morning.addMSecs(900)), QStringLiteral("录像_20250304_070809.mp4"));
}

// The rows give the room as a text and not in pixels, so they hold for whatever font the machine
// puts behind the one asked for.
void TestCaptureLogic::savedFileText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("path");
    // The width as the text that must fit in it.
    QTest::addColumn<QString>("room");
    QTest::addColumn<QStringList>("lines"); // each line's start; "…" where the folder is shortened
    const QString name = QStringLiteral("截图_20270101_120000_000.png");
    const QString deep = QStringLiteral("/home/user/图片/Lumivia/a/deep/folder/") + name;
    const QString saved = QStringLiteral("截图已保存：%1");
    const QString lost = QStringLiteral("录像已保存：%1（丢失了 2 帧）");
    // The room is exactly as wide as the message, so an equal width still counts as fitting.
    QTest::newRow("fits: as it is") << saved << "/tmp/" + name << "截图已保存：/tmp/" + name
                                    << QStringList {"截图已保存：/tmp/" + name};
    // The room holds the path but not the words in front of it: the line breaks after the colon
    // and the folder stays unshortened.
    QTest::newRow("a second line fits the whole path")
        << saved << deep << deep << QStringList {"截图已保存：", "/home/user/"};
    // The expected start is just "/h", because how many letters of the folder survive depends on
    // the widths of the font.
    QTest::newRow("the folder is shortened in the middle")
        << saved << deep << "/home/…/folder/" + name << QStringList {"截图已保存：", "/h"};
    QTest::newRow("too narrow for the name: the name stays whole")
        << saved << deep << "截图已保存：" << QStringList {"截图已保存：", "…/" + name};
    // The room is the path plus the note, so the note stays on the second line.
    QTest::newRow("what follows the path stays beside it")
        << lost << deep << "/home/user/图片/Lumivia/a/deep/folder/" + name + "（丢失了 2 帧）"
        << QStringList {"录像已保存：", "/home/user/"};
    // Here a shortened path fits but not with the note beside it, so the note takes a third line.
    QTest::newRow("what follows the path goes below where it does not fit")
        << lost << deep << "/home/…/" + name
        << QStringList {"录像已保存：", "/", "（丢失了 2 帧）"};
}

void TestCaptureLogic::savedFileText()
{
    QFETCH(QString, message);
    QFETCH(QString, path);
    QFETCH(QString, room);
    QFETCH(QStringList, lines);
    // The card shows paths as the platform writes them.
    room = QDir::toNativeSeparators(room);
    for (QString &line : lines)
        line = QDir::toNativeSeparators(line);
    // The same metrics measure the room and are handed to the function, which makes the two widths
    // comparable.
    const QFontMetrics metrics(QFont(QStringLiteral("Sans"), 10));
    const int width = metrics.horizontalAdvance(room);
    // The slot has the same name as the function under test and would hide it; the leading ::
    // reaches the free function.
    const QStringList shown = ::savedFileText(message, path, metrics, width).split('\n');

    // Compared first, since shown.at(i) below needs as many lines as expected.
    QCOMPARE(shown.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        QVERIFY2(shown.at(i).startsWith(lines.at(i)), qPrintable(shown.at(i)));
        // Only a name wider than the room itself is wider than the room.
        QVERIFY2(metrics.horizontalAdvance(shown.at(i)) <= width
                     || shown.at(i) == QDir::toNativeSeparators("…/" + QFileInfo(path).fileName()),
                 qPrintable(shown.at(i)));
    }
    const QString fileName = QFileInfo(path).fileName();
    const auto pathLine
        = std::find_if(shown.begin(), shown.end(),
                       [&fileName](const QString &line) { return line.contains(fileName); });
    QVERIFY(pathLine != shown.end());
    // The two conditions must agree: the folder is shortened exactly when the whole path is wider
    // than a line. In the row whose room is the path itself the widths are equal, so no "…" may
    // appear.
    QCOMPARE(pathLine->contains("…"), metrics.horizontalAdvance(path) > width);
    // Except where the whole message fits, the first line is just the text before the path. For
    // "截图已保存：%1" the marker is at index 6, so those six characters are expected.
    if (room != message.arg(QDir::toNativeSeparators(path)))
        QCOMPARE(shown.first(), message.left(message.indexOf("%1")));
}

// A taken name gets a number, counted from 2 and placed in front of the suffix.
void TestCaptureLogic::freeFileName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("free");
    const QString recording = QStringLiteral("录像_20270101_231712.mp4");
    QTest::newRow("free: the plain name") << recording << QStringList() << recording;
    QTest::newRow("taken: the second")
        << recording << QStringList {recording} << QStringLiteral("录像_20270101_231712_2.mp4");
    // With the plain name and _3 taken the answer is _2: the search climbs from the lowest number
    // and does not continue after the highest.
    QTest::newRow("a gap is filled")
        << recording << QStringList {recording, QStringLiteral("录像_20270101_231712_3.mp4")}
        << QStringLiteral("录像_20270101_231712_2.mp4");
    // The plain name and the numbers 2 to 10 make ten taken names, so 11 is the first free one.
    QStringList ten {QStringLiteral("截图_20270101_231712_045.png")};
    for (int n = 2; n <= 10; ++n)
        ten << QStringLiteral("截图_20270101_231712_045_%1.png").arg(n);
    QTest::newRow("past ten") << ten.first() << ten
                              << QStringLiteral("截图_20270101_231712_045_11.png");
    QTest::newRow("only the last dot starts the suffix")
        << "report.v1.txt" << QStringList {"report.v1.txt"} << "report.v1_2.txt";
    QTest::newRow("no suffix") << "notes" << QStringList {"notes"} << "notes_2";
    // The dot is at index 0. Taken as the start of a suffix it would give "_2.notes".
    QTest::newRow("a hidden file's dot is its name")
        << ".notes" << QStringList {".notes"} << ".notes_2";
}

void TestCaptureLogic::freeFileName()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, taken);
    QFETCH(QString, free);
    QCOMPARE(
        firstFreeFileName(fileName, [&taken](const QString &name) { return taken.contains(name); }),
        free);

    // The same row again with real files: the taken names become empty files, and freeFilePath()
    // has to find them on the disk and return the free name inside the given folder.
    QTemporaryDir folder;
    for (const QString &name : taken) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(freeFilePath(folder.path(), fileName), folder.filePath(free));
}

// Qt reads XDG_PICTURES_DIR and XDG_VIDEOS_DIR from user-dirs.dirs under XDG_CONFIG_HOME.
void TestCaptureLogic::outputDirectoryFollowsTheUserFolders()
{
#ifdef Q_OS_WIN
    // The user's known folders, which a test cannot move.
    QCOMPARE(outputDirectory(QStandardPaths::PicturesLocation),
             QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/Lumivia");
    QCOMPARE(outputDirectory(QStandardPaths::MoviesLocation),
             QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + "/Lumivia");
#else
    // The XDG user folders, as user-dirs.dirs names them.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray oldConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", root.filePath("config").toLocal8Bit());
    // The folder has to be there first, as opening a file for writing does not create its parents.
    QVERIFY(QDir(root.path()).mkpath("config"));
    QFile dirs(root.filePath("config/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write(QStringLiteral("XDG_PICTURES_DIR=\"%1\"\nXDG_VIDEOS_DIR=\"%2\"\n")
                   .arg(root.filePath("Bilder"), root.filePath("Filme"))
                   .toUtf8());
    // Closing flushes the buffered lines, so that Qt finds them when it reads the file below.
    dirs.close();

    QCOMPARE(outputDirectory(QStandardPaths::PicturesLocation), root.filePath("Bilder/Lumivia"));
    QCOMPARE(outputDirectory(QStandardPaths::MoviesLocation), root.filePath("Filme/Lumivia"));
    // Asking for the output folder must not create it; that is left to createMissingDirectory().
    QVERIFY(!QFileInfo::exists(root.filePath("Bilder")));
    qputenv("XDG_CONFIG_HOME", oldConfigHome);
#endif
}

void TestCaptureLogic::createMissingDirectory_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("created");
    QTest::newRow("missing parents are created") << "Pictures/Lumivia" << true;
    // True means that the folder is there afterwards, not that the call has made it.
    QTest::newRow("an existing folder is kept") << "existing" << true;
    // A regular file in the way stops mkpath even for root, unlike a chmod.
    QTest::newRow("parent is a regular file") << "file/Lumivia" << false;
    QTest::newRow("the folder path is a regular file") << "file" << false;
}

void TestCaptureLogic::createMissingDirectory()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, created);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir("existing"));
    QFile file(root.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const QString path = root.filePath(relativePath);
    QCOMPARE(::createMissingDirectory(path), created);
    // The answer must match the disk. In the last row something does exist at the path, but as a
    // regular file, so isDir() is false like the result.
    QCOMPARE(QFileInfo(path).isDir(), created);
}

void TestCaptureLogic::videoCodec_data()
{
    QTest::addColumn<QMediaFormat::FileFormat>("container");
    QTest::addColumn<VideoCodec>("defaultCodec");
    QTest::addColumn<QList<VideoCodec>>("encodable");
    QTest::addColumn<VideoCodec>("chosen");
    const QList<VideoCodec> both {VideoCodec::H264, VideoCodec::H265};
    QTest::newRow("H.265 in MP4 becomes H.264")
        << QMediaFormat::MPEG4 << VideoCodec::H265 << both << VideoCodec::H264;
    QTest::newRow("H.265 stays without an H.264 encoder")
        << QMediaFormat::MPEG4 << VideoCodec::H265 << QList<VideoCodec> {VideoCodec::H265}
        << VideoCodec::H265;
    QTest::newRow("an H.264 default stays")
        << QMediaFormat::MPEG4 << VideoCodec::H264 << both << VideoCodec::H264;
    QTest::newRow("another container keeps its codec")
        << QMediaFormat::Matroska << VideoCodec::H265 << both << VideoCodec::H265;
    // MP4 and an H.264 encoder alone do not bring the change; the default has to be H.265 as well.
    QTest::newRow("VP9 stays") << QMediaFormat::MPEG4 << VideoCodec::VP9 << both << VideoCodec::VP9;
}

void TestCaptureLogic::videoCodec()
{
    QFETCH(QMediaFormat::FileFormat, container);
    QFETCH(VideoCodec, defaultCodec);
    QFETCH(QList<VideoCodec>, encodable);
    QFETCH(VideoCodec, chosen);
    QCOMPARE(recordingVideoCodec(container, defaultCodec, encodable), chosen);
}

#ifndef Q_OS_WIN
// On this platform the layer's own choice is H.265 in MP4; the recorder is given H.264 in MP4.
void TestCaptureLogic::thisPlatformRecordsH264()
{
    // An empty format resolved for encoding shows what the layer picks when nobody asks for a
    // codec. Should that default change one day, the first two checks fail and tell that the
    // override needs another look.
    QMediaFormat resolved;
    resolved.resolveForEncoding(QMediaFormat::RequiresVideo);
    QCOMPARE(resolved.fileFormat(), QMediaFormat::MPEG4);
    QCOMPARE(resolved.videoCodec(), VideoCodec::H265);

    const QMediaFormat format = recordingMediaFormat();
    QCOMPARE(format.fileFormat(), QMediaFormat::MPEG4);
    QCOMPARE(format.videoCodec(), VideoCodec::H264);
}
#endif

void TestCaptureLogic::diskSpace_data()
{
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<qint64>("bytesAvailable");
    QTest::addColumn<bool>("roomToRecord");
    QTest::addColumn<bool>("diskFull");
    const qint64 mb = 1024 * 1024;
    QTest::newRow("plenty") << "Internal data stream error." << 10 * kRecordingReserveBytes << true
                            << false;
    QTest::newRow("exactly the reserve") << "" << kRecordingReserveBytes << true << false;
    // The limit itself is enough and one byte less is not. Too little room to record is still not
    // a full disk, so the last column stays false.
    QTest::newRow("a byte under the reserve") << "" << kRecordingReserveBytes - 1 << false << false;
    // -1 stands for a free space that could not be read.
    QTest::newRow("unknown space never stops a recording") << "" << qint64(-1) << true << false;
    QTest::newRow("nothing left, whatever the text")
        << "Internal data stream error." << qint64(0) << false << true;
    // 1,048,575 bytes count as full even without any error text.
    QTest::newRow("under a megabyte") << "" << mb - 1 << false << true;
    // 2 MB are above the limit for a full disk, so the text decides here. This row and the next
    // differ in case and wording after "no space left", and both must be recognised.
    QTest::newRow("GStreamer says so")
        << "No space left on the resource." << 2 * mb << false << true;
    QTest::newRow("GStreamer says so, space unknown")
        << "Error while writing: no space left on device" << qint64(-1) << true << true;
}

void TestCaptureLogic::diskSpace()
{
    QFETCH(QString, errorText);
    QFETCH(qint64, bytesAvailable);
    QFETCH(bool, roomToRecord);
    QFETCH(bool, diskFull);
    QCOMPARE(hasRoomToRecord(bytesAvailable), roomToRecord);
    QCOMPARE(recordingErrorMeansDiskFull(errorText, bytesAvailable), diskFull);
}

// A few missing frames are tolerated: up to 1 % of those delivered, or up to three in a short
// clip. Beyond that the whole difference is reported and not just the excess: 1000 - 990 = 10
// gives 0, but 1000 - 989 = 11 gives 11.
void TestCaptureLogic::lostFrames_data()
{
    QTest::addColumn<qint64>("delivered");
    QTest::addColumn<qint64>("kept");
    QTest::addColumn<qint64>("lost");
    QTest::newRow("all kept") << qint64(207) << qint64(207) << qint64(0);
    QTest::newRow("1080p30: 195 of 207") << qint64(207) << qint64(195) << qint64(12);
    QTest::newRow("4K30: 93 of 224") << qint64(224) << qint64(93) << qint64(131);
    QTest::newRow("8192 square: 2 of 37") << qint64(37) << qint64(2) << qint64(35);
    QTest::newRow("99 % kept is enough") << qint64(1000) << qint64(990) << qint64(0);
    QTest::newRow("just under 99 %") << qint64(1000) << qint64(989) << qint64(11);
    QTest::newRow("a short clip loses its ends") << qint64(60) << qint64(57) << qint64(0);
    // 60 - 57 = 3 was tolerated in the row above; 60 - 56 = 4 is not, and all four are reported.
    QTest::newRow("one more than its ends") << qint64(60) << qint64(56) << qint64(4);
    QTest::newRow("the file holds more than was counted") << qint64(60) << qint64(62) << qint64(0);
    QTest::newRow("frames not counted") << qint64(0) << qint64(62) << qint64(0);
    // -1 is no count, so nothing can be said about losses. The 0 in the next row is a count, and
    // there all 37 frames are lost.
    QTest::newRow("file unreadable") << qint64(207) << qint64(-1) << qint64(0);
    QTest::newRow("nothing in the file") << qint64(37) << qint64(0) << qint64(37);
}

void TestCaptureLogic::lostFrames()
{
    QFETCH(qint64, delivered);
    QFETCH(qint64, kept);
    QFETCH(qint64, lost);
    QCOMPARE(lostRecordingFrames(delivered, kept), lost);
}

// -1 means that the file has no such track, 0 that the track is there without a frame.
void TestCaptureLogic::filePlays_data()
{
    QTest::addColumn<qint64>("pictureFrames");
    QTest::addColumn<qint64>("soundFrames");
    QTest::addColumn<bool>("recordedSound");
    QTest::addColumn<bool>("plays");
    QTest::newRow("picture and sound") << qint64(90) << qint64(140) << true << true;
    QTest::newRow("picture without sound") << qint64(90) << qint64(-1) << false << true;
    QTest::newRow("no picture frames") << qint64(0) << qint64(140) << true << false;
    QTest::newRow("no picture track") << qint64(-1) << qint64(140) << true << false;
    QTest::newRow("no index at all") << qint64(-1) << qint64(-1) << false << false;
    QTest::newRow("an empty sound track") << qint64(90) << qint64(0) << true << false;
    // Sound was recorded in this row and the one above. A track present but empty spoils the file;
    // a track that is absent leaves a picture that plays.
    QTest::newRow("the sound track left out") << qint64(90) << qint64(-1) << true << true;
}

void TestCaptureLogic::filePlays()
{
    QFETCH(qint64, pictureFrames);
    QFETCH(qint64, soundFrames);
    QFETCH(bool, recordedSound);
    QFETCH(bool, plays);
    QCOMPARE(recordingFilePlays(pictureFrames, soundFrames, recordedSound), plays);
}

// Font metrics need a GUI application object, which QTEST_MAIN creates before the slots run.
QTEST_MAIN(TestCaptureLogic)
#include "tst_capturelogic.moc"
