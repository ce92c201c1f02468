#include "core/ReusableMemory.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace ds {
namespace {

// Transparent huge pages come in 2 MiB units; a region of whole units can be backed by them.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = 4096;

} // namespace

ReusableMemory::~ReusableMemory() {
    release();
}

void ReusableMemory::release() {
    if (memory_)
        munmap(memory_, bytes_);
    memory_ = nullptr;
    bytes_ = 0;
}

unsigned char* ReusableMemory::reserve(std::size_t bytes) {
    if (bytes <= bytes_)
        return static_cast<unsigned char*>(memory_);
    if (bytes > SIZE_MAX - 2 * kHugePage)
        throw std::bad_alloc();
    release();
    const std::size_t unit = rounding_ == Rounding::WholeHugePages ? kHugePage : kSmallPage;
    const std::size_t size = (bytes + unit - 1) / unit * unit;
    // One unit more than needed, so that a 2 MiB-aligned region can be cut out of it.
    void* const mapped =
        mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    auto* const start = static_cast<char*>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(start);
    char* const aligned = start + (kHugePage - address % kHugePage) % kHugePage;
    char* const end = aligned + size;
    if (aligned > start)
        munmap(start, static_cast<std::size_t>(aligned - start));
    if (end < start + size + kHugePage)
        munmap(end, static_cast<std::size_t>(start + size + kHugePage - end));
    // Only advice: where huge pages are off, the memory is still reused.
    madvise(aligned, size, MADV_HUGEPAGE);
    memory_ = aligned;
    bytes_ = size;
    return static_cast<unsigned char*>(memory_);
}

} // namespace ds
