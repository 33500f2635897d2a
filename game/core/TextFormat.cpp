/*
 * Fills a format text by walking it once, copying plain characters and letting each conversion
 * take the next value. readConversion parses a single conversion, fill does the walk and reports
 * any mismatch, and the two public functions either only test the fit or fall back to a second
 * text.
 */
#include "game/core/TextFormat.h"

#include <cstdio>

namespace {

// One conversion of a format: its kind, its precision (numbers; -1 for the default) and where
// it ends. Returns false for a conversion this filler does not know.
struct Conversion {
    bool percent = false;
    FormatValue::Kind kind = FormatValue::kInt;
    int precision = -1;
    size_t end = 0;
};

// at is the index of the "%". For "%.2f" the precision becomes 2 and end is at + 4, the first
// character after the conversion. A lone "%" at the end of the text is refused.
bool readConversion(const std::string& format, size_t at, Conversion* out) {
    size_t i = at + 1;
    if (i >= format.size()) return false;
    if (format[i] == '%') {
        out->percent = true;
        out->end = i + 1;
        return true;
    }
    int precision = -1;
    if (format[i] == '.') {
        ++i;
        if (i >= format.size() || format[i] < '0' || format[i] > '9') return false;
        precision = format[i] - '0';
        ++i;
    }
    if (i >= format.size()) return false;
    const char c = format[i];
    // A precision is accepted for "f" alone, so "%.2d" does not fit.
    if (c == 'd' && precision < 0) {
        out->kind = FormatValue::kInt;
    } else if (c == 's' && precision < 0) {
        out->kind = FormatValue::kText;
    } else if (c == 'f') {
        out->kind = FormatValue::kNumber;
        // 6 is the default that printf uses for "%f".
        out->precision = precision < 0 ? 6 : precision;
    } else {
        return false;
    }
    out->percent = false;
    out->end = i + 1;
    return true;
}

// Fills `format` when it fits; false (and `out` unspecified) otherwise.
bool fill(const std::string& format, const std::vector<FormatValue>& values, std::string* out) {
    std::string result;
    size_t next = 0;
    for (size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            result += format[i++];
            continue;
        }
        Conversion c;
        if (!readConversion(format, i, &c)) return false;
        i = c.end;
        if (c.percent) {
            result += '%';
            continue;
        }
        // Checked before the value is read, so too few values or a wrong kind ends the fill.
        if (next >= values.size() || values[next].kind != c.kind) return false;
        const FormatValue& v = values[next++];
        if (v.kind == FormatValue::kInt) {
            result += std::to_string(v.integer);
        } else if (v.kind == FormatValue::kText) {
            result += v.text;
        } else {
            char number[64];
            // Longer output is cut to the 63 characters the buffer can hold.
            std::snprintf(number, sizeof number, "%.*f", c.precision, v.number);
            result += number;
        }
    }
    // Values left over count as a mismatch too.
    if (next != values.size()) return false;
    // out is written only on success; formatFits passes null because it needs just the verdict.
    if (out) *out = std::move(result);
    return true;
}

}  // namespace

bool formatFits(const std::string& format, const std::vector<FormatValue>& values) {
    return fill(format, values, nullptr);
}

std::string fillFormat(const std::string& format, const char* fallback, const std::vector<FormatValue>& values) {
    std::string out;
    if (fill(format, values, &out)) return out;
    const std::string english = fallback ? fallback : "";
    if (fill(english, values, &out)) return out;
    return english;
}
