#include "core/HugePageHeap.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ds {
namespace {

constexpr std::uintptr_t kSmallPage = 4096;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

// Holds the stretch of heap below the first whole 2 MiB unit for the life of the process.
void* unitFiller = nullptr;

} // namespace

HugePageHeapResult useHugePagesForHeap(std::size_t reserve) {
    HugePageHeapResult result;
    // Blocks up to twice the reserve come from the heap, not from a mapping of their own that
    // would be faulted in page by page and unmapped again when freed.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * reserve));
    // Memory freed at the top stays: giving it back would split the huge pages, and taking it
    // again would fault it in anew.
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * reserve));
    const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void* const block = std::malloc(reserve);
    const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Once the block is freed, the next blocks are carved upwards from where it began. Only that
    // address is used after the free, as a number: nothing is read or written through it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    std::free(block);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    // The part of the heap that the block grew is advised; the kernel backs each whole 2 MiB
    // unit of it that nothing has touched yet with one huge page. Where the heap could not grow,
    // the block came from a mapping of its own, and nothing is advised.
    if (first == 0 || before == static_cast<std::uintptr_t>(-1) || after <= before)
        return result;
    const std::uintptr_t start = before / kSmallPage * kSmallPage;
    result.bytes = after - start;
    result.advised = madvise(reinterpret_cast<void*>(start), result.bytes, MADV_HUGEPAGE) == 0;
    if (!result.advised) {
        result.bytes = 0;
        return result;
    }
    // The unit that holds `first` began before the advice, with small pages already in use, so
    // it never becomes a huge page: the blocks carved from it would cost a fault per 4 KiB (up
    // to 512 of them). A block that is never touched or freed takes that stretch instead, and
    // the heap's blocks start in whole units; it costs address space, not memory.
    const std::uintptr_t boundary = (first + kHugePage - 1) / kHugePage * kHugePage;
    // With glibc's 16-byte block headers this request ends the filler where the next block's
    // header goes, just below the boundary, and puts that block's first byte on it.
    constexpr std::uintptr_t kHeader = 16;
    if (boundary - first > kSmallPage + kHeader && boundary < after) {
        void* const filler = std::malloc(boundary - first - kHeader);
        if (reinterpret_cast<std::uintptr_t>(filler) == first)
            unitFiller = filler;
        else
            std::free(filler); // not carved where expected: it would only waste memory
    }
    return result;
}

} // namespace ds
