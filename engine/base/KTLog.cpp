#include "base/KTLog.h"

#include <cstdarg>
#include <cstdio>

namespace kite {

void engineLog(const char* format, ...) {
    static const size_t kLimit = 0x4000;
    char buffer[kLimit + 1] = {0};
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, kLimit, format, args);
    va_end(args);
    std::fputs("Kite: ", stdout);
    std::fputs(buffer, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const char* engineVersion() { return "kite 1.0.0"; }

}  // namespace kite
