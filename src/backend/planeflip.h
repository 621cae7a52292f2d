// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Mirrors (left to right) and flips (top to bottom) one plane of a picture in place: width and
// height in pixels of pixelBytes bytes each (2 for the interleaved chroma of NV12).
void flipPlane(uchar *bits, qsizetype stride, int width, int height, int pixelBytes, bool mirrored,
               bool flipped);
