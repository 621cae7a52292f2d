// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/mp4file.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>

#include <functional>

namespace {

constexpr qint64 kBoxHeaderSize = 8;

struct BoxHeader
{
    quint64 size = 0; // 0: the box runs to the end of the file
    QByteArray type;
    qint64 headerSize = kBoxHeaderSize;
};

// Reads the box header at offset from a reader that returns the bytes at an offset.
template<typename Reader> bool readBoxHeader(Reader read, qint64 offset, BoxHeader &header)
{
    const QByteArray bytes = read(offset, kBoxHeaderSize + 8);
    if (bytes.size() < kBoxHeaderSize)
        return false;
    header.size = qFromBigEndian<quint32>(bytes.constData());
    header.type = bytes.mid(4, 4);
    header.headerSize = kBoxHeaderSize;
    if (header.size == 1) {
        if (bytes.size() < kBoxHeaderSize + 8)
            return false;
        header.size = qFromBigEndian<quint64>(bytes.constData() + kBoxHeaderSize);
        header.headerSize = kBoxHeaderSize + 8;
    }
    return true;
}

// Calls visit(header, offset) for each box in [0, size) until it returns false; false when a box
// is malformed or open-ended.
template<typename Reader, typename Visit> bool forEachBox(Reader read, qint64 size, Visit visit)
{
    qint64 offset = 0;
    while (offset < size) {
        BoxHeader header;
        if (!readBoxHeader(read, offset, header) || header.size < quint64(header.headerSize)
            || header.size > quint64(size - offset))
            return false;
        if (!visit(header, offset))
            return true;
        offset += qint64(header.size);
    }
    return true;
}

template<typename Reader> bool walkFinishedBoxes(Reader read, qint64 fileSize)
{
    bool hasIndex = false;
    bool fragmented = false;
    const bool wellFormed = forEachBox(read, fileSize, [&](const BoxHeader &header, qint64) {
        hasIndex = hasIndex || header.type == "moov";
        fragmented = fragmented || header.type == "moof";
        return true;
    });
    return wellFormed && hasIndex && !fragmented;
}

// Where the payloads of the child boxes of the given type lie in a parent's payload, in order.
struct Place
{
    qint64 offset = -1;
    qint64 size = 0;
};
QList<Place> childBoxPlaces(const QByteArray &parent, const char *type)
{
    QList<Place> found;
    forEachBox(
        [&](qint64 offset, qint64 length) { return parent.mid(offset, length); }, parent.size(),
        [&](const BoxHeader &header, qint64 offset) {
            if (header.type == type)
                found.append({offset + header.headerSize, qint64(header.size) - header.headerSize});
            return true;
        });
    return found;
}

// The place of the first child box of the given type; an offset of -1 when there is none.
Place childBoxPlace(const QByteArray &parent, const char *type)
{
    return childBoxPlaces(parent, type).value(0);
}

// The place in parent of the box reached through child boxes of the given types, in order; an
// offset of -1 when one of them is missing.
Place nestedBoxPlace(const QByteArray &parent, std::initializer_list<const char *> types)
{
    Place place {0, parent.size()};
    for (const char *type : types) {
        const Place child = childBoxPlace(parent.mid(place.offset, place.size), type);
        if (child.offset < 0)
            return {};
        place = {place.offset + child.offset, child.size};
    }
    return place;
}

// The payloads of the child boxes of the given type inside a parent's payload, in order.
QList<QByteArray> childBoxes(const QByteArray &parent, const char *type)
{
    QList<QByteArray> found;
    for (const Place &place : childBoxPlaces(parent, type))
        found.append(parent.mid(place.offset, place.size));
    return found;
}

QByteArray childBox(const QByteArray &parent, const char *type)
{
    return childBoxes(parent, type).value(0);
}

quint32 uint32At(const QByteArray &bytes, qint64 offset)
{
    return offset + 4 <= bytes.size() ? qFromBigEndian<quint32>(bytes.constData() + offset) : 0;
}

// The place of the first track of a kind ("vide", "soun") in an index (the payload of "moov");
// an offset of -1 when there is none.
Place trackPlace(const QByteArray &index, const char *handler = "vide")
{
    for (const Place &place : childBoxPlaces(index, "trak")) {
        // hdlr: version and flags, pre_defined, then the handler type.
        const QByteArray track = index.mid(place.offset, place.size);
        if (childBox(childBox(track, "mdia"), "hdlr").mid(8, 4) == handler)
            return place;
    }
    return {};
}

Place videoTrackPlace(const QByteArray &index)
{
    return trackPlace(index);
}

// The first track of a kind in an index; empty when there is none.
QByteArray track(const QByteArray &index, const char *handler)
{
    const Place place = trackPlace(index, handler);
    return place.offset < 0 ? QByteArray() : index.mid(place.offset, place.size);
}

QByteArray videoTrack(const QByteArray &index)
{
    return track(index, "vide");
}

QByteArray sampleTable(const QByteArray &track)
{
    return childBox(childBox(childBox(track, "mdia"), "minf"), "stbl");
}

quint32 trackId(const QByteArray &track)
{
    // tkhd: version and flags, then creation and modification times of 4 bytes (version 0) or
    // 8 (version 1), then the track id.
    const QByteArray header = childBox(track, "tkhd");
    return uint32At(header, header.startsWith('\x01') ? 20 : 12);
}

// The samples of a track in a fragment (the payload of "moof").
qint64 fragmentSampleCount(const QByteArray &fragment, quint32 track)
{
    qint64 count = 0;
    for (const QByteArray &trackFragment : childBoxes(fragment, "traf")) {
        // tfhd: version and flags, then the track id.
        if (uint32At(childBox(trackFragment, "tfhd"), 4) != track)
            continue;
        // trun: version and flags, then the sample count.
        for (const QByteArray &run : childBoxes(trackFragment, "trun"))
            count += uint32At(run, 4);
    }
    return count;
}

// Reads the top-level boxes of the file at path whose type is one of types, in order, up to the
// last complete one, each with where its payload starts in the file; false when the file cannot
// be opened.
bool readTopLevelBoxes(const QString &path, const QList<QByteArray> &types,
                       const std::function<void(const QByteArray &type, const QByteArray &payload,
                                                qint64 payloadOffset)> &take)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto read = [&](qint64 offset, qint64 length) {
        return file.seek(offset) ? file.read(length) : QByteArray();
    };
    forEachBox(read, file.size(), [&](const BoxHeader &header, qint64 offset) {
        const qint64 payloadOffset = offset + header.headerSize;
        if (types.contains(header.type))
            take(header.type, read(payloadOffset, qint64(header.size) - header.headerSize),
                 payloadOffset);
        return true;
    });
    return true;
}

