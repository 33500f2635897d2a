// Binary (.klb) armature data files. What must hold for any input: see ArmatureFuzzCheck.h.

#include "ArmatureFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kite::fuzz::decodeAndCheck("fuzz/armature.klb", data, size);
    return 0;
}
