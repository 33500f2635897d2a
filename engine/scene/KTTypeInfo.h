#pragma once
// A class's 32-bit type id, hashed from its run-time type name once per class.

#include <cctype>
#include <cstdint>
#include <typeinfo>

namespace kite {

class TypeInfo {
public:
    virtual ~TypeInfo() = default;
    virtual uint32_t getClassTypeInfo() = 0;

    // FNV-style: multiply by 16777619, then xor the upper-cased character.
    static uint32_t hashTypeName(const char* name) {
        uint32_t hash = 0;
        for (const char* p = name; *p; ++p) {
            hash *= 16777619u;
            hash ^= static_cast<uint32_t>(static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(*p))));
        }
        return hash;
    }
};

}  // namespace kite

// Implements getClassTypeInfo for a class, computing the id on first use.
#define KT_TYPE_INFO(Type)                                                       \
    uint32_t getClassTypeInfo() override {                                       \
        static const uint32_t id = ::kite::TypeInfo::hashTypeName(typeid(Type).name()); \
        return id;                                                               \
    }
