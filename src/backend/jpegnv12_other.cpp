// SPDX-License-Identifier: GPL-3.0-or-later
// Built without libjpeg: JPEG frames take the RGB route.
#include "backend/jpegnv12.h"

bool decodeJpegToNv12(const uchar *, qsizetype, QSize, const Nv12Planes &)
{
    return false;
}
