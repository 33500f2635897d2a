#pragma once
// FFmpeg's functions for the sound decoder, loaded when the first sound is decoded instead of
// when the program starts: libavcodec and libavformat bring some eighty more shared libraries
// (video codecs, network protocols) that the dynamic loader would otherwise map and relocate
// before main, for nothing the first frame needs. The libraries are the ones the headers
// describe (their major versions), loaded once and never unloaded.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <string>

namespace kite {

#define KT_FFMPEG_FUNCTIONS(X)                                                                            \
    X(avutil, av_channel_layout_compare)                                                                  \
    X(avutil, av_channel_layout_copy)                                                                     \
    X(avutil, av_channel_layout_default)                                                                  \
    X(avutil, av_channel_layout_uninit)                                                                   \
    X(avutil, av_dict_free)                                                                               \
    X(avutil, av_dict_set)                                                                                \
    X(avutil, av_frame_alloc)                                                                             \
    X(avutil, av_frame_free)                                                                              \
    X(avutil, av_frame_unref)                                                                             \
    X(avutil, av_get_bytes_per_sample)                                                                    \
    X(avutil, av_log_set_level)                                                                           \
    X(avutil, av_sample_fmt_is_planar)                                                                    \
    X(avutil, av_strerror)                                                                                \
    X(avcodec, av_get_bits_per_sample)                                                                    \
    X(avcodec, av_packet_alloc)                                                                           \
    X(avcodec, av_packet_free)                                                                            \
    X(avcodec, av_packet_unref)                                                                           \
    X(avcodec, avcodec_alloc_context3)                                                                    \
    X(avcodec, avcodec_find_decoder)                                                                      \
    X(avcodec, avcodec_flush_buffers)                                                                     \
    X(avcodec, avcodec_free_context)                                                                      \
    X(avcodec, avcodec_get_name)                                                                          \
    X(avcodec, avcodec_open2)                                                                             \
    X(avcodec, avcodec_parameters_alloc)                                                                  \
    X(avcodec, avcodec_parameters_copy)                                                                   \
    X(avcodec, avcodec_parameters_free)                                                                   \
    X(avcodec, avcodec_parameters_to_context)                                                             \
    X(avcodec, avcodec_receive_frame)                                                                     \
    X(avcodec, avcodec_send_packet)                                                                       \
    X(avformat, av_find_best_stream)                                                                      \
    X(avformat, av_find_input_format)                                                                     \
    X(avformat, av_read_frame)                                                                            \
    X(avformat, avformat_close_input)                                                                     \
    X(avformat, avformat_find_stream_info)                                                                \
    X(avformat, avformat_open_input)                                                                      \
    X(swresample, swr_alloc_set_opts2)                                                                    \
    X(swresample, swr_convert)                                                                            \
    X(swresample, swr_free)                                                                               \
    X(swresample, swr_get_out_samples)                                                                    \
    X(swresample, swr_init)

struct KTFFmpeg {
#define KT_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    KT_FFMPEG_FUNCTIONS(KT_FFMPEG_MEMBER)
#undef KT_FFMPEG_MEMBER
};

// The functions, loading the libraries on the first call (thread-safe). Null when a library
// or a function is missing; `error` then says which (every call gives the same answer).
const KTFFmpeg* loadFFmpeg(std::string* error);

// True once loadFFmpeg succeeded.
bool isFFmpegLoaded();

}  // namespace kite
