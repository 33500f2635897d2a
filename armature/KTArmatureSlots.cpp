/*
 * Hands out and takes back fixed-size memory slots, with one free list and one current slab per
 * slot size. A request takes the slot freed last, else the next unused one of the slab, and starts
 * a new slab when that is used up. There is no locking, and release() must get the size that
 * allocate() got, because the size alone selects the free list or the general heap.
 */
#include "armature/KTArmatureSlots.h"

#include <memory>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KT_ARMATURE_SLOTS_OFF 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KT_ARMATURE_SLOTS_OFF 1
#endif

namespace kite::armature::slots {

#ifndef KT_ARMATURE_SLOTS_OFF
namespace {

constexpr std::size_t kGrain = 16;        // slot sizes are multiples of this (and aligned to it)
constexpr std::size_t kLargest = 2048;    // larger objects use the general heap
constexpr std::size_t kSlabBytes = 64 * 1024;

// The link is stored inside the freed slot itself, which works because the smallest slot, 16
// bytes, has room for a pointer.
struct FreeSlot {
    FreeSlot* next;
};

struct SizeClass {
    FreeSlot* free = nullptr;
    char* cursor = nullptr;  // next never-used slot of the newest slab
    char* end = nullptr;
};

struct Slabs {
    SizeClass classes[kLargest / kGrain + 1];
    std::vector<std::unique_ptr<char[]>> slabs;
};

Slabs& slabs() {
    // Never destroyed: objects may still be released while the process ends.
    static Slabs* all = new Slabs();
    return *all;
}

std::size_t rounded(std::size_t size) { return (size + kGrain - 1) / kGrain * kGrain; }

}  // namespace

void* allocate(std::size_t size) {
    // Zero counts as one byte. A size of 40 becomes a 48-byte slot in class 3.
    const std::size_t slot = rounded(size == 0 ? 1 : size);
    if (slot > kLargest) return ::operator new(size);
    Slabs& all = slabs();
    SizeClass& sizeClass = all.classes[slot / kGrain];
    if (FreeSlot* reused = sizeClass.free) {
        sizeClass.free = reused->next;
        return reused;
    }
    if (sizeClass.cursor == nullptr || static_cast<std::size_t>(sizeClass.end - sizeClass.cursor) < slot) {
        // Cut to whole slots: for 48 bytes, 1365 slots make 65520, so the cursor meets the end
        // exactly.
        const std::size_t bytes = kSlabBytes / slot * slot;
        all.slabs.emplace_back(new char[bytes]);  // the heap's alignment covers kGrain
        sizeClass.cursor = all.slabs.back().get();
        sizeClass.end = sizeClass.cursor + bytes;
    }
    void* fresh = sizeClass.cursor;
    sizeClass.cursor += slot;
    return fresh;
}

void release(void* slot, std::size_t size) {
    if (!slot) return;
    const std::size_t bytes = rounded(size == 0 ? 1 : size);
    if (bytes > kLargest) {
        ::operator delete(slot);
        return;
    }
    SizeClass& sizeClass = slabs().classes[bytes / kGrain];
    auto* freed = static_cast<FreeSlot*>(slot);
    freed->next = sizeClass.free;
    sizeClass.free = freed;
}
#else
void* allocate(std::size_t size) { return ::operator new(size); }
void release(void* slot, std::size_t /*size*/) { ::operator delete(slot); }
#endif

}  // namespace kite::armature::slots
