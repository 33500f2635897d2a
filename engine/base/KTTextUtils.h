#pragma once
// Small text helpers shared by the engine: base64 decoding of data embedded in resource files,
// and strict UTF-8 to 16-bit conversion for the bitmap-font labels.
//
// Buffers returned through an output pointer belong to the caller, who frees them with std::free.

#include <cstdint>
#include <string>
#include <vector>

namespace kite {

// --- Base64 (RFC 4648 alphabet; bytes outside it are skipped, "=" ends the input) ---

// Decodes into a new buffer of inLength * 3 / 4 + 1 bytes stored in *out and returns the decoded
// length. On a decoding error (a lone symbol before "="), *out is null and 0 is returned.
uint32_t base64Decode(const unsigned char* in, uint32_t inLength, unsigned char** out);
// The decoding core: writes into output, which must hold inLength * 3 / 4 + 1 bytes, stores the
// decoded length in *outputLength and returns the number of errors (0 or 1). An incomplete last
// group without "=" is dropped silently.
int base64DecodeToBuffer(const unsigned char* input, uint32_t inputLength, unsigned char* output,
                         uint32_t* outputLength);

// --- UTF-8 and 16-bit text ---

// A new zero-terminated buffer of UTF-16 units (room for one unit per input byte plus one), or
// null for a null or malformed input. *outLength, when given, receives the number of units
// before the terminator.
unsigned short* utf8ToUtf16(const char* str, int* outLength = nullptr);
// Converts the zero-terminated UTF-8 text to units of unitWidth bytes: 1 validates and copies,
// 2 gives UTF-16, 4 gives UTF-32. The output at *resultCursor needs one unit per input byte.
// On success advances *resultCursor past the written units and returns true; on failure
// returns false and, when failurePosition is given, points it at the offending input byte.
bool utf8ToUtf16Convert(unsigned unitWidth, const char* utf8, char** resultCursor, const char** failurePosition);
// The one well-formed UTF-8 sequence at p (end is one past the last byte): its length in bytes,
// with its code point in *codePoint; 0 when it is ill-formed or cut short (overlong forms,
// surrogates and code points above U+10FFFF are ill-formed).
int utf8DecodeOne(const unsigned char* p, const unsigned char* end, uint32_t* codePoint);
// Whether bytes[0, length) is exactly one well-formed UTF-8 sequence (1 to 4 bytes).
bool isLegalUTF8Sequence(const unsigned char* bytes, int length);

// The bytes as well-formed UTF-8: every stray continuation byte, truncated or overlong
// sequence, surrogate and byte F5-FF becomes U+FFFD (one per maximal ill-formed part).
std::string utf8Sanitized(const char* bytes, size_t length);
// Characters of well-formed UTF-8: the bytes that are not continuation bytes (80-BF).
int utf8CharacterCount(const std::string& text);
// Byte offset where the last character of well-formed UTF-8 starts (0 for empty text).
size_t utf8LastCharacterStart(const std::string& text);

// Number of units before the zero terminator (0 for null).
int utf16Length(const unsigned short* str);
// The units of a zero-terminated text, without the terminator.
std::vector<unsigned short> utf16ToVector(const unsigned short* str);
bool isUnicodeSpace(unsigned short ch);
// Removes the run of white-space units at the end.
void utf16TrimTrailingSpaces(std::vector<unsigned short>& str);
// Index of the last unit that differs from ch, or -1 when there is none.
int utf16LastIndexNotChar(const std::vector<unsigned short>& str, unsigned short ch);

}  // namespace kite
