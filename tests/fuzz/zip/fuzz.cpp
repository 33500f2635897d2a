// Zip archives through the file utilities, member "data". What must hold for any input: a
// failure gives no buffer and size 0; a success gives exactly the member's declared number
// of bytes, whose CRC-32 is the declared one, followed by one zero byte.

#include <minizip/unzip.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "FuzzCheck.h"
#include "platform/KTFileUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("fuzz-zip", 0);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, data, size) == static_cast<ssize_t>(size));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    unsigned long length = 12345;
    unsigned char* member = kite::KTFileUtils::sharedFileUtils()->getFileDataFromZip(path.c_str(), "data", &length);
    if (!member) {
        FUZZ_CHECK(length == 0);
        close(fd);
        return 0;
    }
    FUZZ_CHECK(member[length] == 0);

    // What the archive itself declares for the member.
    unzFile zip = unzOpen(path.c_str());
    FUZZ_CHECK(zip != nullptr);
    FUZZ_CHECK(unzLocateFile(zip, "data", 1) == UNZ_OK);
    unz_file_info64 info;
    FUZZ_CHECK(unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK);
    unzClose(zip);
    FUZZ_CHECK(info.uncompressed_size == length);
    FUZZ_CHECK(crc32(0, member, static_cast<uInt>(length)) == info.crc);
    delete[] member;
    close(fd);
    return 0;
}
