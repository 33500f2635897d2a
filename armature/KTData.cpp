/*
 * Copies the caller's bytes once on construction and frees that copy when the object is destroyed.
 */
#include "armature/KTData.h"

#include <cstring>

namespace kite::extension {

KTData::KTData(const unsigned char* bytes, unsigned long size) {
    if (!bytes || size == 0) return;
    m_bytes = new unsigned char[size];
    std::memcpy(m_bytes, bytes, size);
    m_size = size;
}

KTData::~KTData() { delete[] m_bytes; }

}  // namespace kite::extension
