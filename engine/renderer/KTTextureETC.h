#pragma once
// KTTextureETC: the loader of ETC texture files (".pkm"). The GL here offers no ETC
// decoding, so the files are recognised and refused with a log line.

#include <cstdint>

#include "base/KTObject.h"

namespace kite {

class KTTextureETC : public KTObject {
public:
    KTTextureETC() = default;
    ~KTTextureETC() override = default;

    // Always false on this platform; reads nothing.
    [[nodiscard]] bool initWithFile(const char* path);

    uint32_t getName() const { return m_name; }
    unsigned getWidth() const { return m_width; }
    unsigned getHeight() const { return m_height; }

private:
    uint32_t m_name = 0;
    unsigned m_width = 0;
    unsigned m_height = 0;
};

}  // namespace kite
