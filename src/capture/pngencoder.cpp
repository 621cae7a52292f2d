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

template<Filter filter> int predictor(int left, int above, int aboveLeft)
{
    switch (filter) {
    case None:
        return 0;
    case Sub:
        return left;
    case Up:
        return above;
    case Average:
        return (left + above) / 2;
    case Paeth:
        break;
    }
    // Paeth: whichever neighbour is nearest to left + above - aboveLeft.
    const int toLeft = std::abs(above - aboveLeft);
    const int toAbove = std::abs(left - aboveLeft);
    const int toAboveLeft = std::abs(left + above - 2 * aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft)
        return left;
    return toAbove <= toAboveLeft ? above : aboveLeft;
}

// Rows are kept with one pixel of zeros in front, the left neighbour of the first pixel, so that
// the filter loops have no edge case and the compiler can vectorise them.
struct Row
{
    std::vector<uchar> bytes;

    explicit Row(int length)
        : bytes(size_t(length + kBytesPerPixel), 0)
    { }
    uchar *data() { return bytes.data() + kBytesPerPixel; }
};

void rgbRowOf(const QImage &image, int y, uchar *out)
{
    const auto *pixels = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    const int width = image.width();
    for (int x = 0; x < width; ++x) {
        out[0] = uchar(qRed(pixels[x]));
        out[1] = uchar(qGreen(pixels[x]));
        out[2] = uchar(qBlue(pixels[x]));
        out += kBytesPerPixel;
    }
}

// Filters the row into `out` and returns the sum of the output's magnitudes.
template<Filter filter>
long filterInto(const uchar *row, const uchar *above, int length, uchar *out)
{
    long cost = 0;
    for (int i = 0; i < length; ++i) {
        out[i] = uchar(
            row[i]
            - predictor<filter>(row[i - kBytesPerPixel], above[i], above[i - kBytesPerPixel]));
        cost += std::abs(int(static_cast<signed char>(out[i])));
    }
    return cost;
}

// Writes the filter byte and the filtered row to `out`, choosing per row the filter whose output
// has the smallest sum of magnitudes, the usual heuristic of PNG encoders.
void filterRow(const uchar *row, const uchar *above, int length, std::array<Row, 5> &candidates,
               uchar *out)
{
    const std::array<long, 5> cost
        = {filterInto<None>(row, above, length, candidates[None].data()),
           filterInto<Sub>(row, above, length, candidates[Sub].data()),
           filterInto<Up>(row, above, length, candidates[Up].data()),
           filterInto<Average>(row, above, length, candidates[Average].data()),
           filterInto<Paeth>(row, above, length, candidates[Paeth].data())};
    const auto best = Filter(std::min_element(cost.begin(), cost.end()) - cost.begin());
    out[0] = best;
    std::copy_n(candidates[best].data(), length, out + 1);
}

struct Strip
{
    int firstRow = 0;
    int rows = 0;
    bool last = false;
    QByteArray deflated;
    uLong adler = 0;
    bool ok = false;
};

// A strip is a piece of raw deflate data ending on a byte boundary (a full flush), so strips
// placed one after another form one stream; only the last one ends it.
void encodeStrip(const QImage &image, Strip &strip)
{
    const int length = image.width() * kBytesPerPixel;
    Row above(length);
    Row row(length);
    if (strip.firstRow > 0)
        rgbRowOf(image, strip.firstRow - 1, above.data());
    std::array<Row, 5> candidates {Row(length), Row(length), Row(length), Row(length), Row(length)};
    std::vector<uchar> filtered(size_t(strip.rows) * (length + 1));
    for (int i = 0; i < strip.rows; ++i) {
        rgbRowOf(image, strip.firstRow + i, row.data());
        filterRow(row.data(), above.data(), length, candidates,
                  filtered.data() + size_t(i) * (length + 1));
        std::swap(row, above);
    }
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
    // Room is left for the flush's marker; a full output buffer would mean a flush cut short.
    strip.ok = strip.last ? status == Z_STREAM_END
                          : status == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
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

// Strips of fewer than kMinRowsPerStrip rows compress worse than their thread gains.
int stripsFor(int height, int threads)
{
    return std::clamp(std::min(height / kMinRowsPerStrip, threads), 1, kMaxStrips);
}

} // namespace

QByteArray encodePng(const QImage &source, int threads)
{
    if (source.isNull())
        return {};
    const QImage image
        = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
        ? source
        : source.convertToFormat(QImage::Format_RGB32);

    const int count = stripsFor(image.height(), std::max(threads, 1));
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
        const qint64 filteredLength = qint64(strips[i].rows) * (image.width() * kBytesPerPixel + 1);
        adler = adler32_combine(adler, strips[i].adler, z_off_t(filteredLength));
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
