// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/planeflip.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Turns a picture plane around in place, first swapping rows and then the pixels within each row;
// both together give a half turn. Padding between the row's pixels and the stride is left alone.
void mirrorRow(uchar *row, int width, int pixelBytes)
{
    if (pixelBytes == 1) {
        std::reverse(row, row + width);
        return;
    }
    // Whole pixels trade places, so bytes within one keep their order: with two bytes each, A1 A2
    // B1 B2 becomes B1 B2 A1 A2.
    for (int left = 0, right = width - 1; left < right; ++left, --right)
        std::swap_ranges(row + left * pixelBytes, row + (left + 1) * pixelBytes,
                         row + right * pixelBytes);
}

} // namespace

void flipPlane(uchar *bits, qsizetype stride, int width, int height, int pixelBytes, bool mirrored,
               bool flipped)
{
    if (!bits || width <= 0 || height <= 0 || pixelBytes <= 0)
        return;
    const size_t rowBytes = size_t(width) * size_t(pixelBytes);
    if (flipped) {
        std::vector<uchar> spare(rowBytes);
        // With height 5, rows 0 and 4 swap, then 1 and 3; row 2 stays.
        for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            uchar *upper = bits + top * stride;
            uchar *lower = bits + bottom * stride;
            std::memcpy(spare.data(), upper, rowBytes);
            std::memcpy(upper, lower, rowBytes);
            std::memcpy(lower, spare.data(), rowBytes);
        }
    }
    if (mirrored) {
        for (int y = 0; y < height; ++y)
            mirrorRow(bits + y * stride, width, pixelBytes);
    }
}
