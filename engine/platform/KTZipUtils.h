#pragma once
// Turning compressed bytes into plain bytes: zlib or gzip data in memory, whole gzip files, and
// the engine's KTZ container (a 16-byte header in front of one zlib stream).
//
// Every output buffer belongs to the caller, who frees it with std::free. On failure the output
// pointer is null.
//
// KTZ header, big-endian: "KTZ!" signature, u16 compression type (0 = zlib), u16 version (0-2),
// u32 reserved, u32 uncompressed length, then the zlib stream. The enciphered "KTZp" form is
// refused. Declared lengths above kMaxKTZLength are refused rather than allocated.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kite {

// Output size tried first by inflateMemory.
constexpr uint32_t kInflateDefaultHint = 0x40000;
// Largest uncompressed length a KTZ header may declare (256 MiB); larger values are taken as
// damage, since the game's textures are a few MiB at most.
constexpr uint32_t kMaxKTZLength = 256u * 1024u * 1024u;

// Inflates zlib- or gzip-wrapped data into a new buffer (*out) that starts at outLengthHint bytes
// (a hint of 0 counts as 1) and doubles while the data needs more room. Stores the inflated
// length in *outLength and returns the zlib result code: Z_OK on success; Z_DATA_ERROR for
// corrupt data, Z_BUF_ERROR for data that ends before the stream does, Z_MEM_ERROR when the
// buffer cannot grow.
int inflateMemoryWithHintCode(const unsigned char* in, uint32_t inLength, unsigned char** out,
                              uint32_t* outLength, uint32_t outLengthHint);
// The inflated length, or 0 (with *out null) on any error.
uint32_t inflateMemoryWithHint(const unsigned char* in, uint32_t inLength, unsigned char** out,
                               uint32_t outLengthHint);
// inflateMemoryWithHint with a hint of kInflateDefaultHint.
uint32_t inflateMemory(const unsigned char* in, uint32_t inLength, unsigned char** out);

// Inflates zlib- or gzip-wrapped data into *out, refusing (false) data that would inflate to
// more than `limit` bytes instead of growing for it, as well as corrupt or truncated data. For
// data from outside whose plain size is known or capped before it is inflated.
[[nodiscard]] bool inflateMemoryBounded(const unsigned char* in, uint32_t inLength, uint32_t limit,
                                        std::vector<unsigned char>* out);

// Reads a whole gzip file (the path is used as given). Returns its inflated length, or -1 when
// the file cannot be opened, is corrupt or ends inside the compressed stream.
int inflateGZipFile(const char* path, unsigned char** out);

// Reads a KTZ file through the file utilities. Returns the inflated length or -1.
int inflateKTZFile(const char* path, unsigned char** out);
// The same for KTZ data already in memory.
int inflateKTZData(const unsigned char* data, size_t length, unsigned char** out);

}  // namespace kite
