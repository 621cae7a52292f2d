// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/memorytrim.h"

// Other platforms' allocators return large blocks on their own.
void releaseFreedMemory() { }

void returnLargeBlocksWhenFreed() { }
