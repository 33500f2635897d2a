#pragma once
// The engine's log line and the printf-format attribute every formatting function carries.

#define KT_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

namespace kite {

// Writes "Kite: ", the formatted message (at most 16383 characters) and a newline to stdout.
void engineLog(const char* format, ...) KT_PRINTF_FORMAT(1, 2);

// The engine's name and version, "kite 1.0.0".
const char* engineVersion();

}  // namespace kite

#define KTLOG(...) ::kite::engineLog(__VA_ARGS__)