// The payload of the index of the file at path; empty when it has none.
QByteArray indexOfFile(const QString &path)
{
    QByteArray index;
    readTopLevelBoxes(path, {"moov"}, [&](const QByteArray &, const QByteArray &payload, qint64) {
        if (index.isEmpty())
            index = payload;
    });
    return index;
}

quint64 uint64At(const QByteArray &bytes, qint64 offset)
{
    return offset + 8 <= bytes.size() ? qFromBigEndian<quint64>(bytes.constData() + offset) : 0;
}

// A field of 4 bytes, or of 8 when wide, as boxes hold them.
QByteArray bigEndianBytes(quint64 value, bool wide)
{
    QByteArray bytes(wide ? 8 : 4, Qt::Uninitialized);
    if (wide)
        qToBigEndian<quint64>(value, bytes.data());
    else
        qToBigEndian<quint32>(quint32(value), bytes.data());
    return bytes;
}

// A duration field in a box payload of the index: where it is, its width, and the timescale it
// counts in.
struct DurationField
{
    qint64 offset = -1; // in the file
    bool wide = false; // 64 bits (version 1) rather than 32
    quint64 value = 0;
};

// mvhd and mdhd: version and flags, creation and modification times (4 or 8 bytes each), the
// timescale, then the duration. tkhd: the same times, the track id and 4 reserved bytes, then the
// duration.
DurationField durationField(const QByteArray &payload, qint64 fileOffset, bool trackHeader,
                            quint32 *timescale = nullptr)
{
    DurationField field;
    field.wide = payload.startsWith('\x01');
    const qint64 times = field.wide ? 16 : 8;
    const qint64 at = 4 + times + 4 + (trackHeader ? 4 : 0);
    if (at + (field.wide ? 8 : 4) > payload.size())
        return field;
    if (timescale)
        *timescale = uint32At(payload, 4 + times);
    field.offset = fileOffset + at;
    field.value = field.wide ? uint64At(payload, at) : uint32At(payload, at);
    return field;
}

