#include "platform/KTImage.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/KTConfiguration.h"
#include "base/KTLog.h"
#include "platform/KTAtomicFile.h"
#include "platform/KTFileUtils.h"
#include "platform/KTTextRenderer.h"
#include "platform/linux/KTImageCodecs.h"

#include <jerror.h>  // after jpeglib.h (in KTImageCodecs.h), whose settings it reads

namespace kite {

namespace {

// The result of a decoder before it is handed to an image: pixels (new[]) and their facts.
struct Decoded {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool sourceHasAlpha = false;
};

// Set on the prefetch thread: it decodes before (or while) the GL context is made, so it
// never reads the configuration the main thread may be making; what it decodes is checked
// against the GL limits again when it is taken.
thread_local bool t_beforeGLLimits = false;
// Set while decodeDetached runs: the pixel budget its caller gave (0 for none).
thread_local unsigned long t_pixelBudget = 0;

bool dimensionsFit(const char* kind, unsigned long width, unsigned long height) {
    if (width == 0 || height == 0) {
        engineLog("KTImage: %s image has no pixels (%lu x %lu)", kind, width, height);
        return false;
    }
    if (width > static_cast<unsigned long>(KTImage::kMaxDimension) ||
        height > static_cast<unsigned long>(KTImage::kMaxDimension)) {
        engineLog("KTImage: %s image of %lu x %lu exceeds the largest supported size %d x %d", kind, width, height,
                  KTImage::kMaxDimension, KTImage::kMaxDimension);
        return false;
    }
    return true;
}

// Whether a file's image is one the engine can use: within 16 bits, no edge longer than the
// largest texture once the GL limits are known, else within the pixel budget. Checked on
// the header's size, before anything is allocated for the pixels.
bool decodedSizeFits(const char* kind, unsigned long width, unsigned long height) {
    if (!dimensionsFit(kind, width, height)) return false;
    if (t_pixelBudget > 0 && width * height > t_pixelBudget) {
        engineLog("KTImage: %s image of %lu x %lu exceeds the budget of %lu pixels", kind, width, height, t_pixelBudget);
        return false;
    }
    // Only a configuration that has met a GL context knows the limit; none is made here.
    KTConfiguration* configuration = t_beforeGLLimits ? nullptr : KTConfiguration::existingConfiguration();
    const int maxTextureSize =
        configuration && configuration->hasQueriedGLCapabilities() ? configuration->getMaxTextureSize() : 0;
    if (maxTextureSize > 0) {
        const auto maxEdge = static_cast<unsigned long>(maxTextureSize);
        if (width > maxEdge || height > maxEdge) {
            engineLog("KTImage: %s image of %lu x %lu exceeds the largest texture %d x %d", kind, width, height,
                      maxTextureSize, maxTextureSize);
            return false;
        }
        return true;
    }
    if (width * height > KTImage::kMaxPixelsWithoutGL) {
        engineLog("KTImage: %s image of %lu x %lu exceeds the budget of %lu pixels", kind, width, height,
                  KTImage::kMaxPixelsWithoutGL);
        return false;
    }
    return true;
}

unsigned char* allocatePixels(const char* kind, unsigned long width, unsigned long height) {
    size_t bytes = static_cast<size_t>(width) * height * 4;
    auto* pixels = new (std::nothrow) unsigned char[bytes];
    if (!pixels) engineLog("KTImage: cannot allocate %zu bytes for a %lu x %lu %s image", bytes, width, height, kind);
    return pixels;
}

void premultiply(unsigned char* pixels, size_t pixelCount) {
    for (size_t i = 0; i < pixelCount; ++i) {
        unsigned char* p = pixels + i * 4;
        unsigned a = p[3];
        if (a == 255) continue;
        p[0] = static_cast<unsigned char>((p[0] * a + 127) / 255);
        p[1] = static_cast<unsigned char>((p[1] * a + 127) / 255);
        p[2] = static_cast<unsigned char>((p[2] * a + 127) / 255);
    }
}

// ---- PNG ----------------------------------------------------------------------------------

struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t offset;
};

void pngError(png_structp png, png_const_charp message) {
    engineLog("KTImage: PNG decoder: %s", message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->offset) png_error(png, "file ends early");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// No object with a destructor lives in this frame: libpng leaves it through longjmp.
bool decodePng(const unsigned char* data, size_t length, Decoded* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{data, length, 0};
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        delete[] pixels;
        delete[] rows;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (!decodedSizeFits("PNG", width, height)) png_longjmp(png, 1);
    int colorType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    bool hasTransparencyChunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparencyChunk;

    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (hasTransparencyChunk) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "unexpected row layout");

    pixels = allocatePixels("PNG", width, height);
    rows = new (std::nothrow) png_bytep[height];
    if (!pixels || !rows) png_longjmp(png, 1);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + static_cast<size_t>(y) * width * 4;
    png_read_image(png, rows);

    delete[] rows;
    png_destroy_read_struct(&png, &info, nullptr);
    if (hasAlpha) premultiply(pixels, static_cast<size_t>(width) * height);
    out->pixels = pixels;
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->sourceHasAlpha = hasAlpha;
    return true;
}

// ---- JPEG ---------------------------------------------------------------------------------

// The codec library of `kind`, loaded on first use; null (and logged) when it cannot load.
const KTImageCodecs* codecsFor(KTImageCodec codec, const char* kind) {
    std::string error;
    const KTImageCodecs* codecs = loadImageCodec(codec, &error);
    if (!codecs) engineLog("KTImage: no %s codec: %s", kind, error.c_str());
    return codecs;
}

struct JpegError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void jpegLog(j_common_ptr info, const char* what) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    engineLog("KTImage: JPEG codec%s: %s", what, message);
}

