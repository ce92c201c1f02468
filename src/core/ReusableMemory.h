// A block of scratch memory kept from one use to the next. A fresh multi-megabyte block costs a
// page fault per 4 KiB page on first touch, and faults are slow on virtual machines; a block that
// is reused, and backed by huge pages where the kernel offers them, is touched once.
#pragma once

#include <cstddef>

namespace ds {

class ReusableMemory {
public:
    enum class Rounding {
        // Every 2 MiB unit can be a huge page: fewest faults, up to 2 MiB more resident.
        WholeHugePages,
        // Whole units are huge pages and the tail is 4 KiB pages: a fault per tail page on
        // first touch, but no more resident memory than the block needs.
        TailInSmallPages,
    };
    explicit ReusableMemory(Rounding rounding = Rounding::WholeHugePages) : rounding_(rounding) {}
    ~ReusableMemory();
    ReusableMemory(const ReusableMemory&) = delete;
    ReusableMemory& operator=(const ReusableMemory&) = delete;

    // At least `bytes` of writable memory, holding whatever the last user left there. Earlier
    // pointers stay valid unless the block had to grow. Throws std::bad_alloc.
    unsigned char* reserve(std::size_t bytes);

    // Gives the memory back to the kernel; the next reserve maps a new block.
    void release();

private:
    Rounding rounding_;
    void* memory_ = nullptr;
    std::size_t bytes_ = 0;
};

} // namespace ds
