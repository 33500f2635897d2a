/*
 * Formats a number by trial: std::to_chars writes it with a growing number of digits, and each
 * attempt is read back until it equals the value. Reading and the scope class share one C locale,
 * made on first use. The scope class swaps that locale in for the calling thread and puts the
 * previous one back when it dies.
 */
#include "base/KTNumberText.h"

#include <charconv>
#include <stdlib.h>

namespace kite {

namespace {

// Made once and kept for the life of the process; glibc hands out its built-in C locale here.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

template <typename Number>
std::string shortestText(Number value, int fewest, int most) {
    char text[48];
    char* end = text;
    // The double 0.1 + 0.2 gives "0.3" at 15 and 16 digits, which reads back as another value, so
    // 17 are used. NaN equals nothing and runs to the last round.
    for (int digits = fewest; digits <= most; ++digits) {
        end = std::to_chars(text, text + sizeof text - 1, static_cast<double>(value), std::chars_format::general, digits)
                  .ptr;
        *end = '\0';
        if constexpr (sizeof(Number) == sizeof(float)) {
            if (floatFromText(text) == value) break;
        } else {
            if (numberFromText(text) == value) break;
        }
    }
    return std::string(text, end);
}

}  // namespace

std::string shortestNumberText(double value) { return shortestText(value, 15, 17); }

std::string shortestNumberText(float value) { return shortestText(value, 6, 9); }

double numberFromText(const char* text, char** end) { return strtod_l(text, end, cLocale()); }

float floatFromText(const char* text, char** end) { return strtof_l(text, end, cLocale()); }

KTCNumericScope::KTCNumericScope() : m_previous(uselocale(cLocale())) {}

KTCNumericScope::~KTCNumericScope() { uselocale(m_previous); }

}  // namespace kite
