// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/planeflip.h"
#include "support/bytelist.h"

#include <QTest>

// Checks that flipPlane, working in place, reverses the pixels of each row, the order of the rows,
// or both, and leaves the padding alone. Each data row gives flips() a small plane and the bytes
// it should become.
class TestPlaneFlip : public QObject
{
    Q_OBJECT

private slots:
    void flips_data();
    void flips();
};

void TestPlaneFlip::flips_data()
{
    // The names and types here must match the QFETCH calls in flips(), and the order must match
    // the values streamed into each row.
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("pixelBytes");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<QByteArray>("plane");
    QTest::addColumn<QByteArray>("expected");

    // Each row ends in one byte of padding (99), which stays where it is.
    const QByteArray luma = bytes({1, 2, 3, 99, 4, 5, 6, 99});
    QTest::newRow("luma, neither") << 3 << 2 << 1 << false << false << luma << luma;
    QTest::newRow("luma, mirrored")
        << 3 << 2 << 1 << true << false << luma << bytes({3, 2, 1, 99, 6, 5, 4, 99});
    QTest::newRow("luma, flipped")
        << 3 << 2 << 1 << false << true << luma << bytes({4, 5, 6, 99, 1, 2, 3, 99});
    // Both flips amount to a half turn: pixel 1 goes from index 0 to index 6.
    QTest::newRow("luma, both") << 3 << 2 << 1 << true << true << luma
                                << bytes({6, 5, 4, 99, 3, 2, 1, 99});
    // The middle row of an odd height stays, mirrored or not.
    QTest::newRow("three rows, flipped")
        << 1 << 3 << 1 << false << true << bytes({1, 99, 2, 99, 3, 99})
        << bytes({3, 99, 2, 99, 1, 99});
    // NV12 chroma: a Cb, Cr pair moves as one pixel.
    QTest::newRow("chroma pairs, mirrored")
        << 3 << 1 << 2 << true << false << bytes({1, 2, 3, 4, 5, 6, 99})
        << bytes({5, 6, 3, 4, 1, 2, 99});
}

void TestPlaneFlip::flips()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, pixelBytes);
    QFETCH(bool, mirrored);
    QFETCH(bool, flipped);
    QFETCH(QByteArray, plane);
    // Derived from the data, so each row of bytes needs its padding: 8 / 2 = 4 for luma, 7 / 1 = 7
    // for chroma.
    const qsizetype stride = plane.size() / height;
    // The non-const data() detaches the array, so the luma bytes shared between data rows stay
    // unchanged.
    flipPlane(reinterpret_cast<uchar *>(plane.data()), stride, width, height, pixelBytes, mirrored,
              flipped);
    // Compares the padding bytes too.
    QTEST(plane, "expected");
}

QTEST_GUILESS_MAIN(TestPlaneFlip)
#include "tst_planeflip.moc"
