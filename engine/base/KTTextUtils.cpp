/*
 * Decodes base64 and converts or repairs Unicode text, with plain functions that share no state.
 * The base64 entry point sizes and owns a buffer that a lower-level decoder fills. UTF-8 to UTF-16
 * conversion rests on utf8DecodeOne, which accepts one well-formed character at a time; the
 * converter checks the whole input with it before writing. utf8Sanitized does its own scan,
 * because it must know where a bad sequence stops in order to replace it and go on. Buffers
 * returned through raw pointers come from malloc or calloc and are released with free.
 */
#include "base/KTTextUtils.h"

#include <cstdlib>
#include <cstring>

#include "base/KTLog.h"

namespace kite {

namespace {

// Value of a base64 symbol, or -1 for a byte outside the alphabet.
int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

template <typename Unit>
void writeUnit(char*& cursor, Unit value) {
    // The cursor is a char pointer with no promised alignment, so the unit is copied bytewise, in
    // the machine's own byte order.
    std::memcpy(cursor, &value, sizeof(Unit));
    cursor += sizeof(Unit);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Base64

int base64DecodeToBuffer(const unsigned char* input, uint32_t inputLength, unsigned char* output,
                         uint32_t* outputLength) {
    // Collects 6 bits per symbol, shifting after each of the first three in a group. "TWFu" has
    // the values 19, 22, 5 and 46, which add up to 0x4D616E and come out as the bytes of "Man".
    uint32_t accumulator = 0;
    int symbols = 0;
    uint32_t written = 0;
    bool padded = false;
    for (uint32_t i = 0; i < inputLength; ++i) {
        const unsigned char c = input[i];
        if (c == '=') {
            padded = true;
            break;
        }
        const int value = base64Value(c);
        // Line breaks, blanks and other bytes outside the alphabet are skipped and do not count
        // towards a group of four.
        if (value < 0) continue;
        accumulator += static_cast<uint32_t>(value);
        if (++symbols == 4) {
            output[written++] = static_cast<unsigned char>(accumulator >> 16);
            output[written++] = static_cast<unsigned char>(accumulator >> 8);
            output[written++] = static_cast<unsigned char>(accumulator);
            accumulator = 0;
            symbols = 0;
        } else {
            accumulator <<= 6;
        }
    }
    int errors = 0;
    // A group left unfinished is written only when a '=' was seen; without padding its symbols are
    // dropped and no error is reported.
    if (padded) {
        switch (symbols) {
            case 1:
                errors = 1;
                break;
            case 2:
                // Two symbols and two shifts leave 18 bits, of which the top 8 are the byte.
                // "TQ==" gives 19 * 64 + 16 = 1232, shifted to 78848, and 78848 >> 10 is 77, 'M'.
                output[written++] = static_cast<unsigned char>(accumulator >> 10);
                break;
            case 3:
                // Three symbols and three shifts leave 24 bits, so the two bytes sit where they
                // would in a full group.
                output[written++] = static_cast<unsigned char>(accumulator >> 16);
                output[written++] = static_cast<unsigned char>(accumulator >> 8);
                break;
            default:
                break;
        }
    }
    *outputLength = written;
    return errors;
}

uint32_t base64Decode(const unsigned char* in, uint32_t inLength, unsigned char** out) {
    if (!out) return 0;
    *out = nullptr;
    if (!in && inLength > 0) return 0;
    // Integer arithmetic: a float product loses the low digits of large lengths and could
    // make the buffer smaller than the decoded data.
    const uint64_t size = static_cast<uint64_t>(inLength) * 3 / 4 + 1;
    // Four symbols make three bytes, so 4 input bytes ask for 4 and none ask for 1. The extra byte
    // means an empty input still succeeds with a buffer the caller must free.
    auto* buffer = static_cast<unsigned char*>(std::malloc(size));
    if (!buffer) {
        engineLog("base64Decode: cannot allocate %llu bytes for %u input bytes",
                  static_cast<unsigned long long>(size), inLength);
        return 0;
    }
    uint32_t length = 0;
    if (base64DecodeToBuffer(in, inLength, buffer, &length) > 0) {
        engineLog("base64Decode: malformed input of %u bytes (a lone symbol before the padding)", inLength);
        std::free(buffer);
        return 0;
    }
    *out = buffer;
    return length;
}

// ---------------------------------------------------------------------------------------------
// UTF-8 and 16-bit text

int utf8DecodeOne(const unsigned char* p, const unsigned char* end, uint32_t* codePoint) {
    // Reads the first byte without a check, so p must lie before end. A result of 0 means
    // malformed or cut short, and *codePoint is then left alone.
    const unsigned char b0 = p[0];
    int length;
    uint32_t cp;
    // The lead byte fixes the length. C0 and C1 could only start overlong forms of ASCII and F5
    // upwards would pass U+10FFFF, so they end in the last branch together with stray continuation
    // bytes.
    if (b0 < 0x80) {
        *codePoint = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    // Must come before p[1] is read, as the sequence may be cut off at the end of the input.
    if (end - p < length) return 0;
    const unsigned char b1 = p[1];
    // These four checks on the second byte reject, in order, overlong three-byte forms, the
    // surrogates U+D800 to U+DFFF, overlong four-byte forms and values above U+10FFFF.
    if (b0 == 0xE0 && b1 < 0xA0) return 0;
    if (b0 == 0xED && b1 >= 0xA0) return 0;
    if (b0 == 0xF0 && b1 < 0x90) return 0;
    if (b0 == 0xF4 && b1 >= 0x90) return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds 6 bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
        // sign.
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    *codePoint = cp;
    return length;
}

bool isLegalUTF8Sequence(const unsigned char* bytes, int length) {
    if (!bytes || length < 1 || length > 4) return false;
    uint32_t codePoint = 0;
    // The length must match exactly: an ASCII letter passed with length 2 decodes as 1 and is
    // refused.
    return utf8DecodeOne(bytes, bytes + length, &codePoint) == length;
}

bool utf8ToUtf16Convert(unsigned unitWidth, const char* utf8, char** resultCursor, const char** failurePosition) {
    // unitWidth is the size of an output unit in bytes. No capacity is passed, so the caller must
    // provide room; one unit for each input byte is enough. No terminator is written.
    if (!utf8 || !resultCursor || !*resultCursor || (unitWidth != 1 && unitWidth != 2 && unitWidth != 4)) {
        if (failurePosition) *failurePosition = utf8;
        return false;
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(utf8);
    const unsigned char* end = begin + std::strlen(utf8);

    // Validate everything first so that a failure leaves the output cursor untouched.
    for (const unsigned char* p = begin; p < end;) {
        uint32_t codePoint = 0;
        const int length = utf8DecodeOne(p, end, &codePoint);
        if (length == 0) {
            // Points at the lead byte of the bad sequence, not at the byte inside it that broke
            // the rule.
            if (failurePosition) *failurePosition = reinterpret_cast<const char*>(p);
            return false;
        }
        p += length;
    }

    char* cursor = *resultCursor;
    if (unitWidth == 1) {
        std::memcpy(cursor, begin, static_cast<size_t>(end - begin));
        cursor += end - begin;
    } else {
        for (const unsigned char* p = begin; p < end;) {
            uint32_t codePoint = 0;
            // The pass above accepted this text, so the length here is at least 1 and the loop
            // moves on.
            p += utf8DecodeOne(p, end, &codePoint);
            if (unitWidth == 4) {
                writeUnit<uint32_t>(cursor, codePoint);
            } else if (codePoint <= 0xFFFF) {
                writeUnit<uint16_t>(cursor, static_cast<uint16_t>(codePoint));
            } else {
                // Above U+FFFF a surrogate pair is needed. U+1F600 leaves 0xF600, whose upper part
                // 0x3D gives D83D and whose low ten bits 0x200 give DE00.
                const uint32_t v = codePoint - 0x10000;
                writeUnit<uint16_t>(cursor, static_cast<uint16_t>(0xD800 + (v >> 10)));
                writeUnit<uint16_t>(cursor, static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
            }
        }
    }
    *resultCursor = cursor;
    return true;
}

unsigned short* utf8ToUtf16(const char* str, int* outLength) {
    if (!str) return nullptr;
    const size_t length = std::strlen(str);
    // A character takes no more UTF-16 units than it has UTF-8 bytes, so one unit per byte is
    // enough. The zero fill provides the terminator that the converter does not write.
    auto* buffer = static_cast<unsigned short*>(std::calloc(length + 1, sizeof(unsigned short)));
    if (!buffer) {
        engineLog("utf8ToUtf16: cannot allocate %zu units", length + 1);
        return nullptr;
    }
    if (length > 0) {
        char* cursor = reinterpret_cast<char*>(buffer);
        const char* failure = nullptr;
        if (!utf8ToUtf16Convert(2, str, &cursor, &failure)) {
            engineLog("utf8ToUtf16: malformed UTF-8 at byte %td of %zu", failure - str, length);
            std::free(buffer);
            return nullptr;
        }
    }
    // Counts units, so a surrogate pair adds 2. It is set only on success; after a failure the
    // caller's variable keeps its old value.
    if (outLength) *outLength = utf16Length(buffer);
    return buffer;
}

int utf16Length(const unsigned short* str) {
    if (!str) return 0;
    int length = 0;
    while (str[length] != 0) ++length;
    return length;
}

std::vector<unsigned short> utf16ToVector(const unsigned short* str) {
    const int length = utf16Length(str);
    // A null pointer has length 0 and so gives an empty vector, without any arithmetic on str.
    return length > 0 ? std::vector<unsigned short>(str, str + length) : std::vector<unsigned short>();
}

bool isUnicodeSpace(unsigned short ch) {
    return (ch >= 0x09 && ch <= 0x0D) || ch == 0x20 || ch == 0x85 || ch == 0xA0 || ch == 0x1680 ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
           ch == 0x3000;
}

void utf16TrimTrailingSpaces(std::vector<unsigned short>& str) {
    size_t keep = str.size();
    while (keep > 0 && isUnicodeSpace(str[keep - 1])) --keep;
    // Cuts the vector once, after the whole run of trailing spaces has been counted; a text of
    // nothing but spaces becomes empty.
    str.resize(keep);
}

int utf16LastIndexNotChar(const std::vector<unsigned short>& str, unsigned short ch) {
    // The index runs one ahead because size_t cannot go below 0. For "abb" and 'b' the result is
    // 0; an empty text, or one made up of ch alone, gives -1.
    for (size_t i = str.size(); i > 0; --i) {
        if (str[i - 1] != ch) return static_cast<int>(i - 1);
    }
    return -1;
}

std::string utf8Sanitized(const char* bytes, size_t length) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    if (!bytes) return out;
    // Only a first guess: a replacement takes three bytes and may stand for a single bad one, so
    // the result can outgrow it.
    out.reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        int needed = 0;
        // This range applies to the first continuation byte alone, which is where overlong forms,
        // surrogates and values that are too large show; later ones use 80 to BF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            if (lead == 0xE0) low = 0xA0;   // overlong below
            if (lead == 0xED) high = 0x9F;  // surrogates above
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            if (lead == 0xF0) low = 0x90;   // overlong below
            if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF above
        }
        if (needed == 0) {  // stray continuation byte, C0, C1 or F5-FF
            out += kReplacement;
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < needed; ++k, ++j) {
            // A sequence cut off by the end of the input becomes one replacement, and since j
            // equals length the outer loop then ends.
            if (j >= length) {
                ok = false;
                break;
            }
            const unsigned char c = p[j];
            const unsigned char min = k == 0 ? low : 0x80;
            const unsigned char max = k == 0 ? high : 0xBF;
            if (c < min || c > max) {
                // j stays on the byte that did not fit, so that byte is looked at again as a
                // possible lead: E2 82 41 gives one replacement followed by 'A'.
                ok = false;
                break;
            }
        }
        if (ok) {
            out.append(bytes + i, j - i);
        } else {
            out += kReplacement;
        }
        // j is at least i + 1, so each round consumes a byte or more, whether the sequence was
        // good or bad.
        i = j;
    }
    return out;
}

int utf8CharacterCount(const std::string& text) {
    int count = 0;
    // Counts the bytes that are not continuation bytes, so C3 A9 adds 1. It does not validate the
    // text.
    for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

size_t utf8LastCharacterStart(const std::string& text) {
    if (text.empty()) return 0;
    // Steps back over continuation bytes to the lead byte. For 'a' followed by E2 82 AC it goes
    // from 3 to 1; the check against 0 stops it in a text made only of continuation bytes.
    size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}

}  // namespace kite
