// Lets the process heap grow into memory that the kernel may back with 2 MiB pages.
//
// A scan allocates a few megabytes of small and medium blocks (fonts, plot objects, PNG and
// PDF buffers). Each fresh 4 KiB page costs a page fault on first touch, and on a virtual
// machine a fault costs several microseconds; a huge page is one fault for 512 of them. The
// price is resident memory rounded up to whole 2 MiB units where the heap is touched.
#pragma once

#include <cstddef>

namespace ds {

struct HugePageHeapResult {
    bool advised = false;  // the kernel accepted the huge-page advice for the reserve
    std::size_t bytes = 0; // how much of the heap carries it
};

// Call once, first thing in main, before threads start. Extends the heap by `reserve` bytes
// (address space only: nothing is touched) and advises huge pages for it. Blocks up to twice
// the reserve's size come from the heap from then on, and freed memory stays in the process
// for the next block instead of being returned and faulted in again. The stretch up to the
// first whole 2 MiB unit, which cannot become a huge page, is taken by a block that is never
// touched, so that later blocks start in whole units. Where the heap cannot grow or the advice
// is refused, the heap behaves as before.
HugePageHeapResult useHugePagesForHeap(std::size_t reserve = std::size_t{16} << 20);

} // namespace ds
