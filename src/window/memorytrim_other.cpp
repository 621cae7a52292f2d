#include "window/memorytrim.h"

// Other platforms' allocators return large blocks on their own.
void releaseFreedMemory() { }
