#pragma once
// XOR obfuscation of short texts kept in the settings store (the notes balance), so that the
// plain number does not show in the settings file. This is obfuscation, not protection: the
// key is compiled into the program, and anyone who has it can read and change the value.

#include <string>

namespace kite {
class KTUserDefault;
}

// XORs the bytes first..last (inclusive) of text with key, starting at key letter keyOffset
// (taken modulo the key's length; a negative offset counts from the end) and wrapping. A byte
// whose XOR would be zero keeps its value, so the call is its own inverse for text without
// zero bytes. Returns 0; -1 (text unchanged) when first is negative, last is not below the
// text's length, last is below first or the key is empty.
int scrambleString(std::string& text, int first, int last, int keyOffset, const std::string& key);

// The stored text unscrambled with key; defaultValue when the value is absent or empty.
std::string readScrambledString(kite::KTUserDefault* store, const char* name, const std::string& defaultValue,
                                const std::string& key);
// The leading decimal number of the unscrambled text, clamped to the int range (0 when it has
// none); defaultValue for an absent or empty value.
int readScrambledInt(kite::KTUserDefault* store, const char* name, int defaultValue, const std::string& key);
// Stores text scrambled with key under name; flushes the store unless told not to.
void writeScrambledString(kite::KTUserDefault* store, const char* name, const std::string& text,
                          const std::string& key, bool flush = true);
