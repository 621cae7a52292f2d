// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/mp4file.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>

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
    const bool wellFormed = forEachBox(read, fileSize, [&](const BoxHeader &header, qint64) {
        hasIndex = hasIndex || header.type == "moov";
        return true;
    });
    return wellFormed && hasIndex;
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

// The video frame count in an index (the payload of "moov").
qint64 mp4VideoFrameCount(const QByteArray &index)
{
    for (const QByteArray &track : childBoxes(index, "trak")) {
        const QByteArray media = childBox(track, "mdia");
        // hdlr: version and flags, pre_defined, then the handler type.
        if (childBox(media, "hdlr").mid(8, 4) != "vide")
            continue;
        // stsz: version and flags, the common sample size, then the sample count.
        const QByteArray sizes = childBox(childBox(childBox(media, "minf"), "stbl"), "stsz");
        return sizes.size() < 12 ? -1 : qint64(qFromBigEndian<quint32>(sizes.constData() + 8));
    }
    return -1;
}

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const auto read = [&](qint64 offset, qint64 length) {
        return file.seek(offset) ? file.read(length) : QByteArray();
    };
    QByteArray index;
    forEachBox(read, file.size(), [&](const BoxHeader &header, qint64 offset) {
        if (header.type != "moov")
            return true;
        index = read(offset + header.headerSize, qint64(header.size) - header.headerSize);
        return false;
    });
    return mp4VideoFrameCount(index);
}
