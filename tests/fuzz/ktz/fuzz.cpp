// The engine's KTZ container. What must hold for any input: a failure gives -1 and no
// buffer; a success gives a buffer of at most the declared length holding exactly what
// zlib inflates from the stream after the 16-byte header.

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "platform/KTZipUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    unsigned char* out = reinterpret_cast<unsigned char*>(1);  // must be overwritten
    const int length = kite::inflateKTZData(data, size, &out);
    if (length < 0) {
        FUZZ_CHECK(length == -1);
        FUZZ_CHECK(out == nullptr);
        return 0;
    }
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(size >= 16 && std::memcmp(data, "KTZ!", 4) == 0);
    const uint32_t declared = (uint32_t{data[12]} << 24) | (uint32_t{data[13]} << 16) | (uint32_t{data[14]} << 8) |
                              uint32_t{data[15]};
    FUZZ_CHECK(static_cast<uint32_t>(length) <= declared);

    // The same stream inflated on its own, with one byte of room more than was handed back.
    std::vector<unsigned char> expected(static_cast<size_t>(length) + 1);
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    FUZZ_CHECK(inflateInit(&stream) == Z_OK);
    stream.next_in = const_cast<Bytef*>(data + 16);
    stream.avail_in = static_cast<uInt>(size - 16);
    stream.next_out = expected.data();
    stream.avail_out = static_cast<uInt>(expected.size());
    const int result = inflate(&stream, Z_FINISH);
    FUZZ_CHECK(result == Z_STREAM_END);
    FUZZ_CHECK(stream.total_out == static_cast<uLong>(length));
    inflateEnd(&stream);
    FUZZ_CHECK(std::memcmp(out, expected.data(), static_cast<size_t>(length)) == 0);
    std::free(out);
    return 0;
}
