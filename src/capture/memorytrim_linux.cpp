// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/memorytrim.h"

#include <malloc.h>

// Trims glibc's heap, asking for no spare space at its top.
void releaseFreedMemory()
{
    malloc_trim(0);
}