void jpegErrorExit(j_common_ptr info) {
    jpegLog(info, "");
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegSilence(j_common_ptr, int) {}

// Warnings that mean the pixels are damaged or missing: the library would go on and fill the
// rest of the image with grey, so the decode stops at once instead.
bool isCorruptDataWarning(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_NOT_SEQUENTIAL: return true;
        default: return false;
    }
}

// Level -1 is a warning; higher levels are trace messages and stay silent.
void jpegDecodeMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    if (isCorruptDataWarning(info->err->msg_code)) {
        jpegLog(info, " (damaged data)");
        longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
    }
    // Warnings about metadata (an unknown JFIF revision, a bad ICC marker, stray bytes
    // between segments) leave the pixels whole.
    if (info->err->num_warnings++ == 0) jpegLog(info, " warning");
}

// No object with a destructor lives in this frame: libjpeg leaves it through longjmp.
bool decodeJpeg(const unsigned char* data, size_t length, Decoded* out) {
    const KTImageCodecs* const codecs = codecsFor(KTImageCodec::Jpeg, "JPEG");
    if (!codecs) return false;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = codecs->jpeg_std_error(&error.base);
    error.base.error_exit = jpegErrorExit;
    error.base.emit_message = jpegDecodeMessage;
    unsigned char* volatile pixels = nullptr;
    unsigned char* volatile row = nullptr;
    if (setjmp(error.jump)) {
        delete[] pixels;
        delete[] row;
        codecs->jpeg_destroy_decompress(&info);
        return false;
    }
    codecs->jpeg_CreateDecompress(&info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    codecs->jpeg_mem_src(&info, data, static_cast<unsigned long>(length));
    codecs->jpeg_read_header(&info, TRUE);
    if (!decodedSizeFits("JPEG", info.image_width, info.image_height)) longjmp(error.jump, 1);
    // Four-channel files are CMYK (or YCCK, which the library turns into CMYK); they are
    // read as CMYK and converted below. Everything else comes out as R, G, B, A.
    bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    codecs->jpeg_start_decompress(&info);
    unsigned width = info.output_width;
    unsigned height = info.output_height;
    if (!decodedSizeFits("JPEG", width, height) || info.output_components != 4) longjmp(error.jump, 1);
    pixels = allocatePixels("JPEG", width, height);
    if (!pixels) longjmp(error.jump, 1);
    while (info.output_scanline < height) {
        JSAMPROW rowPointer = pixels + static_cast<size_t>(info.output_scanline) * width * 4;
        if (codecs->jpeg_read_scanlines(&info, &rowPointer, 1) != 1) {
            engineLog("KTImage: JPEG data ends at row %u of %u", info.output_scanline, height);
            longjmp(error.jump, 1);
        }
    }
    // Every row is in: whatever follows the last scan cannot change the pixels, so the
    // decoder is dropped without reading on to the end marker.
    codecs->jpeg_destroy_decompress(&info);
    if (cmyk) {
        // Adobe writes CMYK inverted, which is what every CMYK JPEG in practice carries.
        for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
            unsigned char* p = pixels + i * 4;
            unsigned k = p[3];
            p[0] = static_cast<unsigned char>(p[0] * k / 255);
            p[1] = static_cast<unsigned char>(p[1] * k / 255);
            p[2] = static_cast<unsigned char>(p[2] * k / 255);
            p[3] = 255;
        }
    }
    out->pixels = pixels;
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->sourceHasAlpha = false;
    return true;
}