// The end of a track's samples in a fragment (the payload of "moof"), in the track's timescale:
// where its decode time starts (tfdt, else start) plus its samples' durations (from trun, else
// tfhd's default, else defaultDuration).
quint64 fragmentEnd(const QByteArray &fragment, quint32 track, quint64 start,
                    quint32 defaultDuration)
{
    quint64 end = start;
    for (const QByteArray &trackFragment : childBoxes(fragment, "traf")) {
        const QByteArray header = childBox(trackFragment, "tfhd");
        if (uint32At(header, 4) != track)
            continue;
        // tfhd: version and flags, the track id, then the fields its flags name.
        const quint32 headerFlags = uint32At(header, 0) & 0xffffff;
        quint32 duration = defaultDuration;
        if (headerFlags & 0x08) {
            const qint64 at = 8 + ((headerFlags & 0x01) ? 8 : 0) + ((headerFlags & 0x02) ? 4 : 0);
            duration = uint32At(header, at);
        }
        const QByteArray decodeTime = childBox(trackFragment, "tfdt");
        if (!decodeTime.isEmpty())
            end = decodeTime.startsWith('\x01') ? uint64At(decodeTime, 4) : uint32At(decodeTime, 4);
        for (const QByteArray &run : childBoxes(trackFragment, "trun")) {
            // trun: version and flags, the sample count, the fields its flags name, then for each
            // sample the fields its flags name, the duration first.
            const quint32 flags = uint32At(run, 0) & 0xffffff;
            const quint32 samples = uint32At(run, 4);
            if (!(flags & 0x100)) {
                end += quint64(samples) * duration;
                continue;
            }
            qint64 at = 8 + ((flags & 0x01) ? 4 : 0) + ((flags & 0x04) ? 4 : 0);
            const qint64 stride = 4
                * (1 + ((flags & 0x200) ? 1 : 0) + ((flags & 0x400) ? 1 : 0)
                   + ((flags & 0x800) ? 1 : 0));
            for (quint32 i = 0; i < samples && at + 4 <= run.size(); ++i, at += stride)
                end += uint32At(run, at);
        }
    }
    return end;
}

// The summed durations of the samples in a sample table's stts.
quint64 sampleTableDuration(const QByteArray &table)
{
    const QByteArray times = childBox(table, "stts");
    quint64 total = 0;
    const quint32 entries = uint32At(times, 4);
    for (quint32 i = 0; i < entries && 8 + 8 * qint64(i) + 8 <= times.size(); ++i)
        total += quint64(uint32At(times, 8 + 8 * i)) * uint32At(times, 12 + 8 * i);
    return total;
}

// Reads an H.264 bitstream without its emulation prevention bytes.
class BitReader
{
public:
    explicit BitReader(const QByteArray &nal)
    {
        int zeros = 0;
        for (const char byte : nal) {
            if (zeros == 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            zeros = byte == 0 ? zeros + 1 : 0;
            m_bytes.append(byte);
        }
    }

    bool atEnd() const { return m_bit >= m_bytes.size() * 8; }

    int bit()
    {
        if (atEnd())
            return 0;
        const int value = (quint8(m_bytes.at(m_bit / 8)) >> (7 - m_bit % 8)) & 1;
        ++m_bit;
        return value;
    }

    quint32 bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 1) | quint32(bit());
        return value;
    }

    // ue(v): leading zeros, a one, then as many bits; -1 past the end.
    qint64 unsignedExpGolomb()
    {
        int zeros = 0;
        while (!atEnd() && bit() == 0)
            ++zeros;
        if (atEnd() || zeros > 31)
            return -1;
        return (qint64(1) << zeros) - 1 + bits(zeros);
    }

private:
    QByteArray m_bytes;
    qint64 m_bit = 0;
};

} // namespace

bool isFinishedMp4(const QByteArray &topLevelBoxes, qint64 fileSize)
{
    return walkFinishedBoxes(
        [&](qint64 offset, qint64 length) { return topLevelBoxes.mid(offset, length); }, fileSize);
}

bool isFinishedMp4File(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return walkFinishedBoxes(
        [&](qint64 offset, qint64 length) {
            return file.seek(offset) ? file.read(length) : QByteArray();
        },
        file.size());
}

bool waitForFinishedMp4(const QString &path, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!isFinishedMp4File(path)) {
        if (deadline.hasExpired() || !QFile::exists(path))
            return false;
        QThread::msleep(10);
    }
    return true;
}

