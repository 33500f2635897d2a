#pragma once
// Outside text in a log line.

#include <string>

namespace kite {

// A text from outside (a file, a server, a setting, an address) as a log line may show it: each
// byte of a control character (C0, DEL, C1), a line or paragraph separator, a direction
// override or isolate, or of what is no UTF-8, as "\xhh", so that no such text ends a line,
// forges another or drives the terminal. Everything else stays as it is.
std::string loggableText(const std::string& text);

}  // namespace kite