// ---- TIFF ---------------------------------------------------------------------------------

struct TiffSource {
    const unsigned char* data;
    toff_t size;
    toff_t offset;
};

tmsize_t tiffRead(thandle_t handle, void* buffer, tmsize_t length) {
    auto* source = static_cast<TiffSource*>(handle);
    if (length <= 0 || source->offset >= source->size) return 0;
    toff_t available = source->size - source->offset;
    toff_t count = static_cast<toff_t>(length) < available ? static_cast<toff_t>(length) : available;
    std::memcpy(buffer, source->data + source->offset, count);
    source->offset += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    toff_t base = whence == SEEK_CUR ? source->offset : whence == SEEK_END ? source->size : 0;
    // A backwards relative seek arrives as a wrapped unsigned offset; the unsigned sum wraps
    // back to the right place. Reads past the end simply return nothing.
    source->offset = base + offset;
    return source->offset;
}

int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

// Errors of one TIFF decode: the library reports a strip or tile it cannot read (and some
// damage it works around) only through the error handler, so every error is counted.
struct TiffErrors {
    int count = 0;
};

KT_PRINTF_FORMAT(4, 0)
int tiffError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    if (static_cast<TiffErrors*>(userData)->count++ < 4) {
        engineLog("KTImage: TIFF decoder: %s: %s", module ? module : "-", message);
    }
    return 1;  // handled: the process-wide handler is not called
}

