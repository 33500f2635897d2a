/*
 * Wraps a std::string for use in the engine's containers. The static creators return autoreleased
 * objects, and file contents pass through createWithData before they become text. Formatting goes
 * through a heap buffer of fixed size. The number conversions parse the text anew on each call.
 */
#include "base/KTString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/KTDataVisitor.h"
#include "platform/KTFileUtils.h"

namespace kite {

namespace {
// Held on the heap while formatting, as 100 KiB would take a large part of a small thread stack.
constexpr size_t kFormatBufferSize = 100 * 1024;
}

KTString::KTString() = default;

KTString::KTString(const char* text) : m_text(text ? text : "") {}

KTString::KTString(const std::string& text) : m_text(text) {}

KTString::~KTString() = default;

KTString* KTString::create(const std::string& text) {
    auto* str = new KTString(text);
    str->autorelease();
    return str;
}

KTString* KTString::create(const char* text) {
    auto* str = new KTString(text);
    str->autorelease();
    return str;
}

KTString* KTString::createWithData(const unsigned char* bytes, unsigned long length) {
    if (!bytes) return nullptr;
    // At the largest unsigned long, length + 1 below would wrap to 0 and the copy would overrun
    // the buffer.
    if (length >= static_cast<unsigned long>(-1)) {
        engineLog("KTString::createWithData: length %lu too large", length);
        return nullptr;
    }
    char* buffer = new (std::nothrow) char[length + 1];
    if (!buffer) {
        engineLog("KTString::createWithData: cannot allocate %lu bytes", length + 1);
        return nullptr;
    }
    std::memcpy(buffer, bytes, length);
    buffer[length] = '\0';
    // Building from the bare pointer is what stops the text at the first zero byte; the added
    // terminator ends it when the data has none.
    KTString* str = create(std::string(buffer));
    delete[] buffer;
    return str;
}

KTString* KTString::createWithFormat(const char* format, ...) {
    auto* str = new KTString();
    va_list args;
    va_start(args, format);
    // On failure the object keeps its empty text, as documented.
    (void)str->initWithFormatArguments(format, args);
    va_end(args);
    str->autorelease();
    return str;
}

bool KTString::initWithFormatArguments(const char* format, va_list args) {
    if (!format) {
        m_text.clear();
        return true;
    }
    char* buffer = new (std::nothrow) char[kFormatBufferSize];
    if (!buffer) {
        engineLog("KTString: cannot allocate a %zu-byte format buffer", kFormatBufferSize);
        return false;
    }
    int written = std::vsnprintf(buffer, kFormatBufferSize, format, args);
    // A negative result means a formatting error, after which the buffer's contents cannot be
    // relied on, so the text becomes empty. Output that is too long is not an error: vsnprintf
    // cuts it and still ends it with a zero.
    if (written < 0) buffer[0] = '\0';
    m_text.assign(buffer);
    delete[] buffer;
    return true;
}

KTString* KTString::createWithContentsOfFile(const char* path) {
    if (!path) return nullptr;
    unsigned long size = 0;
    unsigned char* data = KTFileUtils::sharedFileUtils()->getFileData(path, "rb", &size);
    if (!data) {
        engineLog("KTString::createWithContentsOfFile: cannot read \"%s\"", path);
        return nullptr;
    }
    // createWithData copies the bytes, so the file buffer can be freed straight after, whether or
    // not a string came back.
    KTString* str = createWithData(data, size);
    delete[] data;
    return str;
}

int KTString::intValue() const {
    if (m_text.empty()) return 0;
    // atoi's own definition, without its undefined behaviour on out-of-range text.
    return static_cast<int>(std::strtol(m_text.c_str(), nullptr, 10));
}

float KTString::floatValue() const {
    if (m_text.empty()) return 0.0f;
    return static_cast<float>(std::atof(m_text.c_str()));
}

double KTString::doubleValue() const {
    if (m_text.empty()) return 0.0;
    return std::atof(m_text.c_str());
}

// The match is exact, so "0.0", "False" and " 0" all count as true.
bool KTString::boolValue() const { return !(m_text.empty() || m_text == "0" || m_text == "false"); }

int KTString::compare(const char* other) const { return std::strcmp(m_text.c_str(), other ? other : ""); }

bool KTString::isEqual(const KTObject* other) const {
    // The cast gives null for a null pointer and for an object of another class, so both compare
    // as unequal. The comparison covers the full text, even past a zero byte.
    const auto* str = dynamic_cast<const KTString*>(other);
    return str && str->m_text == m_text;
}

// The zone is ignored: the result is a new string even when a target is given.
KTObject* KTString::copyWithZone(CopyZone*) { return new KTString(m_text.c_str()); }

void KTString::acceptVisitor(KTDataVisitor& visitor) { visitor.visitString(this); }

}  // namespace kite
