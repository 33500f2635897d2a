#pragma once

#include <cstddef>
// The process heap on large pages.
//
// Most of what a program allocates before its first frame (the GL driver compiling and loading its
// shaders above all) lands on fresh heap pages, and the first touch of each 4 KiB page
// is a page fault: over a thousand of them at start-up, at 10 µs and more each on a virtual
// machine. The kernel backs a region with 2 MiB pages instead when the region asks for it
// (transparent huge pages in "madvise" mode, the usual default; "always" does it anyway, "never"
// ignores the request). Memory is still taken only when touched, 2 MiB at a time.

namespace kite {

// The allocator settings the engine changes. The user tunes each through the environment, as
// glibc reads it at start: glibc.malloc.mmap_threshold, glibc.malloc.top_pad and
// glibc.malloc.trim_threshold in GLIBC_TUNABLES, or the older variables MALLOC_MMAP_THRESHOLD_,
// MALLOC_TOP_PAD_ and MALLOC_TRIM_THRESHOLD_. A setting so tuned stays as tuned; other settings
// (MALLOC_MMAP_MAX_, MALLOC_ARENA_MAX, the other glibc.malloc tunables) are never changed here and
// do not count.
enum class HeapSetting { MapThreshold, TopPad, TrimThreshold };
bool heapSettingTunedByUser(HeapSetting setting);
// Whether the user tuned any of the three.
bool heapTunedByUser();

// Keeps a reserve of 64 MiB at the top of the main heap (so the heap grows once, into one region,
// instead of a page or two at a time), grows the heap into it now and asks for large pages there.
// Raises the mapping threshold to 32 MiB (glibc's highest automatic one), so that smaller blocks
// come from that heap instead of a mapping of their own each, until someone sets it anew (the
// window lowers it to 16 MiB). Either setting the user tuned stays as tuned (a top pad or mapping
// threshold of the user's may then leave nothing to ask large pages for). The trim threshold stays
// as it is. Call it first, before threads start and before a large block is freed: from here on
// glibc no longer moves its thresholds by itself (any of these settings stops that, the user's
// too), so heapTrimThreshold can know the one in force. Done once; true when the heap asked for
// large pages, false when the allocator takes no such options (a sanitizer's, say) or the heap
// could not grow.
bool useHugePagesForHeap();

// What a window sets for a GL driver that allocates and frees tens of megabytes a frame: blocks up
// to mapThreshold come from the heap, and up to trimThreshold of free heap top stays with the
// process (through setHeapTrimThreshold). Nothing when the user tuned any of the three settings.
void keepFreedHeapMemory(std::size_t mapThreshold, std::size_t trimThreshold);

// The heap's trim threshold: once the free top of the heap is this large, malloc gives back to the
// kernel what lies beyond the reserve. The C library has no getter for it, so every engine call
// that sets it goes through here, which remembers it. While a preparation runs the value only waits
// (the heap must keep its top meanwhile) and comes into force when it ends. Values beyond INT_MAX,
// which mallopt cannot take, mean "never".
void setHeapTrimThreshold(std::size_t bytes);

// The trim threshold in force: the last one set through setHeapTrimThreshold; until then the one
// the user gave the C library (glibc.malloc.trim_threshold in GLIBC_TUNABLES, which wins, else
// MALLOC_TRIM_THRESHOLD_), read as glibc reads it; else glibc's default, 128 KiB.
std::size_t heapTrimThreshold();

// Has a thread of its own make the next `bytes` of the heap's free top ready now, each page
// taken as a first write would take it (its contents untouched), so that blocks carved from it
// soon after on the main thread do not pay for that in a frame: the first touch of a fresh 2 MiB
// page makes the kernel clear it, some milliseconds on a virtual machine. For a large allocation
// the main thread is about to make a piece a frame (a picture's textures). The thread takes the
// pages by ordinary page faults, one at a time, so the main thread's mmap, munmap, mprotect and
// brk do not wait for the whole stretch; the heap gives none of its top back until it ends, and
// then the trim threshold in force before (heapTrimThreshold) is in force again. Does nothing
// unless the heap asked for large pages, or while an earlier preparation still runs; when no
// thread can start, the caller goes on without it (logged once) and the threshold stays.
void prepareHeapAhead(std::size_t bytes);

// Returns once no preparation runs (for tests).
void waitForHeapPreparation();

}  // namespace kite
