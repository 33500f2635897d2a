/*
 * Formats printf-style messages and passes each finished line whole to a replaceable output, or to
 * a standard stream when none is set. engineLog adds a prefix and escapes the message through
 * loggableText, while sayOnStderr writes its text unescaped. The two output pointers are shared
 * between threads and therefore atomic.
 */
#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "base/KTTextUtils.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kite {

namespace {
std::atomic<KTLogOutput> g_output{nullptr};
std::atomic<KTLogOutput> g_errorOutput{nullptr};
}  // namespace

void setLogOutput(KTLogOutput output) { g_output.store(output); }

void setErrorOutput(KTLogOutput output) { g_errorOutput.store(output); }

namespace {

// The message as one formatted text, cut at 16 KiB.
__attribute__((format(printf, 1, 0))) std::string formatted(const char* format, va_list args) {
    static const size_t kLimit = 0x4000;
    char buffer[kLimit + 1] = {0};
    // The limit includes the terminator, leaving 16383 bytes of text. The buffer's extra last byte
    // is never written and stays zero.
    vsnprintf(buffer, kLimit, format, args);
    return buffer;
}

}  // namespace

void sayOnStderr(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string line = formatted(format, args) + "\n";
    va_end(args);
    // The pointer is loaded once, so a concurrent setErrorOutput(nullptr) cannot turn it null
    // between the test and the call.
    if (const KTLogOutput output = g_errorOutput.load()) {
        output(line.data(), line.size());
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void engineLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // One line, whatever the message carries: a path or a name from outside may hold a line break
    // or a terminal's control sequence.
    const std::string line = "Kite: " + loggableText(formatted(format, args)) + "\n";
    va_end(args);
    if (const KTLogOutput output = g_output.load()) {
        output(line.data(), line.size());
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Without the flush, a line could linger in stdio's buffer when stdout is a pipe or file.
    std::fflush(stdout);
}

namespace {

bool shownAsBytes(uint32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string loggableText(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        uint32_t c = 0;
        size_t length = static_cast<size_t>(utf8DecodeOne(bytes + i, bytes + text.size(), &c));
        const bool escape = length == 0 || shownAsBytes(c);
        // A length of 0 means nothing could be decoded; stepping over one byte keeps the loop
        // moving and retries at the next.
        if (length == 0) length = 1;
        if (!escape) {
            shown.append(text, i, length);
        } else {
            // Every byte of the character is escaped: a newline becomes "\x0a" and U+2028 becomes
            // "\xe2\x80\xa8".
            for (size_t k = i; k < i + length; ++k) {
                const auto b = static_cast<unsigned char>(text[k]);
                shown += "\\x";
                shown += kHex[b >> 4];
                shown += kHex[b & 0xf];
            }
        }
        i += length;
    }
    return shown;
}

const char* engineVersion() { return "kite 1.0.0"; }

}  // namespace kite
