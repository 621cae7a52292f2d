// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hands the memory the allocator keeps free after a recording back to the system: glibc keeps
// the encoder's freed buffers resident, hundreds of MB over a few recordings.
void releaseFreedMemory();

// Sets the allocator up so that a recording's picture buffers go back to the system when freed;
// call first thing in main, before any thread starts.
void returnLargeBlocksWhenFreed();
