// Any input read as a JSON layout file (either generation, told by its "version"); see
// LayoutFuzzCheck.h for what must hold.

#include "LayoutFuzzCheck.h"

using namespace kite;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FUZZ_CHECK(fuzz::ensureLayoutContext());
    test::GLTestContext::makeCurrent();
    const std::string name = std::string(KITE_FUZZ_RES_DIR) + "/dev/layout/fuzz.json";
    fuzz::exerciseTree(extension::GUIReader::getInstance()->widgetFromJsonData(reinterpret_cast<const char*>(data), size,
                                                                               name.c_str()));
    return 0;
}
