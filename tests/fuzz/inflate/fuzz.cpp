// zlib or gzip data in memory, and gzip files. What must hold for any input:
// - inflateMemoryWithHint gives 0 and no buffer, or a buffer holding exactly what zlib
//   inflates from the data (first stream only), whatever the size hint;
// - inflateGZipFile gives -1 and no buffer, or a buffer; a file that is not gzip comes back
//   as it is (zlib reads it through), and a gzip file starts with what the memory inflater
//   gives for its first member.

#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/KTZipUtils.h"

namespace {

// Reference: the first zlib or gzip stream of the data, or false when it is damaged or cut short.
bool referenceInflate(const uint8_t* data, size_t size, std::vector<unsigned char>* out) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    unsigned char chunk[4096];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        out->insert(out->end(), chunk, chunk + (sizeof chunk - stream.avail_out));
        if (result == Z_BUF_ERROR && stream.avail_out > 0) break;  // the input ran out
        if (result == Z_BUF_ERROR) result = Z_OK;
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END;
}

std::vector<unsigned char> memoryInflate(const uint8_t* data, size_t size, uint32_t hint, bool* ok) {
    unsigned char* out = reinterpret_cast<unsigned char*>(1);  // must be overwritten
    const uint32_t length = kite::inflateMemoryWithHint(data, static_cast<uint32_t>(size), &out, hint);
    FUZZ_CHECK((length == 0) == (out == nullptr));
    std::vector<unsigned char> bytes(out, out + length);
    std::free(out);
    *ok = length > 0;
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A small hint makes the buffer grow; the default one mostly does not.
    bool small = false;
    bool large = false;
    const std::vector<unsigned char> fromSmallHint = memoryInflate(data, size, 1 + size % 61, &small);
    const std::vector<unsigned char> fromDefaultHint = memoryInflate(data, size, kite::kInflateDefaultHint, &large);
    FUZZ_CHECK(small == large && fromSmallHint == fromDefaultHint);
    std::vector<unsigned char> expected;
    const bool expectedOk = referenceInflate(data, size, &expected) && !expected.empty();
    FUZZ_CHECK(small == expectedOk);
    if (small) FUZZ_CHECK(fromSmallHint == expected);

    // The same bytes as a file, held in memory.
    const int fd = memfd_create("fuzz-gzip", 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    const int length = kite::inflateGZipFile(path.c_str(), &out);
    close(fd);
    if (length < 0) {
        FUZZ_CHECK(length == -1 && out == nullptr);
        return 0;
    }
    FUZZ_CHECK(out != nullptr);
    const std::vector<unsigned char> file(out, out + length);
    std::free(out);
    const bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    if (!gzip) FUZZ_CHECK(file == std::vector<unsigned char>(data, data + size));
    if (gzip && small) {
        FUZZ_CHECK(file.size() >= fromSmallHint.size());
        FUZZ_CHECK(std::equal(fromSmallHint.begin(), fromSmallHint.end(), file.begin()));
    }
    return 0;
}
