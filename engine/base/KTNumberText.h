#pragma once
// Numbers as text in stored files and JSON: always with a '.' for the decimal point and never
// grouped, whatever locale the process (or a library in it) has chosen with setlocale. The C
// library's printf and strtod follow LC_NUMERIC, so a file written under a comma locale would
// not read back under another, nor as JSON at all.

#include <locale.h>

#include <string>

namespace kite {

// The shortest text of 15 to 17 significant digits that reads back as exactly `value`, in the
// form "%.*g" gives in the C locale ("0.5", "-3", "1e+21", "inf", "nan").
std::string shortestNumberText(double value);
// The same for a float: the shortest of 6 to 9 significant digits.
std::string shortestNumberText(float value);

// strtod and strtof as they read in the C locale: leading white space, a sign, decimal or
// hexadecimal digits with a '.' and an exponent, "inf", "nan"; 0 when no number starts the
// text. *end, when given, points past what was read (at text when nothing was).
double numberFromText(const char* text, char** end = nullptr);
float floatFromText(const char* text, char** end = nullptr);

// While it lives, the calling thread writes and reads numbers as the C locale does: for a
// library that calls printf or strtod itself (cJSON). Other threads keep their locale.
class KTCNumericScope {
public:
    KTCNumericScope();
    ~KTCNumericScope();
    KTCNumericScope(const KTCNumericScope&) = delete;
    KTCNumericScope& operator=(const KTCNumericScope&) = delete;

private:
    locale_t m_previous;
};

}  // namespace kite
