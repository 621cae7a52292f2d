/*
 * Has glibc return freed heap memory to the system.
 */
#include "window/memorytrim.h"

#include <malloc.h>

void releaseFreedMemory()
{
    malloc_trim(0);
}
