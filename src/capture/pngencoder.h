// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>

// Encodes an opaque picture as an 8-bit RGB PNG (alpha is dropped). Horizontal strips are
// filtered and deflated at zlib level 1 on up to `threads` threads and joined into one zlib
// stream, so any PNG reader reads the file: a 4K snapshot is one deflate per core instead of one
// long deflate on one. Returns an empty array for a null image.
QByteArray encodePng(const QImage &image, int threads);
