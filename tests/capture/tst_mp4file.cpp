// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/mp4file.h"
#include "support/mediadiscoverer.h"

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Builds small MP4 files byte by byte and checks what the MP4 functions read from them and write
// into them. The builders nest from the inside out: boxes of fields go into containers, containers
// into a track, and tracks into an index that follows or precedes a filler media box. Several
// tests that write compare the file's bytes before and after, so a change in the wrong place shows
// as well as a missing one. Where another player has to agree, a recorded fragmented file is used,
// and that comparison is left out on Windows.
QByteArray box(const char *type, int payload)
{
    QByteArray bytes(8, '\0');
    // The size counts the 8 header bytes too: box("ftyp", 16) is 24 bytes long and says 24.
    qToBigEndian<quint32>(quint32(8 + payload), bytes.data());
    // The type must have exactly four characters; a longer one would make the array grow and push
    // the payload away from where the size says it is.
    bytes.replace(4, 4, type);
    return bytes + QByteArray(payload, 'x');
}

// A media box still open: size 0 means "to the end of the file".
QByteArray openBox(const char *type, int payload)
{
    // The payload is still written in full; just the size field is overwritten, as in a file whose
    // writer has not come back to fill it in.
    QByteArray bytes = box(type, payload);
    qToBigEndian<quint32>(0, bytes.data());
    return bytes;
}

// A 32-bit size of 1 means that the real size follows the type as 64 bits. The header is then 16
// bytes, so largeBox("mdat", 500) says 516.
QByteArray largeBox(const char *type, int payload)
{
    QByteArray bytes(16, '\0');
    qToBigEndian<quint32>(1, bytes.data());
    bytes.replace(4, 4, type);
    qToBigEndian<quint64>(quint64(16 + payload), bytes.data() + 8);
    return bytes + QByteArray(payload, 'x');
}

// The size is taken from the finished children, so inner boxes have to be complete before they are
// wrapped. Changing a child afterwards would leave the sizes around it wrong.
QByteArray container(const char *type, const QByteArray &children)
{
    QByteArray bytes(8, '\0');
    qToBigEndian<quint32>(quint32(8 + children.size()), bytes.data());
    bytes.replace(4, 4, type);
    return bytes + children;
}

// The layout is the same as a container's; the separate name tells the reader that the contents
// are fields and not further boxes.
QByteArray payloadBox(const char *type, const QByteArray &payload)
{
    return container(type, payload);
}

