// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/recordingframes.h"

#include "backend/jpegnv12.h"
#include "backend/planeflip.h"
#include "preview/frameconversion.h"

#include <QAbstractVideoBuffer>
#include <QImage>
#include <QObject>

#include <algorithm>

namespace {

using PixelFormat = QVideoFrameFormat::PixelFormat;

// recordingFrame() tells the two apart only by asking for YUYV, so a further format listed here
// would be read as UYVY.
bool isPacked422(PixelFormat format)
{
    return format == PixelFormat::Format_YUYV || format == PixelFormat::Format_UYVY;
}

// These formats go through a QImage in RGB32, so their byte order and alpha place do not matter to
// the row code.
bool isRgb8(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Format_ARGB8888:
    case PixelFormat::Format_ARGB8888_Premultiplied:
    case PixelFormat::Format_XRGB8888:
    case PixelFormat::Format_BGRA8888:
    case PixelFormat::Format_BGRA8888_Premultiplied:
    case PixelFormat::Format_BGRX8888:
    case PixelFormat::Format_ABGR8888:
    case PixelFormat::Format_XBGR8888:
    case PixelFormat::Format_RGBA8888:
    case PixelFormat::Format_RGBX8888:
        return true;
    default:
        return false;
    }
}

// Rows y and y + 1 of a packed 4:2:2 picture (the last row pairs with itself).
void packed422RowPair(const uchar *row0, const uchar *row1, int width, bool yuyv, uchar *luma0,
                      uchar *luma1, uchar *chroma)
{
    // Four bytes hold two pixels: Y0 U Y1 V in YUYV, U Y0 V Y1 in UYVY. The second luma and V
    // therefore lie two bytes after the first luma and U.
    const int y0 = yuyv ? 0 : 1;
    const int u = yuyv ? 1 : 0;
    const int v = u + 2;
    for (int x = 0; x < width; x += 2) {
        const int i = x * 2;
        luma0[x] = row0[i + y0];
        luma1[x] = row1[i + y0];
        // With an odd width the last luma has no partner, but its chroma pair is still written: at
        // width 5, x = 4 fills chroma[4] and chroma[5], so a chroma row needs the width rounded up
        // to even.
        if (x + 1 < width) {
            luma0[x + 1] = row0[i + y0 + 2];
            luma1[x + 1] = row1[i + y0 + 2];
        }
        chroma[x] = uchar((row0[i + u] + row1[i + u] + 1) / 2);
        chroma[x + 1] = uchar((row0[i + v] + row1[i + v] + 1) / 2);
    }
}

uchar lumaOf(QRgb p)
{
    // Black gives 16 and white 16 + (56228 >> 8) = 235, the ends of video range, so no clamping is
    // needed.
    return uchar(16 + ((66 * qRed(p) + 129 * qGreen(p) + 25 * qBlue(p) + 128) >> 8));
}

