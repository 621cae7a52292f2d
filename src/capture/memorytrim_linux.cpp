// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/memorytrim.h"

#include <malloc.h>

// Trims glibc's heap, asking for no spare space at its top.
void releaseFreedMemory()
{
    malloc_trim(0);
}

void returnLargeBlocksWhenFreed()
{
    // glibc raises its threshold for mapping a block of its own to the largest block freed, up
    // to 32 MB; 1080p frames then land in the arenas, whose free holes stay resident and grow
    // with each recording. A fixed threshold keeps frames in mappings of their own.
    constexpr int kOwnMappingFromBytes = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kOwnMappingFromBytes);
}