QByteArray uint32Bytes(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

// A track whose handler is handlerType and whose sample table holds frameCount samples.
QByteArray track(const char *handlerType, quint32 frameCount, quint32 id = 1)
{
    // Version 0: version and flags, two 32-bit times, then the track id.
    const QByteArray trackHeader = QByteArray(12, '\0') + uint32Bytes(id) + QByteArray(68, '\0');
    // In hdlr the handler type comes after 4 bytes of version and flags and 4 reserved bytes,
    // hence offset 8.
    QByteArray handler(12, '\0');
    handler.replace(8, 4, handlerType);
    // In stsz the sample count is at offset 8, after version and flags and a common sample size.
    // That size is 0 here, yet no table of sizes follows, so a track of 4000 samples costs no more
    // bytes than one of 3.
    QByteArray sizes(12, '\0');
    qToBigEndian<quint32>(frameCount, sizes.data() + 8);
    const QByteArray table = container("stbl", payloadBox("stsd", "x") + payloadBox("stsz", sizes));
    return container("trak",
                     payloadBox("tkhd", trackHeader)
                         + container("mdia",
                                     box("mdhd", 24) + payloadBox("hdlr", handler + "name")
                                         + container("minf", table)));
}

// A fragment holding sampleCount samples of the track with the given id, in two runs.
QByteArray fragment(quint32 id, quint32 sampleCount)
{
    const QByteArray flags(4, '\0');
    // Two runs make a reader add them up instead of taking the first: 15 samples become runs of 7
    // and 8.
    const quint32 first = sampleCount / 2;
    const QByteArray runs = payloadBox("trun", flags + uint32Bytes(first))
        + payloadBox("trun", flags + uint32Bytes(sampleCount - first));
    // The track id in tfhd is what ties the samples to a track of the index; the fragment itself
    // does not say whether it holds sound or picture.
    return container("moof",
                     box("mfhd", 8)
                         + container("traf", payloadBox("tfhd", flags + uint32Bytes(id)) + runs));
}

// A field of a box: 4 bytes, or 8 in a box of version 1.
QByteArray field(quint64 value, bool wide)
{
    QByteArray bytes(wide ? 8 : 4, '\0');
    if (wide)
        qToBigEndian<quint64>(value, bytes.data());
    else
        qToBigEndian<quint32>(quint32(value), bytes.data());
    return bytes;
}

// mvhd or mdhd: version and flags, creation and modification times, timescale, duration.
QByteArray timeHeader(const char *type, quint32 timescale, quint64 duration, bool wide)
{
    // With 4-byte fields this makes 4 + 8 + 4 + 4 + 80 = 100 bytes, with wide ones 4 + 16 + 4 + 8
    // + 80 = 112. A reader must therefore look at the version before it can find the timescale or
    // the duration.
    return payloadBox(type,
                      QByteArray(1, wide ? '\x01' : '\0') + QByteArray(3, '\0')
                          + QByteArray(wide ? 16 : 8, '\0') + uint32Bytes(timescale)
                          + field(duration, wide) + QByteArray(80, '\0'));
}

// One entry of an edit list. Its two numbers use different clocks: the duration counts in the
// movie's timescale, the media time in the track's own.
struct Edit
{
    quint64 segmentDuration = 0;
    qint64 mediaTime = -1; // -1: an empty edit
};

// A track of a kind with its length (tkhd, in the movie's timescale), its media's timescale and
// an edit list (none when edits is empty), each box of version 1 when wide.
QByteArray editedTrack(const char *handlerType, quint32 id, quint64 length, quint32 mediaScale,
                       const QList<Edit> &edits, bool wide)
{
    // Shared by tkhd and elst, so that the version in both boxes matches the width of the fields
    // written after it.
    const QByteArray version = QByteArray(1, wide ? '\x01' : '\0') + QByteArray(3, '\0');
    // tkhd: version and flags, two times, the track id, 4 reserved bytes, the duration, the rest.
    const QByteArray trackHeader = version + QByteArray(wide ? 16 : 8, '\0') + uint32Bytes(id)
        + QByteArray(4, '\0') + field(length, wide) + QByteArray(60, '\0');
    QByteArray list = version + uint32Bytes(quint32(edits.size()));
    // An entry takes 12 bytes, or 20 when wide. A media time of -1 stays -1 in either width,
    // because cutting it to 32 bits leaves all bits set. The last field is the playing rate in
    // 16.16 fixed point, so 0x10000 is normal speed.
    for (const Edit &edit : edits)
        list += field(edit.segmentDuration, wide) + field(quint64(edit.mediaTime), wide)
            + uint32Bytes(0x10000);
    QByteArray handler(12, '\0');
    handler.replace(8, 4, handlerType);
    // The sample table is filler here, its count included, so these tracks suit tests of lengths
    // and edits but not of frame counts.
    const QByteArray table = container("stbl", payloadBox("stsd", "x") + box("stsz", 12));
    // The length in mdhd is 480000 whatever the edits are. Comparing whole files thus also shows
    // that the media's own length was left alone.
    return container(
        "trak",
        payloadBox("tkhd", trackHeader)
            + (edits.isEmpty() ? QByteArray() : container("edts", payloadBox("elst", list)))
            + container("mdia",
                        timeHeader("mdhd", mediaScale, 480000, wide)
                            + payloadBox("hdlr", handler + "name") + container("minf", table)));
}

// A file with a movie of 3000 units a second and a sound track of 48000.
QByteArray soundClip(quint64 movieLength, const QByteArray &tracks, bool wide = false)
{
    // The same builder makes both the input and the expected result of a test, so the two differ
    // just in the lengths and tracks passed in. A movieLength of 30000 is 10 seconds.
    return box("ftyp", 16) + box("mdat", 500)
        + container("moov", timeHeader("mvhd", 3000, movieLength, wide) + tracks);
}

// The file is closed, and so written out, when the function returns. The path is returned even if
// opening failed, which then shows in the checks that read the file. A second call with the same
// directory replaces the first clip.
QString writeClip(const QTemporaryDir &dir, const QByteArray &bytes)
{
    QFile file(dir.filePath("clip.mp4"));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return file.fileName();
}

// A file that cannot be opened gives the same empty array as an empty file, so a comparison with
// expected bytes fails instead of crashing.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The test tables carry this type in QList<Edit> columns. The macro has to be used outside any
// namespace, so it cannot sit next to the struct.
Q_DECLARE_METATYPE(Edit)

class TestMp4File : public QObject
{
    Q_OBJECT

private slots:
    void finished_data();
    void finished();
    void waitingEndsWhenTheIndexIsWritten();
    void trackWithoutFormat_data();
    void trackWithoutFormat();
    void videoFrameCount_data();
    void videoFrameCount();
    void h264ChromaFormat_data();
    void h264ChromaFormat();
    void fragmentedFileGetsItsWholeLength();
    void fileWithoutFragmentsKeepsItsLength();
    void videoRotation_data();
    void videoRotation();
    void rotationNeedsAVideoTrack_data();
    void rotationNeedsAVideoTrack();
    void turnedFileShowsTurned();
    void soundEncoderDelay_data();
    void soundEncoderDelay();
    void soundEncoderDelayNeedsAnEditedSoundTrack_data();
    void soundEncoderDelayNeedsAnEditedSoundTrack();
};

void TestMp4File::finished_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("finished");

    const QByteArray ftyp = box("ftyp", 16);
    QTest::newRow("header, media and index") << ftyp + box("mdat", 500) + box("moov", 80) << true;
    QTest::newRow("index before the media") << ftyp + box("moov", 80) + box("mdat", 500) << true;
    QTest::newRow("64-bit media size") << ftyp + largeBox("mdat", 500) + box("moov", 80) << true;
    QTest::newRow("media still open") << ftyp + openBox("mdat", 500) << false;
    QTest::newRow("no index yet") << ftyp + box("mdat", 500) << false;
    // The index would be 88 bytes long; its header still says so, but the file ends after 40 of
    // them.
    QTest::newRow("index half written")
        << ftyp + box("mdat", 500) + box("moov", 80).left(40) << false;
    // A size of 0 makes the media box reach to the end of the file, so the index bytes behind it
    // still count as media.
    QTest::newRow("media size not yet fixed up")
        << ftyp + openBox("mdat", 500) + box("moov", 80) << false;
    // The box claims 4 bytes, less than its own 8-byte header. The explicit length 8 is needed
    // because the literal starts with zero bytes.
    QTest::newRow("box smaller than its header") << ftyp + QByteArray("\0\0\0\4moov", 8) << false;
    QTest::newRow("empty file") << QByteArray() << false;
    // Every box is complete here, yet a fragmented file does not count as finished.
    QTest::newRow("fragments after the index")
        << ftyp + box("mdat", 500) + box("moov", 80) + box("moof", 60) + box("mdat", 500) << false;
}