// BT.601 chroma of the mean of up to four pixels (r, g, b are sums of n pixels).
void chromaOf(int r, int g, int b, int n, uchar *uv)
{
    r /= n;
    g /= n;
    b /= n;
    // The weights of each line add up to zero, so any grey gives exactly 128. Pure red gives 90
    // and 240.
    uv[0] = uchar(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
    uv[1] = uchar(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
}

void rgbRowPair(const QRgb *row0, const QRgb *row1, int width, uchar *luma0, uchar *luma1,
                uchar *chroma)
{
    for (int x = 0; x < width; x += 2) {
        // In an odd width the last column stands in for its missing neighbour, so the sums below
        // always hold four pixels.
        const int x1 = std::min(x + 1, width - 1);
        const QRgb quad[4] = {row0[x], row0[x1], row1[x], row1[x1]};
        luma0[x] = lumaOf(quad[0]);
        luma1[x] = lumaOf(quad[2]);
        if (x1 != x) {
            luma0[x1] = lumaOf(quad[1]);
            luma1[x1] = lumaOf(quad[3]);
        }
        int r = 0, g = 0, b = 0;
        for (QRgb p : quad) {
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
        }
        chromaOf(r, g, b, 4, chroma + x);
    }
}

// Runs convertRowPair(y0, y1, luma0, luma1, chroma) for each pair of rows of the NV12 picture.
template<typename RowPair> void fillNv12(const Nv12Planes &out, int height, RowPair convertRowPair)
{
    for (int y = 0; y < height; y += 2) {
        // At height 5 the last round has y = y1 = 4 and chroma row 2, so the chroma plane needs
        // (height + 1) / 2 rows.
        const int y1 = std::min(y + 1, height - 1);
        uchar *luma0 = out.luma + y * out.lumaStride;
        // The last odd row is written twice with the same values.
        uchar *luma1 = out.luma + y1 * out.lumaStride;
        convertRowPair(y, y1, luma0, luma1, out.chroma + (y / 2) * out.chromaStride);
    }
}

bool decodeJpegFrameToNv12(const QVideoFrame &frame, const Nv12Planes &out)
{
    QVideoFrame source = frame;
    if (!source.map(QVideoFrame::ReadOnly))
        return false;
    // The result is kept so that the frame is unmapped after a failed decode too.
    const bool decoded = decodeJpegToNv12(source.bits(0), source.mappedBytes(0), frame.size(), out);
    source.unmap();
    return decoded;
}

// A JPEG frame is decoded here and not by toImage(), which would keep the picture (33 MB at 4K)
// inside the frame for as long as the preview and its sink still hold it.
QImage pictureOf(const QVideoFrame &frame)
{
    // recordingFrame() brings a JPEG here only after decoding it straight to NV12 has failed.
    if (frame.pixelFormat() == PixelFormat::Format_Jpeg)
        return decodeJpegFrame(frame, frame.size());
    return frame.toImage();
}

} // namespace

bool recordsAs420Copy(QVideoFrameFormat::PixelFormat format)
{
    return isPacked422(format) || format == PixelFormat::Format_Jpeg || isRgb8(format);
}

void nv12Bt601ToBt709(uchar *luma, qsizetype lumaStride, uchar *chroma, qsizetype chromaStride,
                      QSize size)
{
    // The BT.601 to BT.709 matrix on (Y, Cb, Cr) without their offsets, in 1024ths; luma keeps
    // its own weight, so only chroma moves it.
    constexpr int kYCb = -118, kYCr = -213;
    constexpr int kCbCb = 1043, kCbCr = 117;
    constexpr int kCrCb = 77, kCrCr = 1050;
    const auto clamp = [](int value) { return uchar(std::clamp(value, 0, 255)); };
    for (int y = 0; y < size.height(); y += 2) {
        uchar *row0 = luma + y * lumaStride;
        // Unlike fillNv12(), this changes luma in place, so a last odd row must be left without a
        // partner: paired with itself it would be shifted twice.
        uchar *row1 = y + 1 < size.height() ? row0 + lumaStride : nullptr;
        uchar *uv = chroma + (y / 2) * chromaStride;
        for (int x = 0; x < size.width(); x += 2, uv += 2) {
            // Both are read before uv is overwritten, as each result depends on the two old
            // values.
            const int cb = uv[0] - 128;
            const int cr = uv[1] - 128;
            // One shift serves up to four luma samples. BT.601 red (82, 90, 240) has cb = -38 and
            // cr = 112, which gives -18860 >> 10 = -19, and ends as (63, 102, 240). Grey has no
            // chroma and stays as it is.
            const int lumaShift = (kYCb * cb + kYCr * cr + 512) >> 10;
            for (uchar *row : {row0, row1}) {
                if (!row)
                    continue;
                row[x] = clamp(row[x] + lumaShift);
                if (x + 1 < size.width())
                    row[x + 1] = clamp(row[x + 1] + lumaShift);
            }
            uv[0] = clamp(128 + ((kCbCb * cb + kCbCr * cr + 512) >> 10));
            uv[1] = clamp(128 + ((kCrCb * cb + kCrCr * cr + 512) >> 10));
        }
    }
}

QVideoFrame recordingFrame(const QVideoFrame &frame, RecordingFlips flips)
{
    const PixelFormat sourceFormat = frame.pixelFormat();
    if (!frame.isValid() || (!recordsAs420Copy(sourceFormat) && !flips.any()))
        return frame;

    const QSize size = frame.size();
    // The colour space written into the format and the conversion of the pixels further down both
    // hang on this one value and must agree.
    const bool bt709 = recordingColoursFor(size) == RecordingColours::Bt709;
    QVideoFrameFormat format(size, PixelFormat::Format_NV12);
    format.setStreamFrameRate(frame.surfaceFormat().streamFrameRate());
    format.setColorSpace(bt709 ? QVideoFrameFormat::ColorSpace_BT709
                               : QVideoFrameFormat::ColorSpace_BT601);
    format.setColorRange(QVideoFrameFormat::ColorRange_Video);
    QVideoFrame copy(format);
    if (!copy.map(QVideoFrame::WriteOnly))
        return frame;
    // These pointers hold only while the copy is mapped, so converting, recolouring and flipping
    // all come before unmap().
    const Nv12Planes out {copy.bits(0), copy.bytesPerLine(0), copy.bits(1), copy.bytesPerLine(1)};

    bool converted = false;
    if (isPacked422(sourceFormat)) {
        QVideoFrame source = frame;
        if (source.map(QVideoFrame::ReadOnly)) {
            const uchar *bits = source.bits(0);
            const qsizetype stride = source.bytesPerLine(0);
            const bool yuyv = sourceFormat == PixelFormat::Format_YUYV;
            fillNv12(out, size.height(), [&](int y0, int y1, uchar *l0, uchar *l1, uchar *c) {
                packed422RowPair(bits + y0 * stride, bits + y1 * stride, size.width(), yuyv, l0, l1,
                                 c);
            });
            source.unmap();
            converted = true;
        }
    } else if (sourceFormat == PixelFormat::Format_Jpeg && decodeJpegFrameToNv12(frame, out)) {
        converted = true;
    } else {
        // RGB frames, JPEGs that failed above and other formats that need a flip come this way.
        // RGB32 gives the QRgb layout that rgbRowPair() reads.
        const QImage image = pictureOf(frame).convertToFormat(QImage::Format_RGB32);
        // A null image or one of another size must not be read with the frame's width and height;
        // the original frame is returned instead.
        if (image.size() == size) {
            fillNv12(out, size.height(), [&](int y0, int y1, uchar *l0, uchar *l1, uchar *c) {
                rgbRowPair(reinterpret_cast<const QRgb *>(image.constScanLine(y0)),
                           reinterpret_cast<const QRgb *>(image.constScanLine(y1)), size.width(),
                           l0, l1, c);
            });
            converted = true;
        }
    }
    if (converted && bt709)
        nv12Bt601ToBt709(out.luma, out.lumaStride, out.chroma, out.chromaStride, size);
    if (converted && flips.any()) {
        flipPlane(out.luma, out.lumaStride, size.width(), size.height(), 1, flips.mirrored,
                  flips.flipped);
        // Chroma is flipped in units of two bytes, so mirroring keeps U before V. A width of 5 has
        // 3 such pairs.
        flipPlane(out.chroma, out.chromaStride, (size.width() + 1) / 2, (size.height() + 1) / 2, 2,
                  flips.mirrored, flips.flipped);
    }
    copy.unmap();
    if (!converted)
        return frame;
    copy.setStartTime(frame.startTime());
    copy.setEndTime(frame.endTime());
    return copy;
}

void CopiesInOrder::restart(quint64 first)
{
    m_held.clear();
    m_next = first;
}

QList<QVideoFrame> CopiesInOrder::done(quint64 number, const QVideoFrame &copy)
{
    QList<QVideoFrame> ready;
    // A number already passed, such as a late copy from before restart(), is dropped.
    if (number < m_next)
        return ready;
    m_held.emplace(number, copy);
    // With 5 due and 6 and 7 held, the arrival of 5 releases 5, 6 and 7 and makes 8 the next. A
    // number that never arrives holds back all later ones until restart().
    for (auto first = m_held.begin(); first != m_held.end() && first->first == m_next;) {
        ready.append(first->second);
        first = m_held.erase(first);
        ++m_next;
    }
    return ready;
}

// Maps the frame it was made from, and tells its HeldFrames when it goes.
class HeldFrames::Buffer : public QAbstractVideoBuffer
{
public:
    // The shared pointer keeps the counter alive until the last frame is gone, even if its creator
    // has let go of it.
    Buffer(const QVideoFrame &frame, std::shared_ptr<HeldFrames> held)
        : m_frame(frame)
        , m_held(std::move(held))
        , m_bytes(bytesOf(frame))
    {
        m_held->m_bytes += m_bytes;
    }

    ~Buffer() override { m_held->release(m_bytes); }

    MapData map(QVideoFrame::MapMode mode) override
    {
        MapData data;
        // Empty map data, with no planes, tells the caller that mapping failed.
        if (!m_frame.map(mode))
            return data;
        data.planeCount = m_frame.planeCount();
        for (int plane = 0; plane < data.planeCount; ++plane) {
            data.bytesPerLine[plane] = m_frame.bytesPerLine(plane);
            data.data[plane] = m_frame.bits(plane);
            data.dataSize[plane] = m_frame.mappedBytes(plane);
        }
        return data;
    }

    void unmap() override { m_frame.unmap(); }

    QVideoFrameFormat format() const override { return m_frame.surfaceFormat(); }

private:
    QVideoFrame m_frame;
    std::shared_ptr<HeldFrames> m_held;
    qsizetype m_bytes;
};

HeldFrames::HeldFrames(QObject *receiver, std::function<void()> released)
    : m_receiver(receiver)
    , m_released(std::move(released))
{ }

std::shared_ptr<HeldFrames> HeldFrames::create(QObject *receiver, std::function<void()> released)
{
    // The constructor is private, out of make_shared's reach, and counted() needs the object to be
    // owned by a shared pointer.
    return std::shared_ptr<HeldFrames>(new HeldFrames(receiver, std::move(released)));
}

QVideoFrame HeldFrames::counted(const QVideoFrame &frame)
{
    // The buffer hands over only picture and format, so times, rotation and mirroring are copied
    // one by one.
    QVideoFrame counted(std::make_unique<Buffer>(frame, shared_from_this()));
    counted.setStartTime(frame.startTime());
    counted.setEndTime(frame.endTime());
    counted.setRotation(frame.rotation());
    counted.setMirrored(frame.mirrored());
    return counted;
}

qsizetype HeldFrames::bytesOf(const QVideoFrame &frame)
{
    // A 1920x1080 frame counts as 3110400 bytes, whatever its real format takes.
    return qsizetype(frame.width()) * frame.height() * 3 / 2;
}

// The receiver is a plain pointer, so this has to be called before it is destroyed. A call queued
// earlier may still arrive.
void HeldFrames::stopTelling()
{
    std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
}

void HeldFrames::release(qsizetype bytes)
{
    // The count drops before the receiver is told, so that it finds the new value in bytes().
    m_bytes -= bytes;
    std::lock_guard lock(m_mutex);
    // The lock keeps stopTelling() from returning while a call is being queued. Queuing also means
    // that m_released runs later, outside the lock, even on the receiver's own thread.
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, m_released, Qt::QueuedConnection);
}
