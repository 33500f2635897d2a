#pragma once
// The JPEG, TIFF and WebP codecs, loaded with the first image of their kind instead of when the
// program starts: libtiff alone brings five more shared libraries (JPEG, WebP, JBIG, LERC,
// deflate) that the dynamic loader would otherwise map and relocate before main, for pictures
// that are mostly PNG. Each library is loaded once (the soname of the one the build found) and
// never unloaded; libpng stays linked, as first frames need it.

#include <cstdio>  // before jpeglib.h, which uses FILE

#include <jpeglib.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <string>

namespace kite {

enum class KTImageCodec { Jpeg, Tiff, WebP };

#define KT_JPEG_FUNCTIONS(X)  \
    X(jpeg_std_error)         \
    X(jpeg_CreateDecompress)  \
    X(jpeg_CreateCompress)    \
    X(jpeg_mem_src)           \
    X(jpeg_mem_dest)          \
    X(jpeg_read_header)       \
    X(jpeg_start_decompress)  \
    X(jpeg_read_scanlines)    \
    X(jpeg_destroy_decompress) \
    X(jpeg_set_defaults)      \
    X(jpeg_set_quality)       \
    X(jpeg_start_compress)    \
    X(jpeg_write_scanlines)   \
    X(jpeg_finish_compress)   \
    X(jpeg_destroy_compress)

#define KT_TIFF_FUNCTIONS(X)                  \
    X(TIFFOpenOptionsAlloc)                   \
    X(TIFFOpenOptionsFree)                    \
    X(TIFFOpenOptionsSetErrorHandlerExtR)     \
    X(TIFFOpenOptionsSetWarningHandlerExtR)   \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc)    \
    X(TIFFClientOpenExt)                      \
    X(TIFFGetField)                           \
    X(TIFFRGBAImageOK)                        \
    X(TIFFRGBAImageBegin)                     \
    X(TIFFRGBAImageGet)                       \
    X(TIFFRGBAImageEnd)                       \
    X(TIFFClose)

// WebPInitDecoderConfig and WebPGetFeatures are inline wrappers of these two.
#define KT_WEBP_FUNCTIONS(X)          \
    X(WebPInitDecoderConfigInternal)  \
    X(WebPGetFeaturesInternal)        \
    X(WebPDecode)                     \
    X(WebPFreeDecBuffer)

struct KTImageCodecs {
#define KT_IMAGE_CODEC_MEMBER(name) decltype(&::name) name = nullptr;
    KT_JPEG_FUNCTIONS(KT_IMAGE_CODEC_MEMBER)
    KT_TIFF_FUNCTIONS(KT_IMAGE_CODEC_MEMBER)
    KT_WEBP_FUNCTIONS(KT_IMAGE_CODEC_MEMBER)
#undef KT_IMAGE_CODEC_MEMBER
};

// The functions of `codec`'s library, loading it on the first call for that codec
// (thread-safe). Null when the library or one of its functions is missing; `error` then
// says which (every later call for that codec gives the same answer). The other codecs'
// members are set only once their own codec was asked for.
const KTImageCodecs* loadImageCodec(KTImageCodec codec, std::string* error);

// True once loadImageCodec succeeded for `codec`.
bool isImageCodecLoaded(KTImageCodec codec);

}  // namespace kite
