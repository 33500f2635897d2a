#pragma once
// KTString: a reference-counted byte string (normally UTF-8) as held by arrays and
// dictionaries, with the C library's number conversions.

#include <cstdarg>
#include <string>

#include "base/KTLog.h"
#include "base/KTObject.h"

namespace kite {

class KTString : public KTObject {
public:
    KTString();
    explicit KTString(const char* text);
    explicit KTString(const std::string& text);
    ~KTString() override;

    // Autoreleased creators.
    static KTString* create(const std::string& text);
    static KTString* create(const char* text);  // null reads as empty text
    // Copies length bytes and keeps the text up to the first zero byte; null when bytes is
    // null or the buffer cannot be had.
    static KTString* createWithData(const unsigned char* bytes, unsigned long length);
    // At most 102399 bytes of formatted text; empty text when the work buffer cannot be had.
    // The format must be a literal: outside text goes in through "%s".
    static KTString* createWithFormat(const char* format, ...) KT_PRINTF_FORMAT(1, 2);
    // The file's bytes (through the file utilities) as by createWithData; null when unreadable.
    static KTString* createWithContentsOfFile(const char* path);

    // Replaces the text with the formatted one; false only when the buffer cannot be had.
    [[nodiscard]] bool initWithFormatArguments(const char* format, va_list args) KT_PRINTF_FORMAT(2, 0);

    const char* getCString() const { return m_text.c_str(); }
    const std::string& getString() const { return m_text; }
    unsigned int length() const { return static_cast<unsigned int>(m_text.length()); }

    // 0 for empty text, otherwise what atoi / atof make of it (leading blanks skipped,
    // parsing stops at the first character that does not fit).
    int intValue() const;
    float floatValue() const;
    double doubleValue() const;
    // False only for empty text, "0" and "false".
    bool boolValue() const;

    // strcmp of the text with other.
    int compare(const char* other) const;

    bool isEqual(const KTObject* other) const override;
    // A new string owned by the caller with the text up to its first zero byte.
    KTObject* copyWithZone(CopyZone* zone) override;
    void acceptVisitor(KTDataVisitor& visitor) override;

private:
    std::string m_text;
};

}  // namespace kite