void TestMp4File::finished()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, finished);
    // The same bytes are judged in memory and then from disk, and both ways must give the same
    // answer.
    QCOMPARE(isFinishedMp4(bytes, bytes.size()), finished);

    QTemporaryDir dir;
    QCOMPARE(isFinishedMp4File(writeClip(dir, bytes)), finished);
}

void TestMp4File::waitingEndsWhenTheIndexIsWritten()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(box("ftyp", 16) + box("mdat", 500));
    // QFile keeps small writes in its buffer; without the flush another reader of the file might
    // not see these boxes yet.
    file.flush();
    QVERIFY(!waitForFinishedMp4(path, 30));

    file.write(box("moov", 80));
    file.flush();
    // The index is on disk before the wait begins, so the second is an upper bound and not a time
    // that has to pass.
    QVERIFY(waitForFinishedMp4(path, 1000));
    QVERIFY(!waitForFinishedMp4(dir.filePath("missing.mp4"), 1000));
}

void TestMp4File::videoFrameCount_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("frames");
    const QByteArray head = box("ftyp", 16) + box("mdat", 500);
    const QByteArray header = box("mvhd", 100);
    QTest::newRow("video only") << head + container("moov", header + track("vide", 195))
                                << qint64(195);
    QTest::newRow("sound first, then video")
        << head + container("moov", header + track("soun", 4000) + track("vide", 93)) << qint64(93);
    QTest::newRow("index before the media")
        << box("ftyp", 16) + container("moov", track("vide", 3)) + box("mdat", 500) << qint64(3);
    // A count that cannot be told is -1, not 0, also when the index is sound but describes no
    // picture.
    QTest::newRow("no video track") << head + container("moov", track("soun", 4000)) << qint64(-1);
    QTest::newRow("no index") << head << qint64(-1);
    QTest::newRow("index cut short")
        << head + container("moov", track("vide", 195)).left(60) << qint64(-1);
    QTest::newRow("empty file") << QByteArray() << qint64(-1);
    // The index covers the first fragment; the rest follow, each with its own.
    const QByteArray fragmentedIndex
        = container("moov", header + track("soun", 40, 2) + track("vide", 30, 1));
    // The index gives 30 frames and the fragments of track 1 add 30 and 15, which makes 75. The 40
    // samples of track 2 are sound. That track comes first in the index although its id is 2, so
    // ids must be matched and not positions.
    QTest::newRow("fragments after the index") << head + fragmentedIndex + fragment(1, 30)
            + box("mdat", 500) + fragment(2, 40) + box("mdat", 500) + fragment(1, 15)
            + box("mdat", 500) << qint64(75);
    // The last fragment's index is complete although its media is cut, so its frames still count:
    // 30 + 30 + 30 = 90.
    QTest::newRow("writer died in a fragment's media") << head + fragmentedIndex + fragment(1, 30)
            + box("mdat", 500) + fragment(1, 30)
            + box("mdat", 500).left(100) << qint64(90);
    // Here the cut goes through the last fragment's own index, so that fragment adds nothing: 30 +
    // 30 = 60.
    QTest::newRow("writer died in a fragment's index")
        << head + fragmentedIndex + fragment(1, 30) + box("mdat", 500) + fragment(1, 30).left(30)
        << qint64(60);
    // Without the index nothing says which track is the picture, so the 30 samples cannot be
    // counted as frames.
    QTest::newRow("fragments without an index") << head + fragment(1, 30) << qint64(-1);
}