// The samples of the first track of a kind, counted as mp4VideoFrameCountOfFile counts frames.
static qint64 sampleCountOfFile(const QString &path, const char *handler)
{
    qint64 samples = -1;
    quint32 id = 0;
    readTopLevelBoxes(path, {"moov", "moof"},
                      [&](const QByteArray &type, const QByteArray &payload, qint64) {
                          if (type == "moov" && samples < 0) {
                              const QByteArray found = track(payload, handler);
                              // stsz: version and flags, the common sample size, then the sample
                              // count.
                              const QByteArray sizes = childBox(sampleTable(found), "stsz");
                              if (sizes.size() < 12)
                                  return;
                              samples = uint32At(sizes, 8);
                              id = trackId(found);
                          } else if (type == "moof" && samples >= 0) {
                              samples += fragmentSampleCount(payload, id);
                          }
                      });
    return samples;
}

qint64 mp4VideoFrameCountOfFile(const QString &path)
{
    return sampleCountOfFile(path, "vide");
}

qint64 mp4SoundFrameCountOfFile(const QString &path)
{
    return sampleCountOfFile(path, "soun");
}

bool mp4HasTrackWithoutFormat(const QString &path)
{
    const QByteArray index = indexOfFile(path);
    for (const QByteArray &found : childBoxes(index, "trak")) {
        // stsd: version and flags, then the entry count.
        if (uint32At(childBox(sampleTable(found), "stsd"), 4) == 0)
            return true;
    }
    return false;
}

int h264ChromaFormatOfSps(const QByteArray &sps)
{
    // The NAL header, profile_idc, the constraint flags and level_idc come first.
    if (sps.size() < 5 || (sps.at(0) & 0x1f) != 7)
        return -1;
    BitReader reader(sps);
    reader.bits(8);
    const quint32 profile = reader.bits(8);
    reader.bits(16);
    if (reader.unsignedExpGolomb() < 0)
        return -1;
    // Only these profiles say; the others are 4:2:0 by definition.
    static const QList<quint32> kProfilesWithChromaFormat
        = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    if (!kProfilesWithChromaFormat.contains(profile))
        return 1;
    const qint64 chroma = reader.unsignedExpGolomb();
    return chroma >= 0 && chroma <= 3 ? int(chroma) : -1;
}

int mp4H264ChromaFormatOfFile(const QString &path)
{
    // stsd: version and flags and the entry count, then the first sample entry, whose child
    // boxes follow the 78 bytes of a visual sample entry.
    const QByteArray descriptions = childBox(sampleTable(videoTrack(indexOfFile(path))), "stsd");
    constexpr qint64 kVisualSampleEntrySize = 78;
    const QByteArray entries = descriptions.mid(8);
    const QByteArray type = entries.mid(4, 4);
    if (type != "avc1" && type != "avc3")
        return -1;
    const QByteArray entry = entries.mid(8, qint64(uint32At(entries, 0)) - 8);
    // avcC: version, profile, compatibility, level, length size, the SPS count, then the first
    // SPS with its 16-bit length.
    const QByteArray configuration = childBox(entry.mid(kVisualSampleEntrySize), "avcC");
    if (configuration.size() < 8 || (configuration.at(5) & 0x1f) == 0)
        return -1;
    const int length = qFromBigEndian<quint16>(configuration.constData() + 6);
    return h264ChromaFormatOfSps(configuration.mid(8, length));
}

namespace {

// The index of an MP4 and where its video track's samples end, in the track's timescale, counted
// over the index and every fragment.
struct VideoTrackEnd
{
    bool readable = false;
    qint64 indexOffset = -1;
    QByteArray index;
    Place trackBox;
    QByteArray video;
    quint64 end = 0;
    bool fragmented = false;
};

VideoTrackEnd readVideoTrackEnd(const QString &path)
{
    VideoTrackEnd found;
    quint32 track = 0;
    quint32 defaultDuration = 0;
    found.readable = readTopLevelBoxes(
        path, {"moov", "moof"},
        [&](const QByteArray &type, const QByteArray &payload, qint64 payloadOffset) {
            if (type == "moov" && found.indexOffset < 0) {
                found.indexOffset = payloadOffset;
                found.index = payload;
                found.trackBox = videoTrackPlace(found.index);
                found.video = found.index.mid(found.trackBox.offset, found.trackBox.size);
                track = trackId(found.video);
                found.end = sampleTableDuration(sampleTable(found.video));
                // trex: version and flags, the track id, the sample description, then the
                // duration.
                for (const QByteArray &defaults :
                     childBoxes(childBox(found.index, "mvex"), "trex")) {
                    if (uint32At(defaults, 4) == track)
                        defaultDuration = uint32At(defaults, 12);
                }
            } else if (type == "moof" && found.indexOffset >= 0 && track != 0) {
                found.fragmented = true;
                found.end = fragmentEnd(payload, track, found.end, defaultDuration);
            }
        });
    return found;
}

} // namespace

