/*
 * Checks zlib, gzip and KTZ decompression by compressing known bytes with zlib itself, calling the
 * inflate functions and comparing the results. Damaged inputs are cut or altered copies of the
 * same valid streams, so each case differs from a good one in a known way. Output buffers come
 * back through a pointer the caller must free, which the tests do while copying the bytes out for
 * comparison. File-based tests write their inputs to a temporary directory that is removed when
 * the test ends.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/KTZipUtils.h"

using namespace kite;

namespace {

using Bytes = std::vector<unsigned char>;

// The low byte of i * 7 repeats every 256 bytes, so the data compresses well, while i >> 9 changes
// the pattern every 512 bytes. Byte 0 is 0, but byte 512 is 1: 3584 has a low byte of 0, then XOR
// 1. A block written at the wrong offset therefore tends to show up in a comparison.
Bytes sampleData(size_t size) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
    return data;
}

// windowBits 15 gives a zlib wrapper, 31 a gzip one.
Bytes deflateWith(const Bytes& plain, int windowBits) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The single deflate call with Z_FINISH reports Z_STREAM_END only if all the output fits, so
    // the buffer starts at zlib's upper bound plus some slack and is trimmed to total_out
    // afterwards.
    Bytes out(deflateBound(&s, plain.size()) + 32);
    s.next_in = const_cast<Bytef*>(plain.data());
    s.avail_in = static_cast<uInt>(plain.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Builds a 16-byte header followed by the stream. Type, version and declared length are
// big-endian, so a declared 4000 (0x0FA0) becomes 00 00 0F A0. The reserved bytes are non-zero, so
// the cases that succeed also show that their content does not matter. The signature must have at
// least four characters; its terminator is not copied.
Bytes ktz(const char* signature, uint16_t type, uint16_t version, uint32_t declared, const Bytes& stream) {
    Bytes out(signature, signature + 4);
    const unsigned char header[12] = {
        static_cast<unsigned char>(type >> 8),     static_cast<unsigned char>(type),
        static_cast<unsigned char>(version >> 8),  static_cast<unsigned char>(version),
        0xAB, 0xCD, 0xEF, 0x01,  // reserved
        static_cast<unsigned char>(declared >> 24), static_cast<unsigned char>(declared >> 16),
        static_cast<unsigned char>(declared >> 8),  static_cast<unsigned char>(declared)};
    out.insert(out.end(), header, header + 12);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

// n must not exceed b.size(), since the range is not checked.
Bytes head(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// Frees the output and hands back its bytes (empty when null).
Bytes take(unsigned char* out, long length) {
    // The pointer is tested before length is used, so a failed call's null with -1 or 0 gives an
    // empty result. The copy has to come before the free.
    Bytes result = out ? Bytes(out, out + length) : Bytes();
    std::free(out);
    return result;
}

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/kite-zip-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempDir() {
        // Files go first because remove deletes a directory only when it is empty.
        for (const std::string& f : m_files) std::remove(f.c_str());
        std::remove(m_path.c_str());
    }
    std::string write(const std::string& name, const Bytes& content) {
        std::string path = m_path + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            // Empty content skips the write, but fopen has already created the file, which gives a
            // zero-length file on disk.
            if (!content.empty()) std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        m_files.push_back(path);
        return path;
    }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

}  // namespace

TEST(ZipUtilsTest, ZlibAndGzipWrappingsInflateToTheSameBytes) {
    const Bytes plain = sampleData(300000);  // more than the default hint
    for (int windowBits : {15, 31}) {
        const Bytes packed = deflateWith(plain, windowBits);
        unsigned char* out = nullptr;
        const uint32_t length = inflateMemory(packed.data(), static_cast<uint32_t>(packed.size()), &out);
        EXPECT_EQ(take(out, length), plain) << "window bits " << windowBits;
    }
}

TEST(ZipUtilsTest, BufferGrowsFromAnyHint) {
    const Bytes plain = sampleData(1025);
    const Bytes packed = deflateWith(plain, 15);
    // The output is 1025 bytes, so 1024 falls one byte short, 1025 fits exactly and 4096 leaves
    // room. A hint of 0 needs its own handling, as doubling a size of 0 never grows it.
    for (uint32_t hint : {0u, 1u, 1024u, 1025u, 4096u}) {
        unsigned char* out = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(inflateMemoryWithHintCode(packed.data(), static_cast<uint32_t>(packed.size()), &out, &length, hint),
                  Z_OK)
            << "hint " << hint;
        EXPECT_EQ(take(out, length), plain) << "hint " << hint;
    }
}

// Damaged data must fail cleanly, never loop or grow without end (a hint of 0 included).
TEST(ZipUtilsTest, DamagedMemoryInputFails) {
    const Bytes plain = sampleData(5000);
    const Bytes zlibData = deflateWith(plain, 15);
    const Bytes gzipData = deflateWith(plain, 31);
    Bytes flipped = zlibData;
    flipped[flipped.size() / 2] ^= 0x55;
    Bytes badChecksum = zlibData;
    // The last byte belongs to the Adler-32 trailer, so the compressed data itself still decodes
    // and only the final check can fail.
    badChecksum.back() ^= 0x01;
    // Input that stops early expects Z_BUF_ERROR, and input with wrong bytes expects Z_DATA_ERROR.
    // "hello" fails at the zlib header: its first two bytes, 0x6865 = 26725, leave 3 when divided
    // by 31, where a valid header leaves 0.
    struct Case {
        const char* what;
        Bytes input;
        int code;
    } cases[] = {
        {"empty", {}, Z_BUF_ERROR},
        {"truncated zlib", head(zlibData, zlibData.size() / 2), Z_BUF_ERROR},
        {"zlib without its checksum", head(zlibData, zlibData.size() - 4), Z_BUF_ERROR},
        {"truncated gzip", head(gzipData, gzipData.size() - 3), Z_BUF_ERROR},
        {"corrupt zlib", flipped, Z_DATA_ERROR},
        {"bad checksum", badChecksum, Z_DATA_ERROR},
        {"not compressed", Bytes{'h', 'e', 'l', 'l', 'o'}, Z_DATA_ERROR},
    };
    for (const Case& c : cases) {
        for (uint32_t hint : {0u, 16u, kInflateDefaultHint}) {
            // The outputs start with values no failure may leave behind, proving that the call
            // resets both. The fake address is never dereferenced or freed.
            unsigned char* out = reinterpret_cast<unsigned char*>(1);
            uint32_t length = 7;
            EXPECT_EQ(inflateMemoryWithHintCode(c.input.data(), static_cast<uint32_t>(c.input.size()), &out,
                                                &length, hint),
                      c.code)
                << c.what << ", hint " << hint;
            EXPECT_EQ(out, nullptr) << c.what;
            EXPECT_EQ(length, 0u) << c.what;

            // This variant has no status code, so failure shows only as length 0 with a null
            // pointer.
            out = reinterpret_cast<unsigned char*>(1);
            EXPECT_EQ(inflateMemoryWithHint(c.input.data(), static_cast<uint32_t>(c.input.size()), &out, hint), 0u);
            EXPECT_EQ(out, nullptr) << c.what;
        }
    }
}

TEST(ZipUtilsTest, KTZContainer) {
    const Bytes plain = sampleData(4000);
    const Bytes stream = deflateWith(plain, 15);
    const uint32_t size = static_cast<uint32_t>(plain.size());
    // Rejected cases change one thing about an accepted file. The declared length has to cover the
    // real output: 3999 for 4000 bytes fails instead of returning a shortened result. Ten bytes
    // end inside the 16-byte header, while "header only" has a full header and no stream.
    struct Case {
        const char* what;
        Bytes file;
        int expected;  // length or -1
    } cases[] = {
        {"version 0", ktz("KTZ!", 0, 0, size, stream), static_cast<int>(size)},
        {"version 2", ktz("KTZ!", 0, 2, size, stream), static_cast<int>(size)},
        {"version 3", ktz("KTZ!", 0, 3, size, stream), -1},
        {"compression type 1", ktz("KTZ!", 1, 0, size, stream), -1},
        {"enciphered form", ktz("KTZp", 0, 0, size, stream), -1},
        {"wrong signature", ktz("KTZ?", 0, 0, size, stream), -1},
        {"header only", ktz("KTZ!", 0, 0, size, {}), -1},
        {"shorter than the header", head(ktz("KTZ!", 0, 0, size, stream), 10), -1},
        {"empty", {}, -1},
        {"declared too small", ktz("KTZ!", 0, 0, size - 1, stream), -1},
        {"declared 0", ktz("KTZ!", 0, 0, 0, stream), -1},
        {"declared above the cap", ktz("KTZ!", 0, 0, kMaxKTZLength + 1, stream), -1},
        {"declared 4 GiB", ktz("KTZ!", 0, 0, 0xFFFFFFFFu, stream), -1},
        {"truncated stream", ktz("KTZ!", 0, 0, size, head(stream, stream.size() / 2)), -1},
    };
    for (const Case& c : cases) {
        unsigned char* out = reinterpret_cast<unsigned char*>(1);
        const int length = inflateKTZData(c.file.data(), c.file.size(), &out);
        EXPECT_EQ(length, c.expected) << c.what;
        if (c.expected < 0) {
            EXPECT_EQ(out, nullptr) << c.what;
        } else {
            EXPECT_EQ(take(out, length), plain) << c.what;
        }
    }
}

TEST(ZipUtilsTest, KTZFileThroughTheFileUtilities) {
    TempDir dir;
    const Bytes plain = sampleData(2000);
    const std::string good = dir.write("good.ktz", ktz("KTZ!", 0, 1, 2000, deflateWith(plain, 15)));
    const std::string empty = dir.write("empty.ktz", {});

    unsigned char* out = nullptr;
    const int length = inflateKTZFile(good.c_str(), &out);
    EXPECT_EQ(take(out, length), plain);
    // The short file holds a valid signature but ends before the rest of the header. The last path
    // lies in the same directory and was never written.
    for (const std::string& path : {empty, dir.write("short.ktz", {'K', 'T', 'Z', '!'}), good + ".missing"}) {
        out = reinterpret_cast<unsigned char*>(1);
        EXPECT_EQ(inflateKTZFile(path.c_str(), &out), -1) << path;
        EXPECT_EQ(out, nullptr) << path;
    }
}

TEST(ZipUtilsTest, GZipFiles) {
    TempDir dir;
    // 614400 bytes are 600 KB. Doubling 512 KB once gives 1024 KB, which is enough; doubling again
    // gives 2048 KB, exactly the size of the large sample.
    const Bytes plain = sampleData(614400);  // grows the 512 KB buffer once
    const Bytes large = sampleData(2 * 1024 * 1024);  // grows it twice
    const Bytes packed = deflateWith(plain, 31);
    const std::string good = dir.write("plain.gz", packed);
    const std::string big = dir.write("large.gz", deflateWith(large, 31));

    unsigned char* out = nullptr;
    int length = inflateGZipFile(good.c_str(), &out);
    EXPECT_EQ(length, 614400);
    EXPECT_EQ(take(out, length), plain);
    // take has already freed the first buffer, so out holds a stale address that this call must
    // overwrite.
    length = inflateGZipFile(big.c_str(), &out);
    EXPECT_EQ(take(out, length), large);

    Bytes corrupt = packed;
    corrupt[corrupt.size() / 2] ^= 0x55;
    // A truncated file must return -1 and no buffer, even though its first half could be partly
    // decoded.
    for (const std::string& path :
         {dir.write("truncated.gz", head(packed, packed.size() / 2)), dir.write("corrupt.gz", corrupt),
          good + ".missing"}) {
        out = reinterpret_cast<unsigned char*>(1);
        EXPECT_EQ(inflateGZipFile(path.c_str(), &out), -1) << path;
        EXPECT_EQ(out, nullptr) << path;
    }
}