int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool decodeTiff(const unsigned char* data, size_t length, Decoded* out) {
    const KTImageCodecs* const codecs = codecsFor(KTImageCodec::Tiff, "TIFF");
    if (!codecs) return false;
    TiffErrors errors;
    TIFFOpenOptions* options = codecs->TIFFOpenOptionsAlloc();
    if (!options) return false;
    codecs->TIFFOpenOptionsSetErrorHandlerExtR(options, tiffError, &errors);
    codecs->TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
    // The library's own buffers (strips, tiles, tables) are sized from the header too; none
    // may be larger than the largest pixel buffer an image may have without GL.
    codecs->TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(KTImage::kMaxPixelsWithoutGL * 4));
    TiffSource source{data, static_cast<toff_t>(length), 0};
    TIFF* tiff = codecs->TIFFClientOpenExt("memory", "rm", &source, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                                   tiffMap, tiffUnmap, options);
    codecs->TIFFOpenOptionsFree(options);
    if (!tiff) return false;
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    codecs->TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    codecs->TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    char problem[1024] = {0};
    TIFFRGBAImage image;
    if (decodedSizeFits("TIFF", width, height)) {
        // Stop at the first strip or tile that cannot be read instead of leaving it blank.
        if (!codecs->TIFFRGBAImageOK(tiff, problem) || !codecs->TIFFRGBAImageBegin(&image, tiff, 1, problem)) {
            engineLog("KTImage: TIFF decoder cannot read this file: %s", problem);
        } else {
            unsigned char* pixels = allocatePixels("TIFF", width, height);
            image.req_orientation = ORIENTATION_TOPLEFT;
            // Only errors met while the pixels are read count as damage; the directory may
            // carry odd tags that the library reports and skips.
            errors.count = 0;
            const bool read =
                pixels && codecs->TIFFRGBAImageGet(&image, reinterpret_cast<uint32_t*>(pixels), width, height) != 0;
            if (read && errors.count == 0) {
                // The library hands back packed words with red in the low byte and colour
                // already multiplied by alpha; spell them out as bytes. Samples the file
                // declares as premultiplied are passed on as they are, so a colour above its
                // alpha (which premultiplied data cannot hold) is cut to the alpha.
                for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
                    uint32_t word;
                    std::memcpy(&word, pixels + i * 4, 4);
                    const auto alpha = static_cast<unsigned char>(TIFFGetA(word));
                    pixels[i * 4 + 0] = std::min(static_cast<unsigned char>(TIFFGetR(word)), alpha);
                    pixels[i * 4 + 1] = std::min(static_cast<unsigned char>(TIFFGetG(word)), alpha);
                    pixels[i * 4 + 2] = std::min(static_cast<unsigned char>(TIFFGetB(word)), alpha);
                    pixels[i * 4 + 3] = alpha;
                }
                out->pixels = pixels;
                out->width = static_cast<int>(width);
                out->height = static_cast<int>(height);
                out->sourceHasAlpha = image.alpha != 0;
                ok = true;
            } else {
                if (pixels) engineLog("KTImage: TIFF pixel data of %u x %u is damaged or incomplete", width, height);
                delete[] pixels;
            }
            codecs->TIFFRGBAImageEnd(&image);
        }
    }
    codecs->TIFFClose(tiff);
    return ok;
}

// ---- Saving -------------------------------------------------------------------------------

void pngWriteToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void pngFlush(png_structp) {}

// `rows` holds height row pointers of width x channels bytes. No object with a
// destructor lives in this frame: libpng leaves it through longjmp.
bool encodePng(unsigned char** rows, int width, int height, int channels, std::vector<unsigned char>* out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, pngWriteToVector, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// `rgb` holds width x height x 3 bytes. Returns a malloc'ed buffer in *out (freed by caller).
bool encodeJpeg(const unsigned char* rgb, int width, int height, unsigned char** out, unsigned long* outSize) {
    const KTImageCodecs* const codecs = codecsFor(KTImageCodec::Jpeg, "JPEG");
    if (!codecs) return false;
    jpeg_compress_struct info;
    JpegError error;
    info.err = codecs->jpeg_std_error(&error.base);
    error.base.error_exit = jpegErrorExit;
    error.base.emit_message = jpegSilence;
    if (setjmp(error.jump)) {
        codecs->jpeg_destroy_compress(&info);
        return false;
    }
    codecs->jpeg_CreateCompress(&info, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    codecs->jpeg_mem_dest(&info, out, outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    codecs->jpeg_set_defaults(&info);
    codecs->jpeg_set_quality(&info, 100, TRUE);
    // Best quality keeps full colour resolution as well (no chroma subsampling).
    info.comp_info[0].h_samp_factor = 1;
    info.comp_info[0].v_samp_factor = 1;
    codecs->jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(info.next_scanline) * width * 3);
        codecs->jpeg_write_scanlines(&info, &row, 1);
    }
    codecs->jpeg_finish_compress(&info);
    codecs->jpeg_destroy_compress(&info);
    return true;
}

bool hasPrefix(const unsigned char* data, size_t length, const char* magic, size_t magicLength) {
    return length >= magicLength && std::memcmp(data, magic, magicLength) == 0;
}


// PNG, JPEG or TIFF, told apart from their bytes.
bool decodePlatformData(const unsigned char* data, size_t length, Decoded* out) {
    if (hasPrefix(data, length, "\x89PNG\r\n\x1a\n", 8)) return decodePng(data, length, out);
    if (hasPrefix(data, length, "\xFF\xD8\xFF", 3)) return decodeJpeg(data, length, out);
    if (hasPrefix(data, length, "II*\0", 4) || hasPrefix(data, length, "MM\0*", 4)) return decodeTiff(data, length, out);
    engineLog("KTImage: image data of %zu bytes is not PNG, JPEG or TIFF", length);
    return false;
}

// Straight R, G, B, A.
bool decodeWebp(const uint8_t* bytes, size_t length, Decoded* out) {
    const KTImageCodecs* const codecs = codecsFor(KTImageCodec::WebP, "WebP");
    if (!codecs) return false;
    WebPDecoderConfig config;
    if (!codecs->WebPInitDecoderConfigInternal(&config, WEBP_DECODER_ABI_VERSION)) {
        engineLog("KTImage: WebP decoder configuration failed");
        return false;
    }
    VP8StatusCode status = codecs->WebPGetFeaturesInternal(bytes, length, &config.input, WEBP_DECODER_ABI_VERSION);
    if (status != VP8_STATUS_OK) {
        engineLog("KTImage: not a readable WebP file (status %d)", static_cast<int>(status));
        return false;
    }
    int width = config.input.width;
    int height = config.input.height;
    if (width <= 0 || height <= 0 ||
        !decodedSizeFits("WebP", static_cast<unsigned long>(width), static_cast<unsigned long>(height)))
        return false;
    unsigned char* pixels = allocatePixels("WebP", static_cast<unsigned long>(width), static_cast<unsigned long>(height));
    if (!pixels) return false;
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = width * 4;
    config.output.u.RGBA.size = static_cast<size_t>(width) * height * 4;
    status = codecs->WebPDecode(bytes, length, &config);
    codecs->WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        engineLog("KTImage: WebP decode of %d x %d failed (status %d)", width, height, static_cast<int>(status));
        delete[] pixels;
        return false;
    }
    out->pixels = pixels;
    out->width = width;
    out->height = height;
    out->sourceHasAlpha = false;
    return true;
}

