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

template<typename Reader> bool walkFinishedBoxes(Reader read, qint64 fileSize)
{
    bool hasIndex = false;
    qint64 offset = 0;
    while (offset < fileSize) {
        BoxHeader header;
        if (!readBoxHeader(read, offset, header) || header.size == 0)
            return false;
        if (header.size < quint64(header.headerSize) || header.size > quint64(fileSize - offset))
            return false;
        hasIndex = hasIndex || header.type == "moov";
        offset += qint64(header.size);
    }
    return hasIndex && offset == fileSize;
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