double mp4VideoSecondsOfFile(const QString &path)
{
    const VideoTrackEnd found = readVideoTrackEnd(path);
    if (!found.readable || found.trackBox.offset < 0)
        return -1;
    quint32 scale = 0;
    durationField(childBox(childBox(found.video, "mdia"), "mdhd"), -1, false, &scale);
    return scale == 0 ? -1 : double(found.end) / scale;
}

bool writeFragmentedMp4Duration(const QString &path)
{
    const VideoTrackEnd found = readVideoTrackEnd(path);
    if (!found.readable)
        return false;
    if (!found.fragmented)
        return true;
    const qint64 indexOffset = found.indexOffset;
    const QByteArray &index = found.index;
    const Place trackBox = found.trackBox;
    const QByteArray &video = found.video;
    const quint64 end = found.end;

    // The three headers that hold a length, with their places in the index.
    const Place movieHeader = childBoxPlace(index, "mvhd");
    if (movieHeader.offset < 0 || trackBox.offset < 0)
        return false;
    // An edit list would cut the presentation to its own length; such a file is left as it is.
    if (childBoxPlace(video, "edts").offset >= 0)
        return true;
    const Place media = childBoxPlace(video, "mdia");
    const Place mediaHeader = childBoxPlace(video.mid(media.offset, media.size), "mdhd");
    const Place trackHeader = childBoxPlace(video, "tkhd");
    if (media.offset < 0 || mediaHeader.offset < 0 || trackHeader.offset < 0)
        return false;
    const qint64 mediaHeaderAt = trackBox.offset + media.offset + mediaHeader.offset;
    const qint64 trackHeaderAt = trackBox.offset + trackHeader.offset;

    quint32 movieScale = 0;
    quint32 mediaScale = 0;
    const DurationField movieLength = durationField(
        index.mid(movieHeader.offset), indexOffset + movieHeader.offset, false, &movieScale);
    const DurationField mediaLength
        = durationField(index.mid(mediaHeaderAt), indexOffset + mediaHeaderAt, false, &mediaScale);
    const DurationField trackLength
        = durationField(index.mid(trackHeaderAt), indexOffset + trackHeaderAt, true);
    if (movieLength.offset < 0 || mediaLength.offset < 0 || trackLength.offset < 0
        || movieScale == 0 || mediaScale == 0)
        return false;
    // In the movie's timescale, rounded up so that no sample falls outside.
    const quint64 movieEnd = (end * movieScale + mediaScale - 1) / mediaScale;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    const auto write = [&](const DurationField &field, quint64 value) {
        if (value <= field.value)
            return true;
        if (!field.wide && value > 0xffffffffu)
            return false;
        const QByteArray bytes = bigEndianBytes(value, field.wide);
        return file.seek(field.offset) && file.write(bytes) == bytes.size();
    };
    return write(mediaLength, end) && write(trackLength, movieEnd) && write(movieLength, movieEnd)
        && file.flush();
}

namespace {

// tkhd: after the duration come 8 reserved bytes, layer, alternate group, volume and 2 reserved
// bytes, then the 3x3 matrix (a, b, u, c, d, v, x, y, w) and the track's width and height.
qint64 matrixOffsetInTrackHeader(const QByteArray &trackHeader)
{
    const bool wide = trackHeader.startsWith('\x01');
    return 4 + (wide ? 16 : 8) + 4 + 4 + (wide ? 8 : 4) + 8 + 8;
}

constexpr qint64 kMatrixBytes = 36;
constexpr qint32 kOne = 0x10000; // 1 in the matrix's 16.16 entries
constexpr qint32 kOneW = 0x40000000; // 1 in w, a 2.30 entry

struct TrackHeaderMatrix
{
    qint64 fileOffset = -1;
    QByteArray bytes; // the matrix, then width and height
};

TrackHeaderMatrix videoTrackHeaderMatrix(const QString &path)
{
    TrackHeaderMatrix found;
    readTopLevelBoxes(path, {"moov"},
                      [&](const QByteArray &, const QByteArray &index, qint64 indexOffset) {
                          if (found.fileOffset >= 0)
                              return;
                          const Place track = videoTrackPlace(index);
                          if (track.offset < 0)
                              return;
                          const QByteArray video = index.mid(track.offset, track.size);
                          const Place header = childBoxPlace(video, "tkhd");
                          if (header.offset < 0)
                              return;
                          const QByteArray payload = video.mid(header.offset, header.size);
                          const qint64 at = matrixOffsetInTrackHeader(payload);
                          if (at + kMatrixBytes + 8 > payload.size())
                              return;
                          found.fileOffset = indexOffset + track.offset + header.offset + at;
                          found.bytes = payload.mid(at, kMatrixBytes + 8);
                      });
    return found;
}

} // namespace

