// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/frameconversion.h"
#include "preview/jpegpreviewdecoder.h"
#include "preview/videopreviewwidget.h"
#include "support/previewparts.h"
#include "support/testframes.h"

#include <QSignalSpy>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <cstring>

namespace {

using PixelFormat = QVideoFrameFormat::PixelFormat;

// One set of rows for the 8-bit YUV layouts. YV12 and NV21 carry the same data as I420 and NV12
// with U and V exchanged, so a converter that mixes up the two fails in half of the 4:2:0 rows.
void addCameraFormats()
{
    QTest::addColumn<PixelFormat>("format");
    QTest::newRow("YUYV") << QVideoFrameFormat::Format_YUYV;
    QTest::newRow("UYVY") << QVideoFrameFormat::Format_UYVY;
    QTest::newRow("I420") << QVideoFrameFormat::Format_YUV420P;
    QTest::newRow("YV12") << QVideoFrameFormat::Format_YV12;
    QTest::newRow("NV12") << QVideoFrameFormat::Format_NV12;
    QTest::newRow("NV21") << QVideoFrameFormat::Format_NV21;
}

} // namespace

// Follows a camera frame on its way to the screen, first through the bare conversion and decoding
// functions, then through VideoPreviewWidget as a whole. Most tests send in a picture with a
// different colour in each quarter and read back which quarter ended up where: "TL TR / BL BR" is
// upright, and any mirroring, turn or exchanged colour gives another string. YUV frames show at
// once, whereas JPEG frames are decoded off the GUI thread and have to be waited for.
class TestPreviewFrames : public QObject
{
    Q_OBJECT

private slots:
    void downscaledConversionKeepsColoursAndPlaces_data() { addCameraFormats(); }
    void downscaledConversionKeepsColoursAndPlaces();
    void planar422KeepsChromaPerRow();
    void rangeAndColourSpace_data();
    void rangeAndColourSpace();
    void otherFormatsAreLeftToQt();
    void devicePictureSize_data();
    void devicePictureSize();
    void cameraFramesArePreviewedInEveryOrientation_data();
    void cameraFramesArePreviewedInEveryOrientation();
    void previewFollowsFrameSizeChanges();
    void jpegFramesDecodeAtTheAskedSize_data();
    void jpegFramesDecodeAtTheAskedSize();
    void unreadableJpegKeepsTheLastPicture();
    void recordingCopiesStandInForJpegDecodes();
};

void TestPreviewFrames::downscaledConversionKeepsColoursAndPlaces()
{
    QFETCH(PixelFormat, format);
    QVideoFrame frame = yuvFrameFromImage(quadrantImage(640, 360), format);
    // The view refers to the mapped memory of the frame, so the frame stays mapped until the
    // conversion is done.
    QVERIFY(frame.map(QVideoFrame::ReadOnly));
    const std::optional<YuvFrameView> view = yuvFrameViewOf(frame);
    QVERIFY(view);
    // 640 to 213 is no whole-number step (about 3.005), so the converter has to pick source
    // columns by position and cannot simply take every third one.
    QImage picture(QSize(213, 120), QImage::Format_RGB32);
    // A colour that the source does not have; a pixel the converter skips stays magenta and gives
    // itself away.
    picture.fill(Qt::magenta);
    convertYuvToRgb32(*view, &picture);
    frame.unmap();

    QCOMPARE(quadrantLayout(picture), QStringLiteral("TL TR / BL BR"));
    // The colours come back within rounding, not merely near enough to be told apart.
    const QColor topLeft = picture.pixelColor(50, 30);
    // (50, 30) is well inside the top left quarter, which ends near (106, 60), so no blending at
    // an edge disturbs the colour.
    QVERIFY2(qAbs(topLeft.red() - kTopLeft.red()) <= 3
                 && qAbs(topLeft.green() - kTopLeft.green()) <= 3
                 && qAbs(topLeft.blue() - kTopLeft.blue()) <= 3,
             qPrintable(topLeft.name()));
    // Every pixel was written, up to the last column and row.
    QVERIFY(picture.pixelColor(212, 119) != QColor(Qt::magenta));
}