// ---- Prefetch -----------------------------------------------------------------------------

struct PrefetchedFile {
    std::string fullPath;
    bool done = false;
    bool taken = false;
    bool decoded = false;
    Decoded image;
};

// The files one prefetchImageFiles call reads, and the thread that decodes them in order.
class Prefetch {
public:
    ~Prefetch() { end(); }

    void start(std::vector<std::string> fullPaths, std::vector<std::string> fontPaths) {
        end();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fontPaths = std::move(fontPaths);
        for (std::string& path : fullPaths) {
            PrefetchedFile file;
            file.fullPath = std::move(path);
            m_files.push_back(std::move(file));
        }
        m_untaken = m_files.size();
        if (!m_files.empty() || !m_fontPaths.empty()) m_worker = std::thread([this] { run(); });
    }

    // The decoded pixels of `fullPath` when it is one of the prefetched files not yet taken
    // (waiting for them while they are decoded); false otherwise. `*decoded` says whether the
    // file could be read and decoded.
    bool take(const std::string& fullPath, Decoded* image, bool* decoded) {
        bool found = false;
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            for (PrefetchedFile& file : m_files) {
                if (file.taken || file.fullPath != fullPath) continue;
                m_changed.wait(lock, [&file] { return file.done; });
                file.taken = true;
                *image = file.image;
                *decoded = file.decoded;
                file.image = Decoded();
                found = true;
                last = --m_untaken == 0;
                break;
            }
        }
        if (last) end();
        return found;
    }

    // Waits for the thread and frees what was not taken.
    void end() {
        if (m_worker.joinable()) m_worker.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (PrefetchedFile& file : m_files) delete[] file.image.pixels;
        m_files.clear();
        m_fontPaths.clear();
        m_untaken = 0;
    }