// The index of a file whose sound branch never got a format, as Qt 6.4's recorder writes it.
void TestMp4File::trackWithoutFormat_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("withoutFormat");
    const QByteArray head = box("ftyp", 16) + box("mdat", 500);
    // The second number is the count of descriptions: 1 here, followed by the description itself,
    // and 0 in the empty table below.
    const QByteArray described = uint32Bytes(0) + uint32Bytes(1) + box("avc1", 40);
    const QByteArray empty = uint32Bytes(0) + uint32Bytes(0);
    const auto trackDescribedAs = [](const QByteArray &descriptions) {
        return container(
            "trak",
            container("mdia",
                      container("minf", container("stbl", payloadBox("stsd", descriptions)))));
    };
    QTest::newRow("every track described")
        << head + container("moov", trackDescribedAs(described) + trackDescribedAs(described))
        << false;
    QTest::newRow("a track with no description")
        << head + container("moov", trackDescribedAs(empty) + trackDescribedAs(described)) << true;
    QTest::newRow("a track without its table") << head
            + container("moov", container("trak", box("tkhd", 84)) + trackDescribedAs(described))
                                               << true;
    // False means that no such track was found; it does not say that the file has a usable index.
    QTest::newRow("no index") << head << false;
}

void TestMp4File::trackWithoutFormat()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, withoutFormat);
    QTemporaryDir dir;
    QFile file(dir.filePath("clip.mp4"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QCOMPARE(mp4HasTrackWithoutFormat(file.fileName()), withoutFormat);
}

void TestMp4File::videoFrameCount()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, frames);
    QTemporaryDir dir;
    QCOMPARE(mp4VideoFrameCountOfFile(writeClip(dir, bytes)), frames);
}