void TestPreviewFrames::planar422KeepsChromaPerRow()
{
    // Built by hand: Qt 6.4 lays out its own YUV422P frames with 4:2:0 chroma strides.
    const Yuv red = cameraYuv(qRgb(255, 0, 0));
    const Yuv blue = cameraYuv(qRgb(0, 0, 255));
    const uchar luma[8] = {uchar(red.y),  uchar(red.y),  uchar(red.y),  uchar(red.y),
                           uchar(blue.y), uchar(blue.y), uchar(blue.y), uchar(blue.y)};
    // Two chroma samples to a row, each shared by two pixels, and a row of its own for each of the
    // two picture rows: the first red, the second blue. Treated as 4:2:0, both picture rows would
    // take the first chroma row.
    const uchar u[4] = {uchar(red.u), uchar(red.u), uchar(blue.u), uchar(blue.u)};
    const uchar v[4] = {uchar(red.v), uchar(red.v), uchar(blue.v), uchar(blue.v)};
    YuvFrameView view;
    view.layout = YuvLayout::Planar422;
    view.size = QSize(4, 2);
    view.planes[0] = luma;
    view.planes[1] = u;
    view.planes[2] = v;
    view.strides[0] = 4;
    // The stride of 2 makes the second chroma row start at index 2, where the blue samples begin.
    view.strides[1] = view.strides[2] = 2;
    QImage picture(QSize(4, 2), QImage::Format_RGB32);
    convertYuvToRgb32(view, &picture);
    // The last column is read, so the second chroma sample of each row is covered as well.
    QVERIFY2(picture.pixelColor(3, 0).red() > 240 && picture.pixelColor(3, 0).blue() < 15,
             qPrintable(picture.pixelColor(3, 0).name()));
    QVERIFY2(picture.pixelColor(3, 1).blue() > 240 && picture.pixelColor(3, 1).red() < 15,
             qPrintable(picture.pixelColor(3, 1).name()));
}

void TestPreviewFrames::rangeAndColourSpace_data()
{
    // The enum values travel as plain integers and are cast back in the test.
    QTest::addColumn<int>("space");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("u");
    QTest::addColumn<int>("v");
    QTest::addColumn<QColor>("expected");

    const int bt601 = QVideoFrameFormat::ColorSpace_BT601;
    const int bt709 = QVideoFrameFormat::ColorSpace_BT709;
    const int undefined = QVideoFrameFormat::ColorSpace_Undefined;
    const int video = QVideoFrameFormat::ColorRange_Video;
    const int full = QVideoFrameFormat::ColorRange_Full;
    const int unknown = QVideoFrameFormat::ColorRange_Unknown;
    QTest::newRow("video range black is 16")
        << bt601 << video << 16 << 128 << 128 << QColor(0, 0, 0);
    QTest::newRow("video range white is 235")
        << bt601 << video << 235 << 128 << 128 << QColor(255, 255, 255);
    // Video range subtracts 16 first, so 4 comes out negative and has to stop at 0 instead of
    // wrapping round to a bright value.
    QTest::newRow("below 16 clamps to black")
        << bt601 << video << 4 << 128 << 128 << QColor(0, 0, 0);
    // With both chroma values at the neutral 128 the colour matrix has no effect, so this row
    // settles the range only and says nothing about which matrix an undefined colour space gets.
    QTest::newRow("unknown range means video range")
        << undefined << unknown << 235 << 128 << 128 << QColor(255, 255, 255);
    QTest::newRow("full range keeps 16 dark grey")
        << bt601 << full << 16 << 128 << 128 << QColor(16, 16, 16);
    // Red by the BT.601 figures: 1.164 * (81 - 16) + 1.596 * (240 - 128) is about 254; green and
    // blue come out just below 0 and are clamped.
    QTest::newRow("BT.601 red") << bt601 << video << 81 << 90 << 240 << QColor(255, 0, 0);
    // BT.709 weighs red less in the luma, so the same red has a luma of 63 here instead of 81.
    // Using the wrong matrix would miss the expected colour by far more than the tolerance.
    QTest::newRow("BT.709 red") << bt709 << video << 63 << 102 << 240 << QColor(255, 0, 0);
    QTest::newRow("full range BT.601 red") << bt601 << full << 76 << 85 << 255 << QColor(255, 0, 0);
}

