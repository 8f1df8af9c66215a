/*
 * Keeps freed row blocks per thread in up to four size slots, capped at 256 KiB a thread. take
 * reuses a kept block of exactly the asked size or allocates anew, and give keeps a block or frees
 * it.
 */
#include "RowBlocks.h"

#include <new>
#include <vector>

namespace
{

constexpr size_t kMaxBytes = 256 * 1024;

struct Kept {
    size_t size = 0;
    std::vector<void*> blocks;
};

struct ThreadBlocks {
    ~ThreadBlocks();
    // Each slot holds blocks of one size; give lets a new size take over a slot whose list is
    // empty.
    Kept kept[4];
    size_t bytes = 0;
};

thread_local ThreadBlocks t_blocks;
// Set once the thread's blocks are gone: a row let go of after that is freed at once.
thread_local bool t_gone = false;

ThreadBlocks::~ThreadBlocks()
{
    for (Kept& each : kept) {
        for (void* block : each.blocks)
            ::operator delete(block);
    }
    // After this, take and give stop touching t_blocks and go straight to the allocator.
    t_gone = true;
}

} // namespace

void* RowBlocks::take(size_t size)
{
    if (!t_gone) {
        for (Kept& each : t_blocks.kept) {
            if (each.size == size && !each.blocks.empty()) {
                void* block = each.blocks.back();
                each.blocks.pop_back();
                // The running total falls by the block's size so the cap in give stays accurate.
                t_blocks.bytes -= size;
                return block;
            }
        }
    }
    return ::operator new(size);
}

void RowBlocks::give(void* block, size_t size)
{
    // With 262000 bytes kept, a 256-byte block would make 262256, over 262144, so it is freed.
    if (!t_gone && t_blocks.bytes + size <= kMaxBytes) {
        for (Kept& each : t_blocks.kept) {
            // When all four slots hold blocks of other sizes, the block is freed.
            if (each.size == size || each.blocks.empty()) {
                each.size = size;
                each.blocks.push_back(block);
                t_blocks.bytes += size;
                return;
            }
        }
    }
    ::operator delete(block);
}
