/*
 * Turns loosely typed engine objects into plain ints, bools and strings by trying one dynamic_cast
 * after another and falling back to the caller's default when none fits. A dynamic_cast of null
 * yields null, so the object readers need no null check of their own. Text on its way to an int
 * goes through clampedIntFromText. The remaining helpers for strings, colours and time work on
 * their arguments alone and share no state.
 */
#include "game/core/ValueUtils.h"

#include <climits>
#include <cstdlib>

#include "base/KTArray.h"
#include "base/KTBool.h"
#include "base/KTDictionary.h"
#include "base/KTInteger.h"
#include "base/KTString.h"
#include "game/core/KTNumber.h"

using namespace kite;

int clampedIntFromText(const char* text) {
    if (!text) return 0;
    // strtoll saturates at the long long limits, so even a 30-digit number arrives here as a huge
    // value and is caught by the two range checks.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

int intFromObject(KTObject* object, int defaultValue) {
    if (auto* number = dynamic_cast<KTNumber*>(object)) return number->intValue();
    if (auto* string = dynamic_cast<KTString*>(object)) return clampedIntFromText(string->getCString());
    if (auto* integer = dynamic_cast<KTInteger*>(object)) return integer->getValue();
    return defaultValue;
}

bool boolFromObject(KTObject* object, bool defaultValue) {
    if (auto* number = dynamic_cast<KTNumber*>(object)) return number->intValue() != 0;
    if (auto* string = dynamic_cast<KTString*>(object)) return string->boolValue();
    if (auto* boolean = dynamic_cast<KTBool*>(object)) return boolean->getValue();
    return defaultValue;
}

std::string stringFromObject(KTObject* object, const std::string& defaultValue) {
    if (auto* string = dynamic_cast<KTString*>(object)) return string->getString();
    if (auto* number = dynamic_cast<KTNumber*>(object)) return std::to_string(number->intValue());
    return defaultValue;
}

KTString* ktStringFromObject(KTObject* object) {
    if (auto* string = dynamic_cast<KTString*>(object)) return string;
    if (auto* number = dynamic_cast<KTNumber*>(object)) return KTString::create(std::to_string(number->intValue()));
    return nullptr;
}

KTArray* asArray(KTObject* object) { return dynamic_cast<KTArray*>(object); }

KTDictionary* asDictionary(KTObject* object) { return dynamic_cast<KTDictionary*>(object); }

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    size_t position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        // Without this step, replacing "a" by "aa" would find its own output again and never end.
        position += to.size();
    }
}

void splitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& out) {
    if (text.empty() || delimiter.empty()) return;
    size_t start = 0;
    size_t found;
    while ((found = text.find(delimiter, start)) != std::string::npos) {
        out.push_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
    // After a trailing delimiter start equals the size, so "a,b," split at "," gives "a" and "b",
    // while ",a" gives "" and "a".
    if (start < text.size()) out.push_back(text.substr(start));
}

// Only g is masked, so r and b must already be 0-255; b = 256 would set the lowest green bit.
int packRGB(int r, int g, int b) {
    // Unsigned shifts: the same bits for bytes, and no undefined shift of a negative value.
    return static_cast<int>((static_cast<unsigned>(r) << 16) | ((static_cast<unsigned>(g) & 0xFFu) << 8) |
                            static_cast<unsigned>(b));
}

// For example 0x112233 becomes 0x332211. The mask after the right shift also removes the sign bits
// of a negative colour.
int swapRedBlue(int colour) { return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF); }

std::string intToString(int value) { return std::to_string(value); }

std::tm breakDownTime(std::time_t time, bool local) {
    std::tm result{};
    if (local) {
        localtime_r(&time, &result);
    } else {
        gmtime_r(&time, &result);
    }
    return result;
}