void TestMp4File::h264ChromaFormat_data()
{
    QTest::addColumn<QByteArray>("sps");
    QTest::addColumn<int>("chromaFormat");
    // NAL header, profile_idc, constraint flags, level_idc, then seq_parameter_set_id and, for
    // the High profiles, chroma_format_idc as Exp-Golomb codes ("1" is 0, "010" 1, "011" 2).
    QTest::newRow("High, 4:2:0") << QByteArray::fromHex("6764002aa0") << 1;
    // The last byte, b0, is 1011 0000 in bits: "1" is set id 0, then "011" is chroma format 2.
    QTest::newRow("High 4:2:2, 4:2:2") << QByteArray::fromHex("677a0028b0") << 2;
    QTest::newRow("High 4:4:4, 4:4:4") << QByteArray::fromHex("67f4002890") << 3;
    // Set id 5 takes the five bits "00110", so the chroma code "010" starts in the middle of a
    // byte and not at a fixed place.
    QTest::newRow("High, set id 5") << QByteArray::fromHex("6764002a3280") << 1;
    // Profiles such as Baseline carry no chroma field, and 4:2:0 is what its absence means; the
    // bits after the set id must not be read as one.
    QTest::newRow("Baseline says nothing: 4:2:0") << QByteArray::fromHex("6742c01ef0") << 1;
    QTest::newRow("High, monochrome") << QByteArray::fromHex("67640028c0") << 0;
    // After two zero bytes a 3 only keeps the stream from looking like a start code.
    QTest::newRow("emulation prevention") << QByteArray::fromHex("6764000003b0") << 2;
    // The low five bits of the first byte are the NAL type: 67 gives 7, a sequence parameter set,
    // while 68 gives 8, a picture parameter set.
    QTest::newRow("not a parameter set") << QByteArray::fromHex("6864002aa0") << -1;
    QTest::newRow("cut short") << QByteArray::fromHex("676400") << -1;
    // The last byte is 1000 0000: after the set id come seven zeros without the 1 that would end
    // the run, so the code has no value.
    QTest::newRow("chroma code past the end") << QByteArray::fromHex("6764002a80") << -1;
}

void TestMp4File::h264ChromaFormat()
{
    QFETCH(QByteArray, sps);
    QTEST(h264ChromaFormatOfSps(sps), "chromaFormat");
}

// FFmpeg's fragmented MP4 (6.17 s at 30 fps, 185 frames) names in its index only the length of
// its first fragment; GStreamer then reads the file up to its last fragment's start.
void TestMp4File::fragmentedFileGetsItsWholeLength()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    // The length is written into the file itself, so the test works on a copy and the shared test
    // data stays as it is.
    QVERIFY(QFile::copy(QFINDTESTDATA("data/fragmented-ffmpeg.mp4"), path));
    const QByteArray before = contentsOf(path);
    const qint64 frames = mp4VideoFrameCountOfFile(path);
    QCOMPARE(frames, 185);
    // 185 frames at 30 a second are about 6.167 s. The checks allow 0.01 s, less than a third of
    // one frame.
    const double seconds = frames / 30.0;
    // The frames' own durations give the length, before the index says it and after.
    QVERIFY(qAbs(mp4VideoSecondsOfFile(path) - seconds) < 0.01);
    // The reader that is not ours, GStreamer's discoverer, is a Linux program.
#ifndef Q_OS_WIN
    QVERIFY(discover(path).durationS < seconds - 0.1);
#endif

    QVERIFY(writeFragmentedMp4Duration(path));
#ifndef Q_OS_WIN
    QVERIFY(qAbs(discover(path).durationS - seconds) < 0.01);
#endif
    const QByteArray after = contentsOf(path);
    QVERIFY(after != before);
    // The bytes differ but their number does not: the length is written over existing fields and
    // nothing is inserted.
    QCOMPARE(after.size(), before.size());
    QCOMPARE(mp4VideoFrameCountOfFile(path), frames);
    QVERIFY(qAbs(mp4VideoSecondsOfFile(path) - seconds) < 0.01);

    // Once is enough: a second call finds the length already there.
    QVERIFY(writeFragmentedMp4Duration(path));
    QCOMPARE(contentsOf(path), after);
}

void TestMp4File::fileWithoutFragmentsKeepsItsLength()
{
    QTemporaryDir dir;
    const QByteArray bytes = box("ftyp", 16) + box("mdat", 500) + box("moov", 80);
    const QString path = writeClip(dir, bytes);
    // Having nothing to correct counts as success, while a missing file is a failure.
    QVERIFY(writeFragmentedMp4Duration(path));
    QCOMPARE(contentsOf(path), bytes);
    QVERIFY(!writeFragmentedMp4Duration(dir.filePath("missing.mp4")));
    QCOMPARE(mp4VideoSecondsOfFile(dir.filePath("missing.mp4")), -1.0);
}

void TestMp4File::videoRotation_data()
{
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("rotation");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("quarter turn") << 90 << 90;
    QTest::newRow("half turn") << 180 << 180;
    QTest::newRow("three quarters") << 270 << 270;
    // Angles are brought into 0 to 270: -90 + 360 is 270, and 450 - 360 is 90. The remainder
    // operator alone would leave -90 negative.
    QTest::newRow("a quarter back") << -90 << 270;
    QTest::newRow("past a whole turn") << 450 << 90;
}