void TestPreviewFrames::rangeAndColourSpace()
{
    QFETCH(int, space);
    QFETCH(int, range);
    QFETCH(int, y);
    QFETCH(int, u);
    QFETCH(int, v);
    QFETCH(QColor, expected);

    // One YUYV group, Y U Y V, holds two pixels that share their chroma.
    const uchar yuyv[4] = {uchar(y), uchar(u), uchar(y), uchar(v)};
    YuvFrameView view;
    view.layout = YuvLayout::Yuyv;
    view.size = QSize(2, 1);
    view.planes[0] = yuyv;
    view.strides[0] = 4;
    view.coefficients = yuvCoefficientsFor(QVideoFrameFormat::ColorSpace(space),
                                           QVideoFrameFormat::ColorRange(range));
    QImage picture(QSize(2, 1), QImage::Format_RGB32);
    convertYuvToRgb32(view, &picture);
    // The second pixel, so the luma is taken from the group's third byte.
    const QColor got = picture.pixelColor(1, 0);
    // Luma and chroma are rounded to whole bytes, so an exact match cannot be asked for.
    QVERIFY2(qAbs(got.red() - expected.red()) <= 3 && qAbs(got.green() - expected.green()) <= 3
                 && qAbs(got.blue() - expected.blue()) <= 3,
             qPrintable(got.name()));
}

void TestPreviewFrames::otherFormatsAreLeftToQt()
{
    // Starts as true to show that the flag is reset even when the format has no layout to return.
    bool uvSwapped = true;
    QVERIFY(!yuvLayoutOf(QVideoFrameFormat::Format_BGRA8888, &uvSwapped));
    QVERIFY(!uvSwapped);
    QVERIFY(!yuvLayoutOf(QVideoFrameFormat::Format_Jpeg, &uvSwapped));
    // P010 stores more than 8 bits for a sample, which the byte-wise layouts cannot describe.
    QVERIFY(!yuvLayoutOf(QVideoFrameFormat::Format_P010, &uvSwapped));
    // YV12 is I420 with the V plane ahead of U: it shares a layout and differs in this flag.
    QVERIFY(yuvLayoutOf(QVideoFrameFormat::Format_YV12, &uvSwapped));
    QVERIFY(uvSwapped);
}

void TestPreviewFrames::devicePictureSize_data()
{
    QTest::addColumn<QTransform>("transform");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("half size") << QTransform::fromScale(0.5, 0.5) << QSize(960, 540);
    // The size is meant along the picture's own axes, before any turn, so a quarter turn leaves
    // 960 x 540 and does not make it 540 x 960.
    QTest::newRow("a quarter turn keeps item axes")
        << QTransform().rotate(90).scale(0.5, 0.5) << QSize(960, 540);
    // The sign of the scale only mirrors; its amount gives 1920 * 0.25 = 480 and 1080 * 0.25 =
    // 270.
    QTest::newRow("mirrored") << QTransform::fromScale(-0.25, 0.25) << QSize(480, 270);
    // Enlarging adds no detail, so the size is capped at that of the frame.
    QTest::newRow("never above the frame") << QTransform::fromScale(2, 2) << QSize(1920, 1080);
    // 1920 * 0.4021 is 772.03 and 1080 * 0.4021 is 434.27; both are rounded up, since rounding
    // down would leave the last pixel uncovered.
    QTest::newRow("a partial pixel counts")
        << QTransform::fromScale(0.4021, 0.4021) << QSize(773, 435);
}

void TestPreviewFrames::devicePictureSize()
{
    QFETCH(QTransform, transform);
    QFETCH(QSize, expected);
    // The leading :: is needed: inside the class the plain name means this test method.
    QCOMPARE(::devicePictureSize(QSizeF(1920, 1080), transform, QSize(1920, 1080)), expected);
}

void TestPreviewFrames::cameraFramesArePreviewedInEveryOrientation_data()
{
    QTest::addColumn<PixelFormat>("format");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<QString>("layout");
    const struct
    {
        const char *name;
        PixelFormat format;
    } formats[] = {{"YUYV", QVideoFrameFormat::Format_YUYV},
                   {"I420", QVideoFrameFormat::Format_YUV420P},
                   {"JPEG", QVideoFrameFormat::Format_Jpeg}};
    // The preview mirrors/flips first, then turns clockwise.
    const struct
    {
        int rotation;
        bool mirrored;
        bool flipped;
        // Read as the top row, then the bottom row. For 90 with mirroring, the mirrored picture is
        // "TR TL / BR BL"; a clockwise turn makes its left column, from the bottom up, the new top
        // row, which gives "BR TR / BL TL". Turning first and mirroring afterwards would give "TL
        // BL / TR BR", so the rows fix the order too.
        const char *layout;
    } orientations[] = {{0, false, false, "TL TR / BL BR"},  {0, true, false, "TR TL / BR BL"},
                        {0, false, true, "BL BR / TL TR"},   {90, false, false, "BL TL / BR TR"},
                        {90, true, false, "BR TR / BL TL"},  {180, false, false, "BR BL / TR TL"},
                        {270, false, false, "TR BR / TL BL"}};
    for (const auto &f : formats) {
        for (const auto &o : orientations) {
            QTest::addRow("%s %d%s%s", f.name, o.rotation, o.mirrored ? " mirror" : "",
                          o.flipped ? " flip" : "")
                << f.format << o.rotation << o.mirrored << o.flipped << QString(o.layout);
        }
    }
}