private:
    void run() {
        t_beforeGLLimits = true;
        for (size_t i = 0;; ++i) {
            std::string path;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (i >= m_files.size()) break;
                path = m_files[i].fullPath;
            }
            Decoded image;
            const bool decoded = readAndDecode(path, &image);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_files[i].image = image;
            m_files[i].decoded = decoded;
            m_files[i].done = true;
            m_changed.notify_all();
        }
        // The fonts are not the files' concern: they stay out of the lock (the list is fixed
        // until end(), which joins this thread first).
        for (const std::string& path : m_fontPaths) warmUpFontFile(path);
    }

    // The file is read here rather than through the file utilities, which are the main
    // thread's; failures stay silent, since initWithImageFile reads the file again and reports.
    static bool readAndDecode(const std::string& path, Decoded* image) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return false;
        std::vector<unsigned char> bytes;
        unsigned char buffer[65536];
        size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + count);
        const bool readAll = std::ferror(file) == 0;
        std::fclose(file);
        return readAll && !bytes.empty() && decodePlatformData(bytes.data(), bytes.size(), image);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<PrefetchedFile> m_files;
    std::vector<std::string> m_fontPaths;
    size_t m_untaken = 0;
    std::thread m_worker;
};

Prefetch& prefetch() {
    static Prefetch instance;
    return instance;
}

}  // namespace

// ---- KTImage ------------------------------------------------------------------------------

KTImagePixels& KTImagePixels::operator=(KTImagePixels&& other) noexcept {
    if (this == &other) return *this;
    delete[] pixels;
    pixels = std::exchange(other.pixels, nullptr);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    premultiplied = std::exchange(other.premultiplied, false);
    return *this;
}

bool KTImage::decodeDetached(const unsigned char* data, size_t length, unsigned long maxPixels, KTImagePixels* out) {
    if (!data || length == 0 || !out) return false;
    // The GL limits are the main thread's: they are checked when the pixels are taken.
    const bool beforeGLLimits = t_beforeGLLimits;
    const unsigned long budget = t_pixelBudget;
    t_beforeGLLimits = true;
    t_pixelBudget = maxPixels > 0 ? std::min(maxPixels, kMaxPixelsWithoutGL) : kMaxPixelsWithoutGL;
    Decoded decoded;
    const bool webp = length >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
    const bool ok = webp ? decodeWebp(data, length, &decoded) : decodePlatformData(data, length, &decoded);
    t_beforeGLLimits = beforeGLLimits;
    t_pixelBudget = budget;
    if (!ok) return false;
    KTImagePixels result;
    result.pixels = decoded.pixels;
    result.width = decoded.width;
    result.height = decoded.height;
    result.premultiplied = !webp && decoded.sourceHasAlpha;
    *out = std::move(result);
    return true;
}

bool KTImage::initWithPixels(KTImagePixels&& pixels) {
    KTImagePixels taken = std::move(pixels);
    if (!taken.pixels ||
        !decodedSizeFits("decoded", static_cast<unsigned long>(taken.width), static_cast<unsigned long>(taken.height))) {
        return false;
    }
    adopt(std::exchange(taken.pixels, nullptr), taken.width, taken.height, 8, taken.premultiplied);
    return true;
}

KTImage::KTImage() = default;

KTImage::~KTImage() { delete[] m_data; }

void KTImage::adopt(unsigned char* pixels, int width, int height, int bitsPerComponent, bool premultiplied) {
    delete[] m_data;
    m_data = pixels;
    m_width = static_cast<uint16_t>(width);
    m_height = static_cast<uint16_t>(height);
    m_bitsPerComponent = bitsPerComponent;
    m_hasAlpha = true;
    m_premultiplied = premultiplied;
    m_textInkAbove = m_textInkBelow = 0;
}

bool KTImage::initWithImageFile(const char* path, KTImageFormat format) {
    if (!path || !*path) {
        engineLog("KTImage: no file name given");
        return false;
    }
    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    std::string fullPath = files->fullPathForFilename(path);
    Decoded prefetched;
    bool decoded = false;
    if (format != KTImageFormat::WebP && format != KTImageFormat::RawData &&
        prefetch().take(fullPath, &prefetched, &decoded) && decoded) {
        // Decoded before the GL limits may have been known: checked against them now.
        if (decodedSizeFits("prefetched", static_cast<unsigned long>(prefetched.width),
                            static_cast<unsigned long>(prefetched.height))) {
            adopt(prefetched.pixels, prefetched.width, prefetched.height, 8, prefetched.sourceHasAlpha);
            return true;
        }
        delete[] prefetched.pixels;
        engineLog("KTImage: cannot decode image file \"%s\"", fullPath.c_str());
        return false;
    }
    unsigned long size = 0;
    unsigned char* data = files->getFileData(fullPath.c_str(), "rb", &size);
    bool ok = false;
    if (!data || size == 0) {
        engineLog("KTImage: cannot read image file \"%s\"", fullPath.c_str());
    } else {
        ok = initWithImageData(data, static_cast<long>(size), format, 0, 0, 8);
        if (!ok) engineLog("KTImage: cannot decode image file \"%s\"", fullPath.c_str());
    }
    delete[] data;
    return ok;
}

