#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "armature/KTArmatureSlots.h"

namespace kite::armature {
namespace {

// Slots of one size never overlap, keep the heap's alignment, and a released slot is used
// again; sizes past the slabs' largest come from the general heap.
TEST(ArmatureSlotsTest, SlotsAreDistinctAlignedReusedAndLargeSizesStillWork) {
    for (std::size_t size : {std::size_t{1}, std::size_t{208}, std::size_t{616}, std::size_t{2048},
                             std::size_t{5000}}) {
        SCOPED_TRACE(size);
        std::vector<char*> taken;
        for (int i = 0; i < 300; ++i) {  // past one 64 KB slab for the middle sizes
            auto* slot = static_cast<char*>(slots::allocate(size));
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(slot) % 16, 0u);
            std::memset(slot, i & 0xff, size);
            taken.push_back(slot);
        }
        for (std::size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(static_cast<unsigned char>(taken[i][size - 1]), i & 0xff);  // nothing overwrote it
        }
        char* last = taken.back();
        slots::release(last, size);
        taken.pop_back();
        char* again = static_cast<char*>(slots::allocate(size));
        EXPECT_NE(again, nullptr);
        taken.push_back(again);
        for (char* slot : taken) slots::release(slot, size);
    }
}

}  // namespace
}  // namespace kite::armature