void TestPreviewFrames::cameraFramesArePreviewedInEveryOrientation()
{
    QFETCH(PixelFormat, format);
    QFETCH(int, rotation);
    QFETCH(bool, mirrored);
    QFETCH(bool, flipped);
    QFETCH(QString, layout);

    VideoPreviewWidget widget;
    widget.resize(800, 600);
    widget.show();
    // The preview is made to fit the view on screen, so the window has to be up before its picture
    // is judged.
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.setRotation(rotation);
    widget.setMirrored(mirrored);
    widget.setFlippedVertically(flipped);
    const QImage source = quadrantImage(640, 360);
    widget.videoSink()->setVideoFrame(format == QVideoFrameFormat::Format_Jpeg
                                          ? jpegFrameFromImage(source)
                                          : yuvFrameFromImage(source, format));

    // JPEG frames are decoded off the GUI thread and shown a moment later.
    QTRY_COMPARE(quadrantLayout(previewedPicture(widget)), layout);
    const QImage previewed = previewedPicture(widget);
    const bool turned = rotation == 90 || rotation == 270;
    // The 16:9 source tells a real quarter turn from a picture squeezed into the old shape.
    QVERIFY(turned ? previewed.height() > previewed.width()
                   : previewed.width() > previewed.height());
    // The still image is still made from the frame itself, at full size.
    QCOMPARE(widget.currentImage().size(), turned ? QSize(360, 640) : QSize(640, 360));
    QCOMPARE(widget.currentPictureSize(), widget.currentImage().size());
}

void TestPreviewFrames::previewFollowsFrameSizeChanges()
{
    VideoPreviewWidget widget;
    widget.resize(800, 600);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.videoSink()->setVideoFrame(
        yuvFrameFromImage(quadrantImage(640, 360), QVideoFrameFormat::Format_YUYV));
    // Read without waiting, as YUV frames do not go through the decoder's thread.
    const QImage wide = previewedPicture(widget);
    widget.videoSink()->setVideoFrame(
        yuvFrameFromImage(quadrantImage(400, 400), QVideoFrameFormat::Format_YUYV));
    const QImage square = previewedPicture(widget);

    // The scene has to shrink with the frame; a rectangle left at 640 x 360 would fit the new
    // picture wrongly.
    QCOMPARE(PreviewParts(widget).scene()->sceneRect(), QRectF(0, 0, 400, 400));
    // Two pixels of slack for rounding when the scene is fitted into the view.
    QVERIFY(qAbs(square.width() - square.height()) <= 2);
    // 640 / 360 is about 1.78, well above the 1.5 asked for here, so the first picture really had
    // its own shape.
    QVERIFY(wide.width() > wide.height() * 3 / 2);
    QCOMPARE(quadrantLayout(square), QStringLiteral("TL TR / BL BR"));
}

void TestPreviewFrames::jpegFramesDecodeAtTheAskedSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("full size") << QSize(640, 360);
    QTest::newRow("a reduced scale") << QSize(320, 180);
    // About a third of the frame: the result must have exactly this size even where no simple
    // reduction gives it.
    QTest::newRow("between scales") << QSize(213, 120);
}

void TestPreviewFrames::jpegFramesDecodeAtTheAskedSize()
{
    QFETCH(QSize, size);
    const QImage picture = decodeJpegFrame(jpegFrameFromImage(quadrantImage(640, 360)), size);
    QCOMPARE(picture.size(), size);
    QCOMPARE(picture.format(), QImage::Format_RGB32);
    QCOMPARE(quadrantLayout(picture), QStringLiteral("TL TR / BL BR"));
    // A quarter of the way in on both axes is the middle of the top left quarter, for example (53,
    // 30) at 213 x 120.
    const QColor topLeft = picture.pixelColor(size.width() / 4, size.height() / 4);
    // Wider than the 3 allowed for the YUV conversions, because JPEG compression itself shifts
    // colours a little.
    QVERIFY2(qAbs(topLeft.red() - kTopLeft.red()) <= 6
                 && qAbs(topLeft.blue() - kTopLeft.blue()) <= 6,
             qPrintable(topLeft.name()));
}

