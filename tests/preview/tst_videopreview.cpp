// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/orientation.h"
#include "preview/videopreviewwidget.h"
#include "support/previewparts.h"
#include "support/testframes.h"

#include <QTest>
#include <QVideoSink>

namespace {

// Feeds known frames into a preview widget through its video sink and checks three things: how the
// angle is stored, how the still image is oriented, and how the live picture is fitted to the
// view. A test picture has four distinguishable quadrants, read back as a string such as "TL TR /
// BL BR", top row first, so a wrong turn or mirror shows up as a text mismatch. Each test builds
// its own widget, so no state passes between them. What the widget does not tell by itself is read
// through PreviewParts.
QImage rotatedBy180(const QImage &image)
{
    return image.transformed(QTransform().rotate(180));
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test:
// it fills the table for its namesake, which then runs once per row.
class TestVideoPreview : public QObject
{
    Q_OBJECT

private slots:
    void angleNormalisation_data();
    void angleNormalisation();
    void stillImageOrientation_data();
    void stillImageOrientation();
    void stillImageMatchesPreviewExceptDocumentedCase_data();
    void stillImageMatchesPreviewExceptDocumentedCase();
    void turnedLandscapeFrameFitsTheViewHeight();
    void beforeFirstFrameNothingIsFitted();
    void invalidFrameEmptiesTheCacheButKeepsTheFit();
    void clearDropsTheFrameUntilTheNextOne();
};

// The negative rows matter because the C++ remainder keeps the sign: -90 % 360 is -90, not 270.
void TestVideoPreview::angleNormalisation_data()
{
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("stored");
    QTest::newRow("-90 gives 270") << -90 << 270;
    QTest::newRow("360 gives 0") << 360 << 0;
    QTest::newRow("450 gives 90") << 450 << 90;
    QTest::newRow("90 stays") << 90 << 90;
    QTest::newRow("-720 gives 0") << -720 << 0;
    QTest::newRow("-1 gives 359") << -1 << 359;
}

void TestVideoPreview::angleNormalisation()
{
    QFETCH(int, degrees);
    QFETCH(int, stored);
    QCOMPARE(normalizedAngle(degrees), stored);

    // The same angle also goes through the widget, so setRotation() must store the normalised
    // value and not the one it was given.
    VideoPreviewWidget widget;
    widget.setRotation(degrees);
    QCOMPARE(PreviewParts(widget).rotation(), stored);
}

// Covers the four quarter turns with each combination of mirror and flip. The layout says which
// source corner ends up in each place.
void TestVideoPreview::stillImageOrientation_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<QString>("layout");

    // The still image turns clockwise first, then mirrors and flips.
    QTest::newRow("0") << 0 << false << false << "TL TR / BL BR";
    QTest::newRow("0 mirror") << 0 << true << false << "TR TL / BR BL";
    QTest::newRow("0 flip") << 0 << false << true << "BL BR / TL TR";
    QTest::newRow("0 mirror flip") << 0 << true << true << "BR BL / TR TL";
    QTest::newRow("90") << 90 << false << false << "BL TL / BR TR";
    // Turning "TL TR / BL BR" clockwise gives "BL TL / BR TR"; mirroring then swaps the columns to
    // "TL BL / TR BR". Mirroring before the turn would give another layout.
    QTest::newRow("90 mirror") << 90 << true << false << "TL BL / TR BR";
    QTest::newRow("90 flip") << 90 << false << true << "BR TR / BL TL";
    QTest::newRow("90 mirror flip") << 90 << true << true << "TR BR / TL BL";
    QTest::newRow("180") << 180 << false << false << "BR BL / TR TL";
    QTest::newRow("180 mirror") << 180 << true << false << "BL BR / TL TR";
    QTest::newRow("180 flip") << 180 << false << true << "TR TL / BR BL";
    // Mirror and flip together equal a half turn, so this row ends where the unturned one starts.
    QTest::newRow("180 mirror flip") << 180 << true << true << "TL TR / BL BR";
    QTest::newRow("270") << 270 << false << false << "TR BR / TL BL";
    QTest::newRow("270 mirror") << 270 << true << false << "BR TR / BL TL";
    QTest::newRow("270 flip") << 270 << false << true << "TL BL / TR BR";
    QTest::newRow("270 mirror flip") << 270 << true << true << "BL TL / BR TR";
}

void TestVideoPreview::stillImageOrientation()
{
    QFETCH(int, rotation);
    QFETCH(bool, mirrored);
    QFETCH(bool, flipped);
    QFETCH(QString, layout);

    VideoPreviewWidget widget;
    widget.setRotation(rotation);
    widget.setMirrored(mirrored);
    widget.setFlippedVertically(flipped);
    // Orientation alone makes no picture: until a frame arrives the image is null and the size is
    // invalid.
    QVERIFY(widget.currentImage().isNull());
    QVERIFY(!widget.currentPictureSize().isValid());

    widget.videoSink()->setVideoFrame(videoFrameFromImage(quadrantImage(320, 180)));
    const QImage still = widget.currentImage();
    // A quarter turn swaps width and height. The frame is not square, so a missing swap fails on
    // size before the layout is compared.
    const bool turned = rotation == 90 || rotation == 270;
    QCOMPARE(still.size(), turned ? QSize(180, 320) : QSize(320, 180));
    QCOMPARE(quadrantLayout(still), layout);
}

void TestVideoPreview::stillImageMatchesPreviewExceptDocumentedCase_data()
{
    // Shares the rows of the still image test. The layout column goes unused here, because the
    // expected value comes from the live preview.
    stillImageOrientation_data();
}

void TestVideoPreview::stillImageMatchesPreviewExceptDocumentedCase()
{
    QFETCH(int, rotation);
    QFETCH(bool, mirrored);
    QFETCH(bool, flipped);

    VideoPreviewWidget widget;
    widget.resize(800, 600);
    widget.show();
    // The picture is grabbed from the viewport below, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.setRotation(rotation);
    widget.setMirrored(mirrored);
    widget.setFlippedVertically(flipped);
    widget.videoSink()->setVideoFrame(videoFrameFromImage(quadrantImage(320, 180)));

    const QString previewed = quadrantLayout(previewedPicture(widget));
    const QImage still = widget.currentImage();
    // At a quarter turn with exactly one of mirror and flip, the two orders differ by 180°.
    const bool differs = (rotation == 90 || rotation == 270) && mirrored != flipped;
    // With 90 and mirror only, the still is "TL BL / TR BR" and its half turn "BR TR / BL TL",
    // which is what mirroring first and turning afterwards gives.
    QCOMPARE(quadrantLayout(differs ? rotatedBy180(still) : still), previewed);
}

void TestVideoPreview::turnedLandscapeFrameFitsTheViewHeight()
{
    VideoPreviewWidget widget;
    widget.resize(1000, 600);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.videoSink()->setVideoFrame(videoFrameFromImage(quadrantImage(1280, 720)));
    // The turn comes after the frame here, so the fit has to follow a change of rotation and not
    // just a new frame.
    widget.setRotation(90);

    PreviewParts probe(widget);
    // The item keeps the frame's unturned size, as the turn lies in its transform. The scene
    // rectangle does change: 720 by 1280 around (640, 360) starts at 640 - 360 = 280 and 360 - 640
    // = -280.
    QCOMPARE(probe.videoItem()->size(), QSizeF(1280, 720));
    // Turned about the frame's centre (640, 360).
    QCOMPARE(probe.scene()->sceneRect(), QRectF(280, -280, 720, 1280));
    QCOMPARE(widget.currentImage().size(), QSize(720, 1280));
    QCOMPARE(widget.currentPictureSize(), QSize(720, 1280));

    const QRect viewport = probe.view()->viewport()->rect();
    // Mapping to the viewport rounds to whole pixels, hence the tolerances below. In a viewport
    // 600 high the picture would be about 600 * 720 / 1280 = 337 wide, leaving room on both sides.
    const QRectF onScreen = probe.view()->mapFromScene(probe.scene()->sceneRect()).boundingRect();
    QVERIFY2(qAbs(onScreen.height() - viewport.height()) <= 6, "the picture fills the height");
    QVERIFY(onScreen.width() < viewport.width());
    QVERIFY(qAbs(onScreen.center().x() - viewport.center().x()) <= 2);
    QVERIFY(qAbs(onScreen.height() / onScreen.width() - 1280.0 / 720.0) < 0.02);
}

void TestVideoPreview::beforeFirstFrameNothingIsFitted()
{
    VideoPreviewWidget widget;
    widget.show();
    PreviewParts probe(widget);
    // Taken after show(), so that only the later turn, mirror and resize could change it.
    const QTransform viewTransform = probe.view()->transform();
    widget.setRotation(90);
    widget.setMirrored(true);
    widget.resize(900, 700);
    // The item takes the orientation at once, while the view's scale waits for a frame.
    QVERIFY(!probe.videoItem()->transform().isIdentity());
    QCOMPARE(probe.view()->transform(), viewTransform);
    QVERIFY(widget.currentImage().isNull());
}

void TestVideoPreview::invalidFrameEmptiesTheCacheButKeepsTheFit()
{
    VideoPreviewWidget widget;
    widget.show();
    widget.videoSink()->setVideoFrame(videoFrameFromImage(quadrantImage(640, 360)));
    PreviewParts probe(widget);
    const QRectF sceneRect = probe.scene()->sceneRect();
    const QTransform viewTransform = probe.view()->transform();

    // A default-constructed QVideoFrame is invalid. It empties the still image, but item size,
    // scene rectangle and view transform stay as the last valid frame left them.
    widget.videoSink()->setVideoFrame(QVideoFrame());
    QVERIFY(widget.currentImage().isNull());
    QCOMPARE(probe.videoItem()->size(), QSizeF(640, 360));
    QCOMPARE(probe.scene()->sceneRect(), sceneRect);
    QCOMPARE(probe.view()->transform(), viewTransform);
}

void TestVideoPreview::clearDropsTheFrameUntilTheNextOne()
{
    VideoPreviewWidget widget;
    widget.show();
    widget.videoSink()->setVideoFrame(videoFrameFromImage(quadrantImage(640, 360)));
    QVERIFY(!widget.currentImage().isNull());

    widget.clear();
    QVERIFY(widget.currentImage().isNull());
    // The sink must let go of its frame too, or the old picture could still be read from there.
    QVERIFY(!widget.videoSink()->videoFrame().isValid());

    // The same size as before, so the widget must take up a frame again even when its dimensions
    // have not changed.
    widget.videoSink()->setVideoFrame(videoFrameFromImage(quadrantImage(640, 360)));
    QCOMPARE(widget.currentImage().size(), QSize(640, 360));
    QCOMPARE(PreviewParts(widget).scene()->sceneRect(), QRectF(0, 0, 640, 360));
}

QTEST_MAIN(TestVideoPreview)
#include "tst_videopreview.moc"
