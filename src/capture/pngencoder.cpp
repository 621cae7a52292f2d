// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/pngencoder.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kBytesPerPixel = 3;
constexpr int kMinRowsPerStrip = 64;
constexpr int kMaxStrips = 16;

enum Filter : uchar { None, Sub, Up, Average, Paeth };

uchar paethPredictor(int left, int above, int aboveLeft)
{
    const int estimate = left + above - aboveLeft;
    const int toLeft = std::abs(estimate - left);
    const int toAbove = std::abs(estimate - above);
    const int toAboveLeft = std::abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft)
        return uchar(left);
    return uchar(toAbove <= toAboveLeft ? above : aboveLeft);
}

void rgbRowOf(const QImage &image, int y, uchar *out)
{
    const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
        out[0] = uchar(qRed(pixels[x]));
        out[1] = uchar(qGreen(pixels[x]));
        out[2] = uchar(qBlue(pixels[x]));
        out += kBytesPerPixel;
    }
}

uchar filteredByte(Filter filter, int value, int left, int above, int aboveLeft)
{
    switch (filter) {
    case None:
        return uchar(value);
    case Sub:
        return uchar(value - left);
    case Up:
        return uchar(value - above);
    case Average:
        return uchar(value - (left + above) / 2);
    case Paeth:
        break;
    }
    return uchar(value - paethPredictor(left, above, aboveLeft));
}

// Writes the filter byte and the filtered row to `out`, choosing per row the filter whose output
// has the smallest sum of magnitudes, the usual heuristic of PNG encoders.
void filterRow(const uchar *row, const uchar *above, int length, uchar *out)
{
    const auto neighbours = [&](int i, int &left, int &up, int &upLeft) {
        left = i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0;
        up = above[i];
        upLeft = i >= kBytesPerPixel ? above[i - kBytesPerPixel] : 0;
    };
    std::array<long, 5> cost {};
    for (int i = 0; i < length; ++i) {
        int left, up, upLeft;
        neighbours(i, left, up, upLeft);
        for (int f = None; f <= Paeth; ++f) {
            const auto value
                = static_cast<signed char>(filteredByte(Filter(f), row[i], left, up, upLeft));
            cost[f] += std::abs(int(value));
        }
    }
    const auto best = Filter(std::min_element(cost.begin(), cost.end()) - cost.begin());
    out[0] = best;
    for (int i = 0; i < length; ++i) {
        int left, up, upLeft;
        neighbours(i, left, up, upLeft);
        out[i + 1] = filteredByte(best, row[i], left, up, upLeft);
    }
}

struct Strip
{
    int firstRow = 0;
    int rows = 0;
    bool last = false;
    QByteArray deflated;
    uLong adler = 0;
    qint64 filteredLength = 0;
    bool ok = false;
};

// A strip is a piece of raw deflate data ending on a byte boundary (a full flush), so strips
// placed one after another form one stream; only the last one ends it.
void encodeStrip(const QImage &image, Strip &strip)
{
    const int length = image.width() * kBytesPerPixel;
    std::vector<uchar> above(size_t(length), 0);
    std::vector<uchar> row(static_cast<size_t>(length));
    if (strip.firstRow > 0)
        rgbRowOf(image, strip.firstRow - 1, above.data());
    std::vector<uchar> filtered(size_t(strip.rows) * (length + 1));
    for (int i = 0; i < strip.rows; ++i) {
        rgbRowOf(image, strip.firstRow + i, row.data());
        filterRow(row.data(), above.data(), length, filtered.data() + size_t(i) * (length + 1));
        std::swap(row, above);
    }
    strip.filteredLength = qint64(filtered.size());
    strip.adler = adler32(adler32(0, nullptr, 0), filtered.data(), uInt(filtered.size()));

    z_stream stream {};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    strip.deflated.resize(qsizetype(deflateBound(&stream, uLong(filtered.size())) + 16));
    stream.next_in = filtered.data();
    stream.avail_in = uInt(filtered.size());
    stream.next_out = reinterpret_cast<Bytef *>(strip.deflated.data());
    stream.avail_out = uInt(strip.deflated.size());
    const int status = deflate(&stream, strip.last ? Z_FINISH : Z_FULL_FLUSH);
    strip.ok = strip.last ? status == Z_STREAM_END : status == Z_OK && stream.avail_in == 0;
    strip.deflated.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
}

void appendChunk(QByteArray &png, const char type[4], const QByteArray &data)
{
    uchar length[4];
    qToBigEndian(quint32(data.size()), length);
    png.append(reinterpret_cast<const char *>(length), 4);
    const qsizetype typeAt = png.size();
    png.append(type, 4);
    png.append(data);
    const auto *checked = reinterpret_cast<const Bytef *>(png.constData() + typeAt);
    uchar crc[4];
    qToBigEndian(quint32(crc32(crc32(0, nullptr, 0), checked, uInt(4 + data.size()))), crc);
    png.append(reinterpret_cast<const char *>(crc), 4);
}

} // namespace

int pngStripsFor(int height, int cpus)
{
    return std::clamp(std::min(height / kMinRowsPerStrip, cpus), 1, kMaxStrips);
}

QByteArray encodePng(const QImage &source, int threads)
{
    if (source.isNull())
        return {};
    const QImage image
        = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
        ? source
        : source.convertToFormat(QImage::Format_RGB32);

    const int count = pngStripsFor(image.height(), std::max(threads, 1));
    std::vector<Strip> strips(static_cast<size_t>(count));
    const int rowsEach = (image.height() + count - 1) / count;
    for (int i = 0; i < count; ++i) {
        strips[i].firstRow = i * rowsEach;
        strips[i].rows = std::min(rowsEach, image.height() - strips[i].firstRow);
        strips[i].last = i == count - 1;
    }
    std::vector<std::thread> workers;
    for (int i = 1; i < count; ++i)
        workers.emplace_back([&image, &strip = strips[i]] { encodeStrip(image, strip); });
    encodeStrip(image, strips[0]);
    for (auto &worker : workers)
        worker.join();

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian(quint32(image.width()), header.data());
    qToBigEndian(quint32(image.height()), header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 2; // RGB
    appendChunk(png, "IHDR", header);

    uLong adler = adler32(0, nullptr, 0);
    for (size_t i = 0; i < strips.size(); ++i) {
        if (!strips[i].ok)
            return {};
        adler = adler32_combine(adler, strips[i].adler, z_off_t(strips[i].filteredLength));
        QByteArray data;
        if (i == 0)
            data = QByteArray("\x78\x01", 2); // zlib header: deflate, 32 KB window, fastest
        data += strips[i].deflated;
        if (strips[i].last) {
            uchar check[4];
            qToBigEndian(quint32(adler), check);
            data.append(reinterpret_cast<const char *>(check), 4);
        }
        appendChunk(png, "IDAT", data);
    }
    appendChunk(png, "IEND", {});
    return png;
}
