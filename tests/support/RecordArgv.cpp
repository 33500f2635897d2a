// A stand-in for a program the game starts (xdg-open in the tests): appends its argument vector,
// each argument followed by a NUL byte and the whole by a newline, to the file named by
// $KITE_ARGV_RECORD in one write, so runs at the same time never interleave, and exits 0.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* path = std::getenv("KITE_ARGV_RECORD");
    if (!path) return 1;
    std::string record;
    for (int i = 0; i < argc; ++i) {
        record += argv[i];
        record += '\0';
    }
    record += '\n';
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return 1;
    const bool ok = write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    return close(fd) == 0 && ok ? 0 : 1;
}
