// Any input read as a binary layout file (.klb, plain or zlib); see LayoutFuzzCheck.h for what
// must hold.

#include "LayoutFuzzCheck.h"

using namespace kite;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FUZZ_CHECK(fuzz::ensureLayoutContext());
    test::GLTestContext::makeCurrent();
    const std::string name = std::string(KITE_FUZZ_RES_DIR) + "/dev/layout/fuzz.klb";
    fuzz::exerciseTree(extension::GUIReader::getInstance()->widgetFromBinaryData(data, size, name.c_str()));
    return 0;
}
