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

// The payloads of the child boxes of the given type inside a parent's payload, in order.
QList<QByteArray> childBoxes(const QByteArray &parent, const char *type)
{
    QList<QByteArray> found;
    forEachBox([&](qint64 offset, qint64 length) { return parent.mid(offset, length); },
               parent.size(),
               [&](const BoxHeader &header, qint64 offset) {
                   if (header.type == type)
                       found.append(parent.mid(offset + header.headerSize,
                                               qint64(header.size) - header.headerSize));
                   return true;
               });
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

// The first video track of an index (the payload of "moov"); empty when there is none.
QByteArray videoTrack(const QByteArray &index)
{
    for (const QByteArray &track : childBoxes(index, "trak")) {
        // hdlr: version and flags, pre_defined, then the handler type.
        if (childBox(childBox(track, "mdia"), "hdlr").mid(8, 4) == "vide")
            return track;
    }
    return QByteArray();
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
// last complete one; false when the file cannot be opened.
bool readTopLevelBoxes(
    const QString &path, const QList<QByteArray> &types,
    const std::function<void(const QByteArray &type, const QByteArray &payload)> &take)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const auto read = [&](qint64 offset, qint64 length) {
        return file.seek(offset) ? file.read(length) : QByteArray();
    };
    forEachBox(read, file.size(), [&](const BoxHeader &header, qint64 offset) {
        if (types.contains(header.type))
            take(header.type,
                 read(offset + header.headerSize, qint64(header.size) - header.headerSize));
        return true;
    });
    return true;
}

// The payload of the index of the file at path; empty when it has none.
QByteArray indexOfFile(const QString &path)
{
    QByteArray index;
    readTopLevelBoxes(path, {"moov"}, [&](const QByteArray &, const QByteArray &payload) {
        if (index.isEmpty())
            index = payload;
    });
    return index;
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

qint64 mp4VideoFrameCountOfFile(const QString &path)
{
    qint64 frames = -1;
    quint32 track = 0;
    readTopLevelBoxes(path, {"moov", "moof"},
                      [&](const QByteArray &type, const QByteArray &payload) {
                          if (type == "moov" && frames < 0) {
                              const QByteArray video = videoTrack(payload);
                              // stsz: version and flags, the common sample size, then the sample
                              // count.
                              const QByteArray sizes = childBox(sampleTable(video), "stsz");
                              if (sizes.size() < 12)
                                  return;
                              frames = uint32At(sizes, 8);
                              track = trackId(video);
                          } else if (type == "moof" && frames >= 0) {
                              frames += fragmentSampleCount(payload, track);
                          }
                      });
    return frames;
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
