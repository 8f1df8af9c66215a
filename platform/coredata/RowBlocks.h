#pragma once

#include <cstddef>

// The blocks of objects' rows let go of on a thread, kept for the next rows of their size made
// there: an opened card file makes and lets go of thousands of recipes' rows, and a block that big
// makes the allocator first merge all its small free chunks, every time. A few sizes, a bounded
// amount a thread.
class RowBlocks
{
public:
    static void* take(size_t size);
    static void give(void* block, size_t size);
};
