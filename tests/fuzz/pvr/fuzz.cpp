// PVR texture headers, version 2 and 3 (no GL context: uncompressed formats, and version 2
// only at power-of-two sizes). What must hold for any input: a file that unpacks has a
// pixel format, a size and 1 to 16 levels, and every level lies wholly inside the bytes given.

#include "FuzzCheck.h"
#include "renderer/KTTexturePVR.h"

using kite::KTTexturePVR;

namespace {

void checkLevels(const KTTexturePVR& pvr, const uint8_t* data, size_t size) {
    FUZZ_CHECK(pvr.getPixelFormatInfo() != nullptr);
    FUZZ_CHECK(pvr.getWidth() > 0 && pvr.getHeight() > 0);
    const unsigned levels = pvr.getNumberOfMipmaps();
    FUZZ_CHECK(levels >= 1 && levels <= static_cast<unsigned>(KTTexturePVR::kMaxMipmapLevels));
    for (unsigned i = 0; i < levels; ++i) {
        const kite::KTPVRMipmap& level = pvr.getMipmap(i);
        FUZZ_CHECK(level.address >= data + KTTexturePVR::kHeaderLength);
        FUZZ_CHECK(level.address <= data + size);
        FUZZ_CHECK(level.length <= static_cast<size_t>(data + size - level.address));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* version2 = new KTTexturePVR();
    if (version2->unpackV2(data, size)) checkLevels(*version2, data, size);
    version2->release();
    auto* version3 = new KTTexturePVR();
    if (version3->unpackV3(data, size)) checkLevels(*version3, data, size);
    version3->release();
    return 0;
}
