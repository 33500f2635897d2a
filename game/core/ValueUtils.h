#pragma once
// Small shared helpers: typed reads of values that came from JSON or property lists (a number
// may arrive as a KTNumber, a KTInteger, a KTBool or a KTString), two string utilities, colour
// packing, an integer formatter and broken-down time for the once-a-day checks.

#include <ctime>
#include <string>
#include <vector>

namespace kite {
class KTArray;
class KTDictionary;
class KTObject;
class KTString;
}  // namespace kite

// Each reader accepts null and returns its default then. A KTDouble is not recognised.
// KTNumber: intValue; KTString: its leading decimal number clamped to the int range (0 when
// none); KTInteger: its value.
int intFromObject(kite::KTObject* object, int defaultValue);
// KTNumber: intValue != 0; KTString: false for "", "0" and "false", else true; KTBool: its value.
bool boolFromObject(kite::KTObject* object, bool defaultValue);
// KTString: its text; KTNumber: intValue in decimal.
std::string stringFromObject(kite::KTObject* object, const std::string& defaultValue);
// The KTString itself; for a KTNumber a new autoreleased KTString of its intValue; else null.
kite::KTString* ktStringFromObject(kite::KTObject* object);
kite::KTArray* asArray(kite::KTObject* object);
kite::KTDictionary* asDictionary(kite::KTObject* object);

// The leading decimal integer of text as atoi reads it (blanks skipped, optional sign), but
// clamped to the int range instead of overflowing; 0 when there is none or text is null.
int clampedIntFromText(const char* text);

// Replaces every occurrence of from in text by to, left to right, resuming after the inserted
// text (a match the replacement creates is not replaced again). An empty from changes nothing.
void replaceAll(std::string& text, const std::string& from, const std::string& to);
// Appends the pieces of text between delimiters to out, empty pieces included, except an empty
// piece after the last delimiter. An empty text or an empty delimiter appends nothing.
void splitString(const std::string& text, const std::string& delimiter, std::vector<std::string>& out);

// 0xRRGGBB from byte values.
int packRGB(int r, int g, int b);
// Exchanges the lowest and the third-lowest byte; the top byte is dropped.
int swapRedBlue(int colour);
// value in decimal.
std::string intToString(int value);

// The broken-down calendar time of time: local time when local is true, UTC otherwise.
std::tm breakDownTime(std::time_t time, bool local);
