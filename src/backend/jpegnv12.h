// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QtGlobal>

// Where an NV12 picture goes: the luma plane and the interleaved chroma plane.
struct Nv12Planes
{
    uchar *luma;
    qsizetype lumaStride;
    uchar *chroma;
    qsizetype chromaStride;
};

// Decodes a JPEG in YCbCr 4:2:2 or 4:2:0, what UVC cameras send, straight into NV12 in BT.601
// video range: no RGB round trip, about half the work of decoding to RGB and converting (a 4K
// frame in 50 ms instead of 100). 4:2:2 chroma rows are averaged in pairs, the last odd row with
// itself. Returns false for any other JPEG (grey, 4:4:4, CMYK), one not of `size`, a broken one,
// or where the program is built without libjpeg; the caller then takes the long way.
bool decodeJpegToNv12(const uchar *jpeg, qsizetype length, QSize size, const Nv12Planes &out);
