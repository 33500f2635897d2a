/*
 * Turns value texts and doubles into numbers with a defined result for out-of-range integers,
 * which saturate instead of overflowing.
 */
#include "armature/TextConversions.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace kite::extension {

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int textToInt(const char* text) {
    if (!text) return 0;
    while (isSpace(*text)) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // Accumulated as a negative number, whose range holds INT_MIN.
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 - (*text - '0');
        // Tested after each digit, so value stays far inside long long however long the text is.
        if (value < static_cast<long long>(INT_MIN)) {
            return negative ? INT_MIN : INT_MAX;
        }
    }
    if (negative) return static_cast<int>(value);
    // "2147483648" arrives here as INT_MIN, whose negation is no int, so it clamps.
    return value < -static_cast<long long>(INT_MAX) ? INT_MAX : static_cast<int>(-value);
}

float textToFloat(const char* text) {
    if (!text) return 0.0f;
    return static_cast<float>(std::strtod(text, nullptr));
}

bool textToBool(const char* text) { return textToInt(text) == 1; }

int floatToInt(double value) {
    // NaN compares false with both limits and would otherwise reach the cast.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT_MAX;
    if (value <= -2147483648.0) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace kite::extension