void KTImage::prefetchImageFiles(const std::vector<std::string>& names, const std::vector<std::string>& fontNames) {
    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    std::vector<std::string> fullPaths;
    for (const std::string& name : names) fullPaths.push_back(files->fullPathForFilename(name.c_str()));
    std::vector<std::string> fontPaths;
    for (const std::string& name : fontNames) {
        std::string path = resourceFontPath(name);
        if (!path.empty()) fontPaths.push_back(std::move(path));
    }
    prefetch().start(std::move(fullPaths), std::move(fontPaths));
}

void KTImage::endImagePrefetch() { prefetch().end(); }

bool KTImage::initWithImageData(const void* data, long length, KTImageFormat format, int width, int height,
                                int bitsPerComponent) {
    if (!data || length <= 0) {
        engineLog("KTImage: no image bytes given (length %ld)", length);
        return false;
    }
    switch (format) {
        case KTImageFormat::WebP: return initWithWebPData(data, length);
        case KTImageFormat::RawData: return initWithRawData(data, width, height, bitsPerComponent);
        default: return initWithPlatformData(static_cast<const unsigned char*>(data), static_cast<size_t>(length));
    }
}

void KTImage::premultiplyAlpha() {
    if (m_premultiplied || !m_data) return;
    premultiply(m_data, static_cast<size_t>(m_width) * m_height);
    m_premultiplied = true;
}

bool KTImage::initWithRawData(const void* data, int width, int height, int bitsPerComponent) {
    if (!data || width <= 0 || height <= 0) {
        engineLog("KTImage: raw pixels need data and a size (given %d x %d)", width, height);
        return false;
    }
    if (!dimensionsFit("raw", static_cast<unsigned long>(width), static_cast<unsigned long>(height))) return false;
    unsigned char* pixels = allocatePixels("raw", static_cast<unsigned long>(width), static_cast<unsigned long>(height));
    if (!pixels) return false;
    std::memcpy(pixels, data, static_cast<size_t>(width) * height * 4);
    adopt(pixels, width, height, bitsPerComponent, m_premultiplied);
    return true;
}

bool KTImage::initWithWebPData(const void* data, long length) {
    if (!data || length <= 0) return false;
    Decoded decoded;
    if (!decodeWebp(static_cast<const uint8_t*>(data), static_cast<size_t>(length), &decoded)) return false;
    adopt(decoded.pixels, decoded.width, decoded.height, 8, false);
    return true;
}

bool KTImage::initWithPlatformData(const unsigned char* data, size_t length) {
    Decoded decoded;
    if (!decodePlatformData(data, length, &decoded)) return false;
    adopt(decoded.pixels, decoded.width, decoded.height, 8, decoded.sourceHasAlpha);
    return true;
}

