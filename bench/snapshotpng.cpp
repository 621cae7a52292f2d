// SPDX-License-Identifier: GPL-3.0-or-later
// PNG compression for snapshots: encodes a camera-like picture (a smooth scene under sensor
// noise) with QImageWriter at several quality settings and with the snapshot writer's own
// encoder on several threads, and prints size and time of each against QImageWriter's default. Also
// times the full-size conversion of a YUYV frame of the picture.
//
//   snapshot-png [--noise 3] [--repeat 3]
//
// One "RESULT bench=snapshot-png ..." line per size and quality.

#include "capture/pngencoder.h"
#include "capture/snapshotwriter.h"
#include "preview/frameconversion.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QRadialGradient>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Sky, ground and a few soft objects, then Gaussian noise mostly shared by the three channels,
// as a camera's sensor adds it: a picture that compresses about as badly as a camera's.
QImage cameraLikePicture(const QSize &size, double noise)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = size.width();
    const int h = size.height();
    QLinearGradient sky(0, 0, 0, h * 0.55);
    sky.setColorAt(0, QColor(70, 110, 170));
    sky.setColorAt(1, QColor(190, 205, 220));
    painter.fillRect(0, 0, w, int(h * 0.55), sky);
    QLinearGradient ground(0, h * 0.55, 0, h);
    ground.setColorAt(0, QColor(95, 120, 70));
    ground.setColorAt(1, QColor(60, 70, 45));
    painter.fillRect(0, int(h * 0.55), w, h - int(h * 0.55), ground);
    painter.setPen(Qt::NoPen);
    const struct
    {
        double x, y, r;
        QColor colour;
    } objects[] = {{0.2, 0.6, 0.12, QColor(150, 90, 60)},
                   {0.55, 0.5, 0.18, QColor(200, 190, 170)},
                   {0.8, 0.7, 0.1, QColor(40, 50, 90)},
                   {0.35, 0.25, 0.08, QColor(240, 235, 210)}};
    for (const auto &o : objects) {
        QRadialGradient shade(o.x * w, o.y * h, o.r * w);
        shade.setColorAt(0, o.colour.lighter(130));
        shade.setColorAt(1, o.colour.darker(140));
        painter.setBrush(shade);
        painter.drawEllipse(QPointF(o.x * w, o.y * h), o.r * w, o.r * w * 0.8);
    }
    painter.end();

    std::mt19937 random(20251219);
    std::normal_distribution<double> shared(0, noise);
    std::normal_distribution<double> own(0, noise / 3);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double n = shared(random);
            const auto add = [&](int channel) {
                return std::clamp(int(channel + n + own(random) + 0.5), 0, 255);
            };
            row[x] = qRgb(add(qRed(row[x])), add(qGreen(row[x])), add(qBlue(row[x])));
        }
    }
    return image;
}

// The picture as a YUYV camera frame (BT.601 video range), the way a camera sends it.
QVideoFrame yuyvFrameOf(const QImage &image)
{
    QVideoFrame frame(QVideoFrameFormat(image.size(), QVideoFrameFormat::Format_YUYV));
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < image.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        uchar *out = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < image.width(); x += 2) {
            const auto luma = [](QRgb p) {
                return uchar(16 + (66 * qRed(p) + 129 * qGreen(p) + 25 * qBlue(p) + 128) / 256);
            };
            const QRgb p = in[x];
            out[2 * x] = luma(p);
            out[2 * x + 1] = uchar(128 + (-38 * qRed(p) - 74 * qGreen(p) + 112 * qBlue(p)) / 256);
            out[2 * x + 2] = luma(in[x + 1]);
            out[2 * x + 3] = uchar(128 + (112 * qRed(p) - 94 * qGreen(p) - 18 * qBlue(p)) / 256);
        }
    }
    frame.unmap();
    return frame;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Encoded
{
    double ms = 0;
    qint64 bytes = 0;
};

// Median time of `repeat` runs of `encodeOnce`, which returns the bytes it wrote.
template<typename Encode> Encoded timed(int repeat, Encode encodeOnce)
{
    std::vector<double> times;
    qint64 bytes = 0;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer timer;
        timer.start();
        bytes = encodeOnce();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return {medianOf(times), bytes};
}

Encoded encode(const QImage &image, int quality, int repeat)
{
    return timed(repeat, [&] {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(quality);
        writer.write(image);
        return buffer.size();
    });
}

// The snapshot writer's own encoder: zlib level 1 on strips, one thread per strip.
Encoded encodeInStrips(const QImage &image, int threads, int repeat)
{
    return timed(repeat, [&] { return qint64(encodePng(image, threads).size()); });
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {"noise", "Standard deviation of the sensor noise, in grey levels.", "levels", "3"},
        {"repeat", "Encodes per setting (the median counts).", "n", "3"},
    });
    parser.process(app);
    const double noise = parser.value("noise").toDouble();
    const int repeat = qMax(1, parser.value("repeat").toInt());

    const QSize sizes[] = {{1920, 1080}, {3840, 2160}};
    // -1 is the writer's default; the rest are QImageWriter::setQuality values.
    const int qualities[] = {-1, 0, 50, 70, 80, 90, 100};
    for (const QSize &size : sizes) {
        const QImage picture = cameraLikePicture(size, noise);
        const QVideoFrame frame = yuyvFrameOf(picture);
        std::vector<double> ours, qts;
        for (int i = 0; i < repeat; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QImage converted = fullSizeImage(frame);
            ours.push_back(timer.nsecsElapsed() / 1e6);
            // A frame keeps the image toImage() made, so Qt gets a fresh one each time.
            const QVideoFrame fresh = yuyvFrameOf(picture);
            timer.start();
            const QImage byQt = fresh.toImage();
            qts.push_back(timer.nsecsElapsed() / 1e6);
        }
        const Encoded standard = encode(picture, -1, repeat);
        const auto print = [&](const Encoded &e, const char *encoder, const char *setting,
                               int value, bool chosen) {
            std::printf("RESULT bench=snapshot-png size=%dx%d noise=%.1f encoder=%s %s=%d "
                        "encode_ms=%.1f png_mb=%.2f size_vs_default=%.3f time_vs_default=%.2f "
                        "convert_ms=%.1f qt_convert_ms=%.1f chosen=%d\n",
                        size.width(), size.height(), noise, encoder, setting, value, e.ms,
                        e.bytes / 1e6, double(e.bytes) / standard.bytes, e.ms / standard.ms,
                        medianOf(ours), medianOf(qts), chosen ? 1 : 0);
        };
        for (const int quality : qualities)
            print(quality == -1 ? standard : encode(picture, quality, repeat), "qimagewriter",
                  "quality", quality, false);
        const int cpus = QThread::idealThreadCount();
        for (const int threads : {1, 2, 4, 8, cpus})
            print(encodeInStrips(picture, threads, repeat), "strips", "threads", threads,
                  threads == cpus);
    }
    std::fflush(stdout);
    return 0;
}
