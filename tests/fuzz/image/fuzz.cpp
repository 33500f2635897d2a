// Image decoding: PNG, JPEG and TIFF through the platform decoder, WebP when the data starts
// with "RIFF". What must hold for any input:
// - no pixel buffer larger than the engine allows without GL is ever requested (in the
//   replay builds every new[] is watched; under libFuzzer its malloc limit does the same);
// - a failed decode leaves the image as it was;
// - a decoded image is 8-bit RGBA of a size the engine can use, marked as having alpha;
// - premultiplied pixels never hold a colour byte above their alpha, and a JPEG is opaque;
// - a JPEG whose first scan holds no data at all does not decode, nor does a TIFF with a
//   strip or tile that libtiff cannot read;
// - decoding the same bytes again gives the same pixels (no byte left unwritten).

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

#include "FuzzCheck.h"
#include "platform/KTImage.h"

using kite::KTImage;
using kite::KTImageFormat;

namespace {

constexpr size_t kLargestAllocation = KTImage::kMaxPixelsWithoutGL * 4;

}  // namespace

#if defined(KITE_FUZZ_REPLAY)
// Every new[] is checked before anything is allocated. delete[] is replaced too, so the
// sanitizers see one allocator for each block.
void* operator new[](std::size_t size) {
    FUZZ_CHECK(size <= kLargestAllocation);
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    FUZZ_CHECK(size <= kLargestAllocation);
    return std::malloc(size ? size : 1);
}
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#endif

namespace {

struct Snapshot {
    int width;
    int height;
    int bits;
    bool premultiplied;
    std::vector<unsigned char> pixels;
};

Snapshot snapshot(const KTImage& image) {
    const unsigned char* data = image.getData();
    return Snapshot{image.getWidth(), image.getHeight(), image.getBitsPerComponent(), image.isPremultipliedAlpha(),
                    data ? std::vector<unsigned char>(data, data + image.getDataLen()) : std::vector<unsigned char>()};
}

// Whether the first scan header of a JPEG is followed at once by a marker (not a restart
// marker): a scan without a single byte of coded data. (Scans after a complete image may be
// empty: the decoder stops once it has every row.)
bool firstScanIsEmpty(const uint8_t* data, size_t size) {
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return false;  // damaged structure: nothing more to say
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {
            ++pos;  // fill byte
            continue;
        }
        const size_t length = (size_t{data[pos + 2]} << 8) | data[pos + 3];
        if (length < 2) return false;
        pos += 2 + length;
        if (marker != 0xDA) continue;
        return pos + 1 < size && data[pos] == 0xFF && data[pos + 1] != 0x00 && (data[pos + 1] & 0xF8) != 0xD0;
    }
    return false;
}

// libtiff reading from memory, for the check of every strip and tile.
struct Memory {
    const uint8_t* data;
    toff_t size;
    toff_t offset;
};

tmsize_t memoryRead(thandle_t handle, void* buffer, tmsize_t length) {
    auto* memory = static_cast<Memory*>(handle);
    if (length <= 0 || memory->offset >= memory->size) return 0;
    const toff_t count = std::min<toff_t>(static_cast<toff_t>(length), memory->size - memory->offset);
    std::memcpy(buffer, memory->data + memory->offset, count);
    memory->offset += count;
    return static_cast<tmsize_t>(count);
}
tmsize_t memoryWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t memorySeek(thandle_t handle, toff_t offset, int whence) {
    auto* memory = static_cast<Memory*>(handle);
    const toff_t base = whence == SEEK_CUR ? memory->offset : whence == SEEK_END ? memory->size : 0;
    return memory->offset = base + offset;
}
int memoryClose(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return static_cast<Memory*>(handle)->size; }
int memoryMap(thandle_t, void**, toff_t*) { return 0; }
void memoryUnmap(thandle_t, void*, toff_t) {}
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Whether libtiff reads every strip or tile of the first image without an error.
bool everyTiffBlockReads(const uint8_t* data, size_t size) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kLargestAllocation));
    Memory memory{data, size, 0};
    TIFF* tiff = TIFFClientOpenExt("memory", "rm", &memory, memoryRead, memoryWrite, memorySeek, memoryClose,
                                   memorySize, memoryMap, memoryUnmap, options);
    TIFFOpenOptionsFree(options);
    if (!tiff) return false;
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const uint32_t blocks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const tmsize_t blockSize = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    bool ok = blockSize > 0;
    std::vector<unsigned char> buffer(ok ? static_cast<size_t>(blockSize) : 0);
    for (uint32_t i = 0; ok && i < blocks; ++i) {
        ok = (tiled ? TIFFReadEncodedTile(tiff, i, buffer.data(), blockSize)
                    : TIFFReadEncodedStrip(tiff, i, buffer.data(), blockSize)) >= 0;
    }
    TIFFClose(tiff);
    return ok;
}

bool same(const Snapshot& a, const Snapshot& b) {
    return a.width == b.width && a.height == b.height && a.bits == b.bits && a.premultiplied == b.premultiplied &&
           a.pixels == b.pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool webp = size >= 4 && std::memcmp(data, "RIFF", 4) == 0;
    const bool jpeg = size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
    const KTImageFormat format = webp ? KTImageFormat::WebP : KTImageFormat::Unknown;

    // An image that already holds one pixel, to see that a failure leaves it alone.
    auto* image = new KTImage();
    const unsigned char pixel[4] = {1, 2, 3, 4};
    FUZZ_CHECK(image->initWithRawData(pixel, 1, 1, 5));
    const Snapshot before = snapshot(*image);

    if (!image->initWithImageData(data, static_cast<long>(size), format)) {
        FUZZ_CHECK(same(snapshot(*image), before));
        image->release();
        return 0;
    }
    const bool tiff = size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0);
    if (jpeg) FUZZ_CHECK(!firstScanIsEmpty(data, size));
    if (tiff) FUZZ_CHECK(everyTiffBlockReads(data, size));
    const int width = image->getWidth();
    const int height = image->getHeight();
    FUZZ_CHECK(width > 0 && height > 0);
    FUZZ_CHECK(static_cast<unsigned long>(width) * height <= KTImage::kMaxPixelsWithoutGL);
    FUZZ_CHECK(image->getBitsPerComponent() == 8);
    FUZZ_CHECK(image->hasAlpha());
    FUZZ_CHECK(image->getData() != nullptr);
    FUZZ_CHECK(image->getDataLen() == static_cast<size_t>(width) * height * 4);
    if (webp) FUZZ_CHECK(!image->isPremultipliedAlpha());
    const unsigned char* pixels = image->getData();
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
        const unsigned char* p = pixels + i * 4;
        if (image->isPremultipliedAlpha()) FUZZ_CHECK(p[0] <= p[3] && p[1] <= p[3] && p[2] <= p[3]);
        if (jpeg) FUZZ_CHECK(p[3] == 255);
    }

    const Snapshot first = snapshot(*image);
    auto* again = new KTImage();
    FUZZ_CHECK(again->initWithImageData(data, static_cast<long>(size), format));
    FUZZ_CHECK(same(snapshot(*again), first));
    again->release();
    image->release();
    return 0;
}