int mp4VideoRotationOfFile(const QString &path)
{
    const TrackHeaderMatrix matrix = videoTrackHeaderMatrix(path);
    if (matrix.fileOffset < 0)
        return -1;
    const auto entry = [&](int i) { return qint32(uint32At(matrix.bytes, i * 4)); };
    const qint32 a = entry(0), b = entry(1), c = entry(3), d = entry(4);
    if (a == kOne && b == 0 && c == 0 && d == kOne)
        return 0;
    if (a == 0 && b == kOne && c == -kOne && d == 0)
        return 90;
    if (a == -kOne && b == 0 && c == 0 && d == -kOne)
        return 180;
    if (a == 0 && b == -kOne && c == kOne && d == 0)
        return 270;
    return -1;
}

bool writeMp4VideoRotation(const QString &path, int degrees)
{
    const TrackHeaderMatrix matrix = videoTrackHeaderMatrix(path);
    if (matrix.fileOffset < 0 || degrees % 90 != 0)
        return false;
    // The track's size in whole pixels moves the turned picture back to the origin.
    const qint32 width = qint32(uint32At(matrix.bytes, kMatrixBytes) & 0xffff0000u);
    const qint32 height = qint32(uint32At(matrix.bytes, kMatrixBytes + 4) & 0xffff0000u);
    qint32 entries[9] = {kOne, 0, 0, 0, kOne, 0, 0, 0, kOneW};
    const auto turn = [&](qint32 a, qint32 b, qint32 c, qint32 d, qint32 x, qint32 y) {
        entries[0] = a;
        entries[1] = b;
        entries[3] = c;
        entries[4] = d;
        entries[6] = x;
        entries[7] = y;
    };
    switch (((degrees % 360) + 360) % 360) {
    case 90:
        turn(0, kOne, -kOne, 0, height, 0);
        break;
    case 180:
        turn(-kOne, 0, 0, -kOne, width, height);
        break;
    case 270:
        turn(0, -kOne, kOne, 0, 0, width);
        break;
    default:
        break;
    }
    QByteArray bytes(kMatrixBytes, Qt::Uninitialized);
    for (int i = 0; i < 9; ++i)
        qToBigEndian<qint32>(entries[i], bytes.data() + i * 4);
    if (bytes == matrix.bytes.left(kMatrixBytes))
        return true;
    QFile file(path);
    return file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) && file.seek(matrix.fileOffset)
        && file.write(bytes) == bytes.size() && file.flush();
}

