#pragma once
// The converter's small blocks go through a BlockCache of each thread: the
// whole program's operator new and delete (linking SmallBlocks.cpp into a
// program replaces them), and libxml2's allocations once
// CacheSmallBlocksOfXml() has run. A thread's cache keeps up to 4 MB and is
// released when the thread ends. In a build with the address sanitizer,
// which checks every block through its own heap, nothing is replaced and the
// calls below do nothing.

#include <cstddef>

namespace vellumar::converter {

// Call first in main, before libxml2 is used.
void CacheSmallBlocksOfXml();

// Frees what the calling thread's cache keeps, and keeps nothing more: for
// the end of the pages, so that the heap reuses the blocks for what follows.
void ReleaseSmallBlocks();

// What the calling thread's cache keeps now, in bytes.
std::size_t SmallBlocksCached();

}  // namespace vellumar::converter
