#pragma once
// Storage for the objects an armature touches every frame (bones, tweens, skins). They come
// from slabs of equal-sized slots instead of the general heap, so the bones of many armatures
// lie side by side (as do their tweens and their skins) rather than between the records,
// strings and lists made with them: a frame over hundreds of armatures then reads a few
// dense pages instead of one page per bone. Freed slots are reused for the next objects of
// that size; the slabs stay for the life of the process.
//
// Main (GL) thread only, like the armatures. Sanitizer builds use the general heap, so
// use-after-free and leaks stay visible there.

#include <cstddef>

namespace kite::armature::slots {

void* allocate(std::size_t size);
void release(void* slot, std::size_t size);

}  // namespace kite::armature::slots

// Declares class-specific new and delete that use the slots (the size reaching delete is the
// dynamic type's, through the virtual destructor, so subclasses share the scheme).
#define KT_ARMATURE_SLOTS                                                                                        \
    static void* operator new(std::size_t size) { return ::kite::armature::slots::allocate(size); }             \
    static void operator delete(void* slot, std::size_t size) { ::kite::armature::slots::release(slot, size); }