bool KTImage::initWithText(const char* text, int width, int height, int alignment, const char* fontName,
                           float fontSize, float fillR, float fillG, float fillB, bool shadowEnabled,
                           float shadowOffsetX, float shadowOffsetY, float shadowOpacity, float shadowBlur,
                           bool strokeEnabled, float strokeR, float strokeG, float strokeB, float strokeSize) {
    if (!text) {
        engineLog("KTImage: no text to draw");
        return false;
    }
    KTTextRenderRequest request;
    request.text = text;
    request.width = width;
    request.height = height;
    request.alignment = alignment;
    request.fontName = fontName ? fontName : "";
    request.fontSize = fontSize;
    request.fillR = fillR;
    request.fillG = fillG;
    request.fillB = fillB;
    request.shadowEnabled = shadowEnabled;
    request.shadowOffsetX = shadowOffsetX;
    request.shadowOffsetY = shadowOffsetY;
    request.shadowOpacity = shadowOpacity;
    request.shadowBlur = shadowBlur;
    request.strokeEnabled = strokeEnabled;
    request.strokeR = strokeR;
    request.strokeG = strokeG;
    request.strokeB = strokeB;
    request.strokeSize = strokeSize;

    KTTextBitmap bitmap;
    if (!renderTextToBitmap(request, &bitmap)) return false;
    if (bitmap.width > kMaxDimension || bitmap.height > kMaxDimension || bitmap.width < 0 || bitmap.height < 0) {
        engineLog("KTImage: text bitmap of %d x %d is too large", bitmap.width, bitmap.height);
        return false;
    }
    size_t bytes = static_cast<size_t>(bitmap.width) * bitmap.height * 4;
    auto* pixels = new (std::nothrow) unsigned char[bytes + 1];
    if (!pixels) {
        engineLog("KTImage: cannot allocate %zu bytes for a text image", bytes);
        return false;
    }
    if (bytes) std::memcpy(pixels, bitmap.pixels.data(), bytes);
    adopt(pixels, bitmap.width, bitmap.height, 8, true);
    m_textInkAbove = bitmap.inkAbove;
    m_textInkBelow = bitmap.inkBelow;
    return true;
}

bool KTImage::saveToFile(const char* path, bool toRGB, int folderFd) {
    if (!path || !*path) {
        engineLog("KTImage: no file name to save to");
        return false;
    }
    if (!m_data || m_width == 0 || m_height == 0) {
        engineLog("KTImage: nothing to save to \"%s\" (image is empty)", path);
        return false;
    }
    return savePixels(m_data, m_width, m_height, m_premultiplied, path, toRGB, folderFd);
}

bool KTImage::savePixels(const unsigned char* rgba, int width, int height, bool premultiplied, const char* path,
                         bool toRGB, int folderFd) {
    if (!path || !*path || !rgba || width <= 0 || height <= 0) {
        engineLog("KTImage: nothing to save, or no file name to save to");
        return false;
    }
    const bool png = std::strstr(path, ".png") != nullptr;
    const bool rgb = toRGB || !png;
    const int channels = rgb ? 3 : 4;
    const size_t pixelCount = static_cast<size_t>(width) * height;

    std::vector<unsigned char> pixels(pixelCount * channels);
    for (size_t i = 0; i < pixelCount; ++i) {
        const unsigned char* src = rgba + i * 4;
        unsigned char* dst = pixels.data() + i * channels;
        if (rgb) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        } else if (premultiplied && src[3] != 255) {
            unsigned a = src[3];
            for (int c = 0; c < 3; ++c) {
                unsigned value = a ? (src[c] * 255u + a / 2) / a : 0;
                dst[c] = static_cast<unsigned char>(value > 255 ? 255 : value);
            }
            dst[3] = src[3];
        } else {
            std::memcpy(dst, src, 4);
        }
    }

    std::vector<unsigned char> encoded;
    bool ok;
    if (png) {
        std::vector<unsigned char*> rows(height);
        for (size_t y = 0; y < static_cast<size_t>(height); ++y) rows[y] = pixels.data() + y * width * channels;
        ok = encodePng(rows.data(), width, height, channels, &encoded);
    } else {
        unsigned char* jpeg = nullptr;
        unsigned long jpegSize = 0;
        ok = encodeJpeg(pixels.data(), width, height, &jpeg, &jpegSize);
        if (ok) encoded.assign(jpeg, jpeg + jpegSize);
        std::free(jpeg);
    }
    if (!ok) {
        engineLog("KTImage: encoding %d x %d pixels for \"%s\" failed", width, height, path);
        return false;
    }
    // Pictures are for other programs to open as well.
    return folderFd >= 0 ? KTAtomicFile::write(folderFd, path, encoded.data(), encoded.size(), true)
                         : KTAtomicFile::write(path, encoded.data(), encoded.size(), true);
}

}  // namespace kite
