#include "core/HugePageHeap.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ds {
namespace {

constexpr std::uintptr_t kSmallPage = 4096;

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
    std::free(block);
    // The part of the heap that the block grew is advised; the kernel backs each whole 2 MiB
    // unit of it that nothing has touched yet with one huge page. Where the heap could not grow,
    // the block came from a mapping of its own, and nothing is advised.
    if (block == nullptr || before == static_cast<std::uintptr_t>(-1) || after <= before)
        return result;
    const std::uintptr_t start = before / kSmallPage * kSmallPage;
    result.bytes = after - start;
    result.advised = madvise(reinterpret_cast<void*>(start), result.bytes, MADV_HUGEPAGE) == 0;
    if (!result.advised)
        result.bytes = 0;
    return result;
}

} // namespace ds
