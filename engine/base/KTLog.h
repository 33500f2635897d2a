#pragma once
// The engine's log line and the printf-format attribute every formatting function carries.

#define KT_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

#include <cstddef>

namespace kite {

// Writes "Kite: ", the formatted message (at most 16383 bytes) and a newline to stdout (through the
// log's output when one is set, setLogOutput): one line,
// the message's control characters and what is no UTF-8 shown escaped (loggableText), so that a
// path or a name from outside cannot end the line or forge another. A message of several lines is
// logged a line at a time. Any thread.
void engineLog(const char* format, ...) KT_PRINTF_FORMAT(1, 2);

// Where the log's lines go: each call gets one whole line, "Kite: " to its newline, from any
// thread. Null (the default): standard output, written before engineLog returns. A program sets
// it before it logs (platform/linux/KTLogWriter.h).
using KTLogOutput = void (*)(const char* line, size_t length);
void setLogOutput(KTLogOutput output);

// Writes the formatted text (at most 16383 bytes) and a newline to stderr, through the error
// output when one is set (setErrorOutput; null, the default: stderr, written before it returns):
// the program's own lines for whoever started it, not the log's. Any thread.
void sayOnStderr(const char* format, ...) KT_PRINTF_FORMAT(1, 2);
void setErrorOutput(KTLogOutput output);

// The engine's name and version, "kite 1.0.0".
const char* engineVersion();

}  // namespace kite

#define KTLOG(...) ::kite::engineLog(__VA_ARGS__)