namespace {

// An edit list entry (in "elst"): its length in the movie's timescale and where in the media it
// starts, -1 for an empty edit; each field 4 bytes wide in version 0, 8 in version 1.
struct EditField
{
    qint64 offset = -1; // of the entry in the file
    bool wide = false;
    quint64 segmentDuration = 0;
    qint64 mediaTime = -1;
};

// The places in the index that say where a track's presentation starts and how long it lasts.
struct SoundEdit
{
    EditField media; // the first edit that is not empty
    DurationField trackLength;
    DurationField movieLength;
    quint32 movieScale = 0;
    quint32 mediaScale = 0;
    quint64 otherTracksLength = 0; // the longest of the other tracks, in the movie's timescale
};

// The sound track's edit in the first index of the file; media.offset is -1 without one, and
// false when the file cannot be read or has no sound track.
bool soundEditOfFile(const QString &path, SoundEdit &edit)
{
    bool found = false;
    readTopLevelBoxes(
        path, {"moov"}, [&](const QByteArray &, const QByteArray &index, qint64 indexOffset) {
            if (found)
                return;
            const Place trackBox = trackPlace(index, "soun");
            const Place movieHeader = childBoxPlace(index, "mvhd");
            if (trackBox.offset < 0 || movieHeader.offset < 0)
                return;
            found = true;
            const QByteArray sound = index.mid(trackBox.offset, trackBox.size);
            const qint64 trackAt = indexOffset + trackBox.offset;
            edit.movieLength
                = durationField(index.mid(movieHeader.offset, movieHeader.size),
                                indexOffset + movieHeader.offset, false, &edit.movieScale);
            const Place trackHeader = childBoxPlace(sound, "tkhd");
            if (trackHeader.offset >= 0)
                edit.trackLength = durationField(sound.mid(trackHeader.offset, trackHeader.size),
                                                 trackAt + trackHeader.offset, true);
            durationField(childBox(childBox(sound, "mdia"), "mdhd"), -1, false, &edit.mediaScale);
            for (const Place &other : childBoxPlaces(index, "trak")) {
                if (other.offset == trackBox.offset)
                    continue;
                const QByteArray header = childBox(index.mid(other.offset, other.size), "tkhd");
                edit.otherTracksLength
                    = qMax(edit.otherTracksLength, durationField(header, -1, true).value);
            }
            const Place list = nestedBoxPlace(sound, {"edts", "elst"});
            if (list.offset < 0)
                return;
            const QByteArray entries = sound.mid(list.offset, list.size);
            // elst: version and flags, the entry count, then the entries, each ending in a rate.
            const bool wide = entries.startsWith('\x01');
            const qint64 entrySize = wide ? 20 : 12;
            const quint32 count = uint32At(entries, 4);
            for (quint32 i = 0; i < count && 8 + (i + 1) * entrySize <= entries.size(); ++i) {
                const qint64 at = 8 + i * entrySize;
                const qint64 mediaTime = wide ? qint64(uint64At(entries, at + 8))
                                              : qint64(qint32(uint32At(entries, at + 4)));
                if (mediaTime == -1)
                    continue;
                edit.media.offset = trackAt + list.offset + at;
                edit.media.wide = wide;
                edit.media.segmentDuration = wide ? uint64At(entries, at) : uint32At(entries, at);
                edit.media.mediaTime = mediaTime;
                return;
            }
        });
    return found;
}

} // namespace

qint64 mp4SoundMediaStartOfFile(const QString &path)
{
    SoundEdit edit;
    if (!soundEditOfFile(path, edit))
        return -1;
    return edit.media.offset < 0 ? 0 : edit.media.mediaTime;
}

bool writeMp4SoundEncoderDelay(const QString &path, quint32 samples, int sampleRate)
{
    SoundEdit edit;
    if (sampleRate <= 0 || !soundEditOfFile(path, edit) || edit.media.offset < 0
        || edit.mediaScale == 0 || edit.movieScale == 0)
        return false;
    if (edit.media.mediaTime != 0 || samples == 0)
        return true;
    const quint64 mediaDelay = (quint64(samples) * edit.mediaScale + sampleRate / 2) / sampleRate;
    const quint64 movieDelay = (quint64(samples) * edit.movieScale + sampleRate / 2) / sampleRate;
    const auto shortened = [movieDelay](quint64 length) {
        return length > movieDelay ? length - movieDelay : length;
    };
    if (!edit.media.wide && mediaDelay > 0x7fffffffu)
        return false;
    QList<std::pair<qint64, QByteArray>> writes;
    // The entry: its length first, then its media time.
    writes.append({edit.media.offset,
                   bigEndianBytes(shortened(edit.media.segmentDuration), edit.media.wide)
                       + bigEndianBytes(mediaDelay, edit.media.wide)});
    if (edit.trackLength.offset >= 0) {
        const quint64 trackLength = shortened(edit.trackLength.value);
        writes.append(
            {edit.trackLength.offset, bigEndianBytes(trackLength, edit.trackLength.wide)});
        if (edit.movieLength.offset >= 0 && edit.movieLength.value == edit.trackLength.value)
            writes.append(
                {edit.movieLength.offset,
                 bigEndianBytes(qMax(trackLength, edit.otherTracksLength), edit.movieLength.wide)});
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    for (const auto &[offset, bytes] : writes) {
        if (!file.seek(offset) || file.write(bytes) != bytes.size())
            return false;
    }
    return file.flush();
}