void TestPreviewFrames::unreadableJpegKeepsTheLastPicture()
{
    // A frame cut short on its way from the camera, then one that is not a JPEG at all.
    QVideoFrame good = jpegFrameFromImage(quadrantImage(640, 360));
    QVideoFrame broken(QVideoFrameFormat(QSize(640, 360), QVideoFrameFormat::Format_Jpeg));
    QVERIFY(broken.map(QVideoFrame::WriteOnly));
    // All zeros lack the marker that every JPEG starts with, so the frame has the right format and
    // size but no readable picture.
    std::memset(broken.bits(0), 0, size_t(broken.mappedBytes(0)));
    broken.unmap();
    QVERIFY(decodeJpegFrame(broken, QSize(320, 180)).isNull());
    // A frame of another pixel format gives a null image too, so callers have one failure to test
    // for.
    QVERIFY(
        decodeJpegFrame(yuvFrameFromImage(quadrantImage(64, 36), QVideoFrameFormat::Format_YUYV),
                        QSize(32, 18))
            .isNull());

    JpegPreviewDecoder decoder;
    QSignalSpy ready(&decoder, &JpegPreviewDecoder::pictureReady);
    // The three requests use two sizes, 320 x 180 and 160 x 90, so the picture at the end shows
    // which of them it came from.
    decoder.decode(good, QSize(320, 180));
    QVERIFY(ready.wait());
    decoder.decode(broken, QSize(320, 180));
    decoder.decode(good, QSize(160, 90)); // waits for the broken one
    // The broken frame sends no signal, so this wait ends with the good frame queued behind it,
    // which also shows that a failure does not block the decoder.
    QVERIFY(ready.wait());
    // Three requests, two signals: nobody is told to repaint for the frame that failed.
    QCOMPARE(ready.count(), 2);
    QCOMPARE(decoder.picture().size(), QSize(160, 90));
    decoder.clear();
    QVERIFY(decoder.picture().isNull());
}

// While a recording copies every JPEG frame to YUV anyway, the preview shows those copies instead
// of decoding the frames a second time, and goes back to decoding once the copies end.
void TestPreviewFrames::recordingCopiesStandInForJpegDecodes()
{
    VideoPreviewWidget widget;
    widget.resize(800, 600);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    const QImage upright = quadrantImage(640, 360);
    // The copies are mirrored and the JPEG frames are not, so the layout on screen tells which of
    // the two is being shown.
    const QImage mirrored = upright.mirrored(true, false);
    widget.videoSink()->setVideoFrame(jpegFrameFromImage(upright));
    QTRY_COMPARE(quadrantLayout(previewedPicture(widget)), QStringLiteral("TL TR / BL BR"));

    // The copy shows at once, with no event loop needed, since it is already YUV.
    widget.showDecodedCopy(yuvFrameFromImage(mirrored, QVideoFrameFormat::Format_NV12));
    QCOMPARE(quadrantLayout(previewedPicture(widget)), QStringLiteral("TR TL / BR BL"));
    // A new frame is not decoded: the copy is painted at once.
    widget.videoSink()->setVideoFrame(jpegFrameFromImage(upright));
    QCOMPARE(quadrantLayout(previewedPicture(widget)), QStringLiteral("TR TL / BR BL"));

    // The last copy stays until the decoder has the stream's picture again.
    widget.showDecodedCopy(QVideoFrame());
    // Checked before the event loop runs again, when no decoded picture can have arrived yet: the
    // copy still stands, and the preview does not go blank or fall back to an older picture.
    QCOMPARE(quadrantLayout(previewedPicture(widget)), QStringLiteral("TR TL / BR BL"));
    // No new frame is sent in between, so the frame that came during the copies has to be decoded
    // now.
    QTRY_COMPARE(quadrantLayout(previewedPicture(widget)), QStringLiteral("TL TR / BL BR"));
}

QTEST_MAIN(TestPreviewFrames)
#include "tst_previewframes.moc"
