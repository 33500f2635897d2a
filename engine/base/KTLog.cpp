#include "base/KTLog.h"
#include "base/KTLogText.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace kite {

void engineLog(const char* format, ...) {
    static const size_t kLimit = 0x4000;
    char buffer[kLimit + 1] = {0};
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, kLimit, format, args);
    va_end(args);
    std::fputs("Kite: ", stdout);
    std::fputs(buffer, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

namespace {

// The length of the UTF-8 sequence at text[i] and its code point; 0 when none starts there.
size_t utf8Sequence(const std::string& text, size_t i, uint32_t* codePoint) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t value = 0, least = 0;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, value = lead & 0x1f, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, value = lead & 0x0f, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3f);
    }
    if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
    *codePoint = value;
    return length;
}

bool shownAsBytes(uint32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string loggableText(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t c = 0;
        size_t length = utf8Sequence(text, i, &c);
        const bool escape = length == 0 || shownAsBytes(c);
        if (length == 0) length = 1;
        if (!escape) {
            shown.append(text, i, length);
        } else {
            for (size_t k = i; k < i + length; ++k) {
                const auto b = static_cast<unsigned char>(text[k]);
                shown += "\\x";
                shown += kHex[b >> 4];
                shown += kHex[b & 0xf];
            }
        }
        i += length;
    }
    return shown;
}

const char* engineVersion() { return "kite 1.0.0"; }

}  // namespace kite
