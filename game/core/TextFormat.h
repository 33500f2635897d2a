#pragma once
// Filling a translated text with values. Translations come from data files, so they are never
// handed to printf: the conversions are read here and each one takes the next value of its own
// kind. A translation whose conversions do not fit the values falls back to the English text.

#include <string>
#include <utility>
#include <vector>

// One value to fill in: an integer for "%d", a number for "%f" or "%.Nf", a text for "%s".
struct FormatValue {
    enum Kind { kInt, kNumber, kText };
    FormatValue(int value) : kind(kInt), integer(value) {}                        // NOLINT(google-explicit-constructor)
    FormatValue(double value) : kind(kNumber), number(value) {}                   // NOLINT(google-explicit-constructor)
    FormatValue(std::string value) : kind(kText), text(std::move(value)) {}       // NOLINT(google-explicit-constructor)
    FormatValue(const char* value) : kind(kText), text(value ? value : "") {}     // NOLINT(google-explicit-constructor)

    Kind kind;
    int integer = 0;
    double number = 0;
    std::string text;
};

// `format` filled with `values`: "%d", "%s", "%f" and "%.Nf" (N up to 9) take the values in
// order, "%%" is a percent sign. When `format` has other conversions, or conversions whose
// kinds or count differ from the values', `fallback` is filled instead; when that does not fit
// either, `fallback` is returned as it stands.
std::string fillFormat(const std::string& format, const char* fallback, const std::vector<FormatValue>& values);

// True when `format`'s conversions are exactly the kinds of `values`, in order.
bool formatFits(const std::string& format, const std::vector<FormatValue>& values);