// Only the video track's matrix changes; the sound track before it stays as it was.
void TestMp4File::videoRotation()
{
    QFETCH(int, degrees);
    QTemporaryDir dir;
    const QByteArray sound = track("soun", 40, 1);
    const QByteArray head = box("ftyp", 16) + box("mdat", 500);
    const QString path = writeClip(dir, head + container("moov", sound + track("vide", 30, 2)));
    const qint64 size = QFileInfo(path).size();
    QVERIFY(writeMp4VideoRotation(path, degrees));
    QTEST(mp4VideoRotationOfFile(path), "rotation");
    const QByteArray after = contentsOf(path);
    QCOMPARE(after.size(), size);
    // The sound track is the first child of the index, so it starts 8 bytes after the index does,
    // behind that box's header.
    QCOMPARE(after.mid(head.size() + 8, sound.size()), sound);
    QCOMPARE(mp4VideoFrameCountOfFile(path), 30);
}

void TestMp4File::rotationNeedsAVideoTrack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray head = box("ftyp", 16) + box("mdat", 500);
    QTest::newRow("no index yet") << head;
    QTest::newRow("index half written") << head + container("moov", track("vide", 30)).left(60);
    QTest::newRow("no video track") << head + container("moov", track("soun", 40));
}

void TestMp4File::rotationNeedsAVideoTrack()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = writeClip(dir, bytes);
    // -1 says that there is no video track to ask, which differs from 0 for a picture that is not
    // turned.
    QCOMPARE(mp4VideoRotationOfFile(path), -1);
    QVERIFY(!writeMp4VideoRotation(path, 90));
    // A refused write must leave the file exactly as it was, also when the index is cut short.
    QCOMPARE(contentsOf(path), bytes);
    QVERIFY(!writeMp4VideoRotation(dir.filePath("missing.mp4"), 90));
}

// A player that is not ours turns the picture as the matrix says, also in a fragmented file.
void TestMp4File::turnedFileShowsTurned()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.mp4");
    QVERIFY(QFile::copy(QFINDTESTDATA("data/fragmented-ffmpeg.mp4"), path));
    QCOMPARE(mp4VideoRotationOfFile(path), 0);
    QVERIFY(writeMp4VideoRotation(path, 90));
    QCOMPARE(mp4VideoRotationOfFile(path), 90);
    QCOMPARE(mp4VideoFrameCountOfFile(path), 185);
#ifndef Q_OS_WIN
    const Discovered file = discover(path);
    const QImage shown = firstShownPicture(path);
    // The discoverer gives the stored size and the decoded picture is already turned, so width and
    // height change places after a quarter turn.
    QCOMPARE(shown.size(), QSize(file.height, file.width));
#endif
}

void TestMp4File::soundEncoderDelay_data()
{
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QList<Edit>>("edits");
    QTest::addColumn<quint64>("soundLength");
    QTest::addColumn<quint64>("movieLength");
    QTest::addColumn<QList<Edit>>("editsAfter");
    QTest::addColumn<quint64>("soundLengthAfter");
    QTest::addColumn<quint64>("movieLengthAfter");
    QTest::addColumn<qint64>("mediaStartAfter");
    // 1024 samples at 48 kHz are 64 units of the movie's 3000 a second; the picture lasts 30000.
    const QList<Edit> lateSound = {{71, -1}, {30016, 0}};
    // The 64 units come off the edit that plays sound, 30016 - 64 = 29952, while the empty edit of
    // 71 stays. The track becomes 71 + 29952 = 30023 long, and so does the movie, since that still
    // exceeds the picture's 30000.
    QTest::newRow("late sound, longer than the picture")
        << false << lateSound << quint64(30087) << quint64(30087)
        << QList<Edit> {{71, -1}, {29952, 1024}} << quint64(30023) << quint64(30023)
        << qint64(1024);
    QTest::newRow("64-bit boxes") << true << lateSound << quint64(30087) << quint64(30087)
                                  << QList<Edit> {{71, -1}, {29952, 1024}} << quint64(30023)
                                  << quint64(30023) << qint64(1024);
    // The sound shrinks to 29836, but the picture sets the movie's length, which therefore stays
    // at 30000.
    QTest::newRow("sound shorter than the picture")
        << false << QList<Edit> {{29900, 0}} << quint64(29900) << quint64(30000)
        << QList<Edit> {{29836, 1024}} << quint64(29836) << quint64(30000) << qint64(1024);
    // The sound falls from 30040 to 29976, below the picture. The movie must then end at 30000,
    // the longest track, and not simply lose 64 units.
    QTest::newRow("sound just longer than the picture")
        << false << QList<Edit> {{30040, 0}} << quint64(30040) << quint64(30040)
        << QList<Edit> {{29976, 1024}} << quint64(29976) << quint64(30000) << qint64(1024);
    // An edit that already starts 2048 samples in skips more than the 1024 asked for, so nothing
    // is shortened.
    QTest::newRow("already skipping")
        << false << QList<Edit> {{30000, 2048}} << quint64(30000) << quint64(30000)
        << QList<Edit> {{30000, 2048}} << quint64(30000) << quint64(30000) << qint64(2048);
}

