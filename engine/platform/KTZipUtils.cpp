/*
 * Inflates zlib, gzip and KTZ data held in memory or in files. The plain memory calls funnel into
 * inflateMemoryWithHintCode, which doubles its buffer until the stream ends; the KTZ file call
 * loads the whole file and passes it to inflateKTZData. Results handed back through a pointer come
 * from malloc, so the caller releases them with free, and a failed call leaves that pointer null.
 * inflateMemoryBounded fills the caller's vector instead and refuses output above a limit. The
 * calls share no state with each other.
 */
#include "platform/KTZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/KTLog.h"
#include "platform/KTFileUtils.h"

namespace kite {

namespace {

constexpr size_t kKTZHeaderSize = 16;
// 512 KiB. Each later read is twice the last, so the buffer in inflateGZipFile grows to 1.5 MiB,
// then 3.5 MiB, and so on.
constexpr uint32_t kGZipFirstChunk = 0x80000;

uint16_t readBigEndian16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The casts come before the shifts because a byte of 0x80 or more shifted left by 24 would not fit
// a signed int. Bytes 00 01 00 00 give 65536.
uint32_t readBigEndian32(const unsigned char* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

}  // namespace

// Returns Z_OK with a malloc'd buffer, or a zlib error code with *out null and *outLength 0. With
// a hint of 1000 and 3500 bytes of output the buffer goes 1000, 2000, 4000; 500 bytes stay unused
// at the end, so the length is 4000 - 500. An empty stream that is valid succeeds with length 0
// and a buffer the caller still has to free.
int inflateMemoryWithHintCode(const unsigned char* in, uint32_t inLength, unsigned char** out,
                              uint32_t* outLength, uint32_t outLengthHint) {
    if (outLength) *outLength = 0;
    if (!out || !outLength) return Z_STREAM_ERROR;
    *out = nullptr;
    if (!in && inLength > 0) return Z_STREAM_ERROR;

    // A zero hint would leave nothing to double.
    uint64_t bufferSize = outLengthHint > 0 ? outLengthHint : 1;
    auto* buffer = static_cast<unsigned char*>(std::malloc(bufferSize));
    if (!buffer) return Z_MEM_ERROR;

    z_stream stream;
    // Zeroed allocator fields make zlib use its own default allocation functions.
    std::memset(&stream, 0, sizeof(stream));
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = inLength;
    stream.next_out = buffer;
    stream.avail_out = static_cast<uInt>(bufferSize);
    // 15 + 32: the largest window, with automatic detection of a zlib or a gzip header.
    int err = inflateInit2(&stream, 15 + 32);
    if (err != Z_OK) {
        std::free(buffer);
        return err;
    }

    for (;;) {
        err = inflate(&stream, Z_NO_FLUSH);
        if (err == Z_STREAM_END) break;
        // No preset dictionary can be supplied here, so a stream asking for one is reported as bad
        // data; the next check then leaves the loop.
        if (err == Z_NEED_DICT) err = Z_DATA_ERROR;
        if (err != Z_OK && err != Z_BUF_ERROR) break;
        if (stream.avail_out > 0) {
            // Room is left, so inflate stopped for want of input: the data ends before the
            // stream does. Growing the buffer would never make progress.
            if (err == Z_OK && stream.avail_in > 0) continue;
            err = Z_BUF_ERROR;
            break;
        }
        // Past this size a doubling would no longer fit the 32-bit output length.
        if (bufferSize > UINT32_MAX / 2) {
            err = Z_MEM_ERROR;
            break;
        }
        // The result goes into a second pointer because a failed realloc leaves the old block
        // allocated, and the cleanup below still has to free it.
        auto* grown = static_cast<unsigned char*>(std::realloc(buffer, bufferSize * 2));
        if (!grown) {
            err = Z_MEM_ERROR;
            break;
        }
        buffer = grown;
        // realloc may have moved the block, so the write position is rebuilt: the old size is
        // where the new half starts, and also how much room that half has.
        stream.next_out = buffer + bufferSize;
        stream.avail_out = static_cast<uInt>(bufferSize);
        bufferSize *= 2;
    }

    if (err != Z_STREAM_END) {
        inflateEnd(&stream);
        std::free(buffer);
        return err;
    }
    *outLength = static_cast<uint32_t>(bufferSize - stream.avail_out);
    *out = buffer;
    return inflateEnd(&stream);
}

// Returns the inflated length, 0 on failure. A valid but empty stream also gives 0, though without
// a log line.
uint32_t inflateMemoryWithHint(const unsigned char* in, uint32_t inLength, unsigned char** out,
                               uint32_t outLengthHint) {
    if (!out) return 0;
    uint32_t outLength = 0;
    const int err = inflateMemoryWithHintCode(in, inLength, out, &outLength, outLengthHint);
    if (err != Z_OK || outLength == 0) {
        // 0 is the failure value, so an empty result is handed back as nothing at all.
        if (err != Z_OK) {
            engineLog("inflateMemory: cannot inflate %u bytes: zlib error %d (%s)", inLength, err, zError(err));
        }
        std::free(*out);
        *out = nullptr;
        return 0;
    }
    return outLength;
}

uint32_t inflateMemory(const unsigned char* in, uint32_t inLength, unsigned char** out) {
    return inflateMemoryWithHint(in, inLength, out, kInflateDefaultHint);
}

// Succeeds only when the stream ends within limit bytes; on failure the vector is left empty.
// Output of exactly limit bytes is accepted.
bool inflateMemoryBounded(const unsigned char* in, uint32_t inLength, uint32_t limit,
                          std::vector<unsigned char>* out) {
    if (!out) return false;
    out->clear();
    if (!in && inLength > 0) return false;
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return false;
    // The first guess is four times the input, at least 4096 bytes. For 1000 input bytes and a
    // limit of 10000 the sizes run 4096, 8192, 10000.
    const uint64_t first = std::max<uint64_t>(static_cast<uint64_t>(inLength) * 4u, 4096u);
    out->assign(static_cast<size_t>(std::min<uint64_t>(limit, first)), 0);
    stream.next_in = const_cast<unsigned char*>(in);
    stream.avail_in = inLength;
    int result = Z_OK;
    while (true) {
        if (stream.total_out == out->size()) {
            if (out->size() >= limit) {
                // Full at the limit: the stream may still end here (only its trailer left), or
                // it holds more than the limit allows.
                unsigned char probe = 0;
                stream.next_out = &probe;
                stream.avail_out = 1;
                result = inflate(&stream, Z_NO_FLUSH);
                // The probe byte was filled, so the output is longer than the limit, even if the
                // stream ended with that byte.
                if (stream.avail_out == 0) result = Z_BUF_ERROR;
                break;
            }
            out->resize(static_cast<size_t>(std::min<uint64_t>(limit, static_cast<uint64_t>(out->size()) * 2)));
        }
        // Recomputed on each pass, since the resize above may have moved the vector's storage.
        stream.next_out = out->data() + stream.total_out;
        stream.avail_out = static_cast<uInt>(out->size() - stream.total_out);
        const uLong before = stream.total_out;
        const uInt inputBefore = stream.avail_in;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END || result != Z_OK) break;
        // No progress with room left: the data ends before the stream does.
        if (stream.total_out == before && stream.avail_in == inputBefore) {
            result = Z_BUF_ERROR;
            break;
        }
    }
    const size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (result != Z_STREAM_END) {
        out->clear();
        return false;
    }
    out->resize(produced);
    return true;
}

// Returns the inflated length, or -1 on failure. An empty result returns 0 with a buffer that must
// still be freed. gzread also passes through files that are not gzip, so those come back
// unchanged.
int inflateGZipFile(const char* path, unsigned char** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!path) return -1;
    gzFile file = gzopen(path, "rb");
    if (!file) {
        engineLog("inflateGZipFile: cannot open \"%s\"", path);
        return -1;
    }

