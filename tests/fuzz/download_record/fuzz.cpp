// The download cache's records ("<length> <crc32> <url>", kept in the settings store). What
// must hold for any input:
// - reading a text as a record looks only at the text, and the URL it finds is the text's end;
// - taken as a record's fields (8 bytes of length, 4 of CRC-32, then the URL), a record the
//   cache writes for a URL it may fetch reads back as the same length, CRC-32 and URL.

#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "extensions/KTHttpAddress.h"
#include "extensions/ZHttpLib.h"

using kite::extension::ZHttpFileLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ZHttpFileLib::Record read;
    if (ZHttpFileLib::parseRecord(text, &read)) {
        FUZZ_CHECK(read.url.size() <= text.size());
        FUZZ_CHECK(text.compare(text.size() - read.url.size(), std::string::npos, read.url) == 0);
    }

    if (size < 12) return 0;
    uint64_t wantLength = 0;
    uint32_t wantCrc = 0;
    std::memcpy(&wantLength, data, sizeof wantLength);
    std::memcpy(&wantCrc, data + 8, sizeof wantCrc);
    const std::string url = text.substr(12);
    if (kite::extension::checkedHttpUrl(url) != url) return 0;
    const std::string record = ZHttpFileLib::recordText(wantLength, wantCrc, url);
    ZHttpFileLib::Record back;
    FUZZ_CHECK(ZHttpFileLib::parseRecord(record, &back));
    FUZZ_CHECK(back.length == wantLength && back.crc == wantCrc && back.url == url);
    return 0;
}