// Only the sound track's edit and the lengths change; the picture's track stays as it was, and a
// second call finds the delay already marked.
void TestMp4File::soundEncoderDelay()
{
    QFETCH(bool, wide);
    QFETCH(QList<Edit>, edits);
    QFETCH(quint64, soundLength);
    QFETCH(quint64, movieLength);
    QFETCH(QList<Edit>, editsAfter);
    QFETCH(quint64, soundLengthAfter);
    QFETCH(quint64, movieLengthAfter);
    // The picture's edit also starts at 0, so a function that changed the wrong track's edit would
    // be caught by the comparison.
    const QByteArray picture = editedTrack("vide", 2, 30000, 3000, {{30000, 0}}, wide);
    QTemporaryDir dir;
    const QString path = writeClip(
        dir,
        soundClip(movieLength, editedTrack("soun", 1, soundLength, 48000, edits, wide) + picture,
                  wide));
    QVERIFY(writeMp4SoundEncoderDelay(path, 1024, 48000));
    const QByteArray expected = soundClip(
        movieLengthAfter,
        editedTrack("soun", 1, soundLengthAfter, 48000, editsAfter, wide) + picture, wide);
    QCOMPARE(contentsOf(path), expected);
    QTEST(mp4SoundMediaStartOfFile(path), "mediaStartAfter");
    // Running it again must not take another 64 units off the lengths, although it reports
    // success.
    QVERIFY(writeMp4SoundEncoderDelay(path, 1024, 48000));
    QCOMPARE(contentsOf(path), expected);
}

void TestMp4File::soundEncoderDelayNeedsAnEditedSoundTrack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("mediaStart");
    const QByteArray picture = editedTrack("vide", 2, 30000, 3000, {{30000, 0}}, false);
    QTest::newRow("no index yet") << (box("ftyp", 16) + box("mdat", 500)) << qint64(-1);
    QTest::newRow("no sound track") << soundClip(30000, picture) << qint64(-1);
    // Without an edit list the sound plays from its first sample, so the start is 0; -1 is kept
    // for files where no sound track can be found.
    QTest::newRow("sound without an edit list")
        << soundClip(30000, editedTrack("soun", 1, 30000, 48000, {}, false) + picture) << qint64(0);
    // An empty edit plays no media, so there is no start to move and the delay cannot be marked.
    QTest::newRow("only an empty edit")
        << soundClip(30000, editedTrack("soun", 1, 30000, 48000, {{71, -1}}, false) + picture)
        << qint64(0);
}

void TestMp4File::soundEncoderDelayNeedsAnEditedSoundTrack()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = writeClip(dir, bytes);
    // The call reports failure here, unlike for a file that already skips the delay, where it
    // changes nothing either but succeeds.
    QVERIFY(!writeMp4SoundEncoderDelay(path, 1024, 48000));
    QCOMPARE(contentsOf(path), bytes);
    QTEST(mp4SoundMediaStartOfFile(path), "mediaStart");
    QVERIFY(!writeMp4SoundEncoderDelay(dir.filePath("missing.mp4"), 1024, 48000));
}

// Runs the tests with a QCoreApplication, so no display is needed; QImage works without one.
QTEST_GUILESS_MAIN(TestMp4File)
#include "tst_mp4file.moc"