    uint64_t chunk = kGZipFirstChunk;
    uint64_t total = chunk;
    uint64_t offset = 0;
    auto* buffer = static_cast<unsigned char*>(std::malloc(total));
    bool failed = buffer == nullptr;
    while (!failed) {
        // At the top of each pass the free space after offset is exactly chunk bytes, so the read
        // cannot overrun the buffer.
        const int read = gzread(file, buffer + offset, static_cast<unsigned>(chunk));
        if (read < 0) {
            int code = Z_OK;
            engineLog("inflateGZipFile: cannot read \"%s\": %s", path, gzerror(file, &code));
            failed = true;
            break;
        }
        offset += static_cast<uint64_t>(read);
        if (static_cast<uint64_t>(read) < chunk) break;
        // A full read: the next part is twice as large as the last.
        chunk *= 2;
        // Checked before growing, so the total stays within the int that is returned.
        if (total + chunk > static_cast<uint64_t>(INT_MAX)) {
            engineLog("inflateGZipFile: \"%s\" inflates to more than %d bytes", path, INT_MAX);
            failed = true;
            break;
        }
        auto* grown = static_cast<unsigned char*>(std::realloc(buffer, total + chunk));
        if (!grown) {
            failed = true;
            break;
        }
        buffer = grown;
        total += chunk;
    }
    // Closing reports a file that ended inside the compressed stream, which gzread lets pass
    // as a short read.
    const int closed = gzclose(file);
    if (!failed && closed != Z_OK) {
        engineLog("inflateGZipFile: \"%s\" is truncated or unreadable (zlib error %d)", path, closed);
        failed = true;
    }
    if (failed) {
        std::free(buffer);
        return -1;
    }
    *out = buffer;
    return static_cast<int>(offset);
}

