#pragma once
// Conversions of values read from layout and armature files. Binary files store
// every value as text; JSON numbers can be any double. C's atoi and a plain float-to-int cast
// are undefined for values beyond int, so every conversion of a read value goes through these.

namespace kite::extension {

// As atoi: leading white space, an optional sign, then decimal digits up to the first other
// character; 0 for null or a text without digits. Values beyond int clamp to INT_MIN / INT_MAX.
int textToInt(const char* text);

// As atof (decimal, exponent, "inf", "nan", hexadecimal); 0 for null.
float textToFloat(const char* text);

// A binary file's boolean: true only when textToInt gives 1.
bool textToBool(const char* text);

// Truncates toward zero; values beyond int clamp to INT_MIN / INT_MAX, NaN gives 0.
int floatToInt(double value);

}  // namespace kite::extension
