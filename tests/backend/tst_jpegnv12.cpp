// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/jpegnv12.h"
#include "backend/recordingframes.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

// A JPEG with the given luma sampling (2×1 is 4:2:2, 2×2 4:2:0, 1×1 4:4:4), as a camera's
// encoder would write it; Qt's writer always writes 4:2:0.
QByteArray jpegOf(const QImage &picture, int lumaHorizontal, int lumaVertical)
{
    // Three bytes per pixel match input_components and JCS_RGB below. QImage pads rows to four
    // bytes, 111 to 112 for a width of 37, so the rows are handed over one by one.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    // The error manager must be in place before jpeg_create_compress(), which already reports
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *data = nullptr;
    unsigned long length = 0;
    // Given a null pointer, libjpeg allocates the output buffer itself and leaves it to the caller
    // to free.
    jpeg_mem_dest(&info, &data, &length);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    // jpeg_set_defaults() fills in sampling factors, so these must come after it. Chroma keeps 1 ×
    // 1, so luma 2 × 1 halves the chroma width only, and 2 × 2 halves both directions.
    info.comp_info[0].h_samp_factor = lumaHorizontal;
    info.comp_info[0].v_samp_factor = lumaVertical;
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines() advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uchar *>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // This copies the bytes, so the buffer can be freed before returning.
    const QByteArray jpeg(reinterpret_cast<const char *>(data), qsizetype(length));
    std::free(data);
    return jpeg;
}

// Colour that changes smoothly in both directions, so that neither route's chroma filter matters.
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // At 64 × 48, red rises from 40 to 197 and green falls from 200 to 54, well inside 0 to 255.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(40 + 160 * x / width, 200 - 150 * y / height, 120));
    return image;
}

QByteArray nv12Of(const QByteArray &jpeg, QSize size, bool *decoded)
{
    // Odd sizes round up so that the last column and row keep a chroma pair. For 37 × 23 that
    // gives 12 rows of 38 bytes, and a buffer of 851 + 456 = 1307 bytes.
    const int chromaRows = (size.height() + 1) / 2;
    const int chromaStride = (size.width() + 1) / 2 * 2;
    QByteArray nv12(size.width() * size.height() + chromaStride * chromaRows, '\0');
    auto *bytes = reinterpret_cast<uchar *>(nv12.data());
    // Both planes are packed without padding, chroma directly after luma, so the result can be
    // compared byte by byte with that of nv12ByRgb().
    const Nv12Planes planes {bytes, size.width(), bytes + size.width() * size.height(),
                             chromaStride};
    *decoded = decodeJpegToNv12(reinterpret_cast<const uchar *>(jpeg.constData()), jpeg.size(),
                                size, planes);
    return nv12;
}

// The long way: the JPEG decoded to RGB by Qt, then converted as any RGB frame is.
QByteArray nv12ByRgb(const QByteArray &jpeg)
{
    QVideoFrame copy = recordingFrame(QVideoFrame(QImage::fromData(jpeg, "JPG")));
    // The empty result then fails the size comparison in the test.
    if (!copy.map(QVideoFrame::ReadOnly))
        return {};
    QByteArray bytes;
    // A mapped frame may pad its rows, so only the picture's bytes of each row are copied, giving
    // the same packed layout as nv12Of().
    for (int y = 0; y < copy.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(copy.bits(0) + y * copy.bytesPerLine(0)),
                     copy.width());
    for (int y = 0; y < (copy.height() + 1) / 2; ++y)
        bytes.append(reinterpret_cast<const char *>(copy.bits(1) + y * copy.bytesPerLine(1)),
                     (copy.width() + 1) / 2 * 2);
    copy.unmap();
    return bytes;
}

} // namespace

class TestJpegNv12 : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheRgbRoute_data();
    void matchesTheRgbRoute();
    void othersTakeTheLongWay_data();
    void othersTakeTheLongWay();
};

void TestJpegNv12::matchesTheRgbRoute_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("lumaVertical");
    QTest::newRow("4:2:2") << QSize(64, 48) << 1;
    QTest::newRow("4:2:0") << QSize(64, 48) << 2;
    // Blocks past the right and bottom edges; an odd last row pairs with itself.
    QTest::newRow("4:2:2, odd size") << QSize(37, 23) << 1;
    QTest::newRow("4:2:0, odd size") << QSize(37, 23) << 2;
}

// Same picture as the RGB route within rounding: video range, Cb and Cr in their places.
void TestJpegNv12::matchesTheRgbRoute()
{
    QFETCH(QSize, size);
    QFETCH(int, lumaVertical);
    // Luma is twice as wide as chroma in all rows; lumaVertical alone picks 4:2:2 (1) or 4:2:0
    // (2).
    const QByteArray jpeg = jpegOf(gradient(size.width(), size.height()), 2, lumaVertical);

    bool decoded = false;
    const QByteArray direct = nv12Of(jpeg, size, &decoded);
    QVERIFY(decoded);
    const QByteArray reference = nv12ByRgb(jpeg);
    // The loop below indexes both arrays by the length of the first, so the sizes must match
    // before it runs.
    QCOMPARE(direct.size(), reference.size());
    int worst = 0;
    // The casts matter where char is signed: 127 and 128 differ by 1, but as signed values by 255.
    for (qsizetype i = 0; i < direct.size(); ++i)
        worst = std::max(worst, std::abs(uchar(direct[i]) - uchar(reference[i])));
    QVERIFY2(worst <= 3, qPrintable(QString::number(worst)));
}

void TestJpegNv12::othersTakeTheLongWay_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QSize>("size");
    const QImage picture = gradient(32, 16);
    QTest::newRow("4:4:4") << jpegOf(picture, 1, 1) << QSize(32, 16);
    QByteArray grey;
    QBuffer buffer(&grey);
    buffer.open(QIODevice::WriteOnly);
    // Saving an 8-bit grey image gives a JPEG with one component and no chroma to copy.
    picture.convertToFormat(QImage::Format_Grayscale8).save(&buffer, "JPG");
    QTest::newRow("grey") << grey << QSize(32, 16);
    // The JPEG itself is 32 × 16, but twice the height is asked for.
    QTest::newRow("other size") << jpegOf(picture, 2, 1) << QSize(32, 32);
    QTest::newRow("not a JPEG") << QByteArray(600, 'x') << QSize(32, 16);
}

// Refused, and the recorder's copy is then made the long way.
void TestJpegNv12::othersTakeTheLongWay()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QSize, size);
    // Starts as true, so the test passes only if the decoder's refusal is written back.
    bool decoded = true;
    nv12Of(jpeg, size, &decoded);
    QVERIFY(!decoded);
}

QTEST_MAIN(TestJpegNv12)
#include "tst_jpegnv12.moc"
