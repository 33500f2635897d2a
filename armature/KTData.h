#pragma once
// KTData: a reference-counted copy of a byte buffer (no terminating zero is added), used to
// hold a file's bytes while they are turned into text.

#include <cstddef>

#include "base/KTObject.h"

namespace kite::extension {

class KTData : public KTObject {
public:
    // Copies size bytes; null bytes or a size of 0 give an empty buffer.
    KTData(const unsigned char* bytes, unsigned long size);
    ~KTData() override;

    KTData(const KTData&) = delete;
    KTData& operator=(const KTData&) = delete;

    // Null when empty.
    unsigned char* getBytes() const { return m_bytes; }
    unsigned long getSize() const { return m_size; }

private:
    unsigned char* m_bytes = nullptr;  // owned
    unsigned long m_size = 0;
};

}  // namespace kite::extension