// The 16-byte header holds the signature at 0, the type at 4, the version at 6 and the inflated
// length at 12, numbers in big-endian order; a zlib stream follows. Bytes 8 to 11 are not looked
// at. Returns the number of bytes produced, or -1.
int inflateKTZData(const unsigned char* data, size_t length, unsigned char** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!data || length < kKTZHeaderSize) {
        engineLog("inflateKTZ: %zu bytes are shorter than the %zu-byte header", data ? length : 0, kKTZHeaderSize);
        return -1;
    }
    // Tested ahead of the general signature check so that this form gets a log message of its own.
    if (std::memcmp(data, "KTZp", 4) == 0) {
        engineLog("inflateKTZ: the enciphered KTZp form is not supported");
        return -1;
    }
    if (std::memcmp(data, "KTZ!", 4) != 0) {
        engineLog("inflateKTZ: wrong signature %02x %02x %02x %02x", data[0], data[1], data[2], data[3]);
        return -1;
    }
    const uint16_t type = readBigEndian16(data + 4);
    const uint16_t version = readBigEndian16(data + 6);
    if (type != 0 || version > 2) {
        engineLog("inflateKTZ: unsupported compression type %u or version %u", type, version);
        return -1;
    }
    const uint32_t declared = readBigEndian32(data + 12);
    // The length comes from the file, so it is bounded before it decides the size of the
    // allocation.
    if (declared == 0 || declared > kMaxKTZLength) {
        engineLog("inflateKTZ: declared length %u is outside 1..%u", declared, kMaxKTZLength);
        return -1;
    }
    auto* buffer = static_cast<unsigned char*>(std::malloc(declared));
    if (!buffer) {
        engineLog("inflateKTZ: cannot allocate %u bytes", declared);
        return -1;
    }
    // Goes in as the buffer's capacity and comes out as the bytes written. A stream that inflates
    // to more than declared fails with Z_BUF_ERROR instead of overrunning.
    uLongf produced = declared;
    const int err = uncompress(buffer, &produced, data + kKTZHeaderSize, static_cast<uLong>(length - kKTZHeaderSize));
    if (err != Z_OK) {
        engineLog("inflateKTZ: cannot inflate to the declared %u bytes: zlib error %d (%s)", declared, err,
                  zError(err));
        std::free(buffer);
        return -1;
    }
    // A stream shorter than declared hands back only the bytes it produced.
    *out = buffer;
    return static_cast<int>(produced);
}

int inflateKTZFile(const char* path, unsigned char** out) {
    if (!out) return -1;
    *out = nullptr;
    if (!path) return -1;
    unsigned long size = 0;
    unsigned char* data = KTFileUtils::sharedFileUtils()->getFileData(path, "rb", &size);
    if (!data || size == 0) {
        engineLog("inflateKTZFile: \"%s\" is missing or empty", path);
        delete[] data;
        return -1;
    }
    const int result = inflateKTZData(data, size, out);
    // The file's bytes are released with delete[], unlike the inflated result, which is a separate
    // malloc block now owned by the caller.
    delete[] data;
    return result;
}

}  // namespace kite
