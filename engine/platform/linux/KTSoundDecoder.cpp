#include "platform/linux/KTSoundDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace kite {

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return text;
}

// Owns everything one decode opens, so every way out frees it.
struct DecodeState {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    ~DecodeState() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

class Decoder {
public:
    Decoder(int rate, KTSoundPCM* out, std::string* error) : m_rate(rate), m_out(out), m_error(error) {}

    bool run(const std::string& path) {
        // The "file:" prefix keeps a name with a colon from being read as a protocol, and the
        // white list refuses every protocol but local files (also for files a playlist names).
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const std::string url = "file:" + path;
        int rc = avformat_open_input(&m_s.format, url.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (rc < 0) return fail(avError(rc));

        const int stream = av_find_best_stream(m_s.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream < 0) {
            // Some containers only describe their streams after a first look at the data.
            rc = avformat_find_stream_info(m_s.format, nullptr);
            if (rc < 0) return fail(avError(rc));
        }
        m_stream = av_find_best_stream(m_s.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (m_stream < 0) return fail("no audio stream");
        for (unsigned i = 0; i < m_s.format->nb_streams; ++i) {
            if (static_cast<int>(i) != m_stream) m_s.format->streams[i]->discard = AVDISCARD_ALL;
        }

        const AVCodecParameters* params = m_s.format->streams[m_stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(params->codec_id);
        if (!codec) return fail(std::string("no decoder for ") + avcodec_get_name(params->codec_id));
        m_s.codec = avcodec_alloc_context3(codec);
        m_s.packet = av_packet_alloc();
        m_s.frame = av_frame_alloc();
        if (!m_s.codec || !m_s.packet || !m_s.frame) return fail("out of memory");
        if ((rc = avcodec_parameters_to_context(m_s.codec, params)) < 0) return fail(avError(rc));
        m_s.codec->thread_count = 1;
        if ((rc = avcodec_open2(m_s.codec, codec, nullptr)) < 0) return fail(avError(rc));

        m_out->rate = m_rate;
        m_out->samples.clear();
        const AVStream* audio = m_s.format->streams[m_stream];
        if (audio->duration > 0) {
            // A good guess saves the vector from regrowing while samples arrive.
            const double seconds = std::min(audio->duration * av_q2d(audio->time_base), kMaxSoundSeconds);
            m_out->samples.reserve(static_cast<size_t>(seconds * m_rate * 2) + 4096);
        }

        while ((rc = av_read_frame(m_s.format, m_s.packet)) >= 0) {
            const bool ours = m_s.packet->stream_index == m_stream;
            bool ok = true;
            if (ours) ok = sendAndReceive(m_s.packet);
            av_packet_unref(m_s.packet);
            if (!ok) return false;
        }
        if (rc != AVERROR_EOF) return fail("read error: " + avError(rc));
        if (!sendAndReceive(nullptr)) return false;
        if (!flushResampler()) return false;

        if (m_out->samples.empty()) return fail("no audio in the file");
        m_out->samples.shrink_to_fit();
        return true;
    }

private:
    bool fail(const std::string& reason) {
        *m_error = reason;
        m_out->samples.clear();
        m_out->samples.shrink_to_fit();
        m_out->channels = 0;
        return false;
    }

    // Feeds one packet (null: end of stream) and converts every frame it yields. A packet the
    // decoder rejects as damaged is skipped; a file made only of those decodes to nothing and fails.
    bool sendAndReceive(const AVPacket* packet) {
        int rc = avcodec_send_packet(m_s.codec, packet);
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
            if (rc == AVERROR_INVALIDDATA && packet) return true;
            return fail(avError(rc));
        }
        while ((rc = avcodec_receive_frame(m_s.codec, m_s.frame)) >= 0) {
            const bool ok = convert(m_s.frame);
            av_frame_unref(m_s.frame);
            if (!ok) return false;
        }
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF || rc == AVERROR_INVALIDDATA) return true;
        return fail(avError(rc));
    }

    bool setUpResampler(const AVFrame* frame) {
        const int inChannels = frame->ch_layout.nb_channels;
        if (inChannels <= 0) return fail("frame without channels");
        m_channels = inChannels == 1 ? 1 : 2;
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, m_channels);
        AVChannelLayout inLayout;
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&inLayout, inChannels);
        } else if (av_channel_layout_copy(&inLayout, &frame->ch_layout) < 0) {
            return fail("out of memory");
        }
        int rc = swr_alloc_set_opts2(&m_s.resampler, &outLayout, AV_SAMPLE_FMT_S16, m_rate, &inLayout,
                                     static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (rc < 0) return fail("resampler: " + avError(rc));
        if ((rc = swr_init(m_s.resampler)) < 0) return fail("resampler: " + avError(rc));
        m_out->channels = m_channels;
        m_inRate = frame->sample_rate;
        m_inFormat = frame->format;
        return true;
    }

    bool convert(const AVFrame* frame) {
        if (frame->sample_rate <= 0 || frame->nb_samples <= 0) return true;
        if (!m_s.resampler) {
            if (!setUpResampler(frame)) return false;
        } else if (frame->sample_rate != m_inRate || frame->format != m_inFormat) {
            return fail("the sample format changes within the file");
        }
        return append(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    }

    bool flushResampler() { return !m_s.resampler || append(nullptr, 0); }

    bool append(const uint8_t** in, int inFrames) {
        const int room = swr_get_out_samples(m_s.resampler, inFrames);
        if (room < 0) return fail("resampler: " + avError(room));
        if (room == 0) return true;
        const size_t used = m_out->samples.size();
        const size_t limit = static_cast<size_t>(kMaxSoundSeconds * m_rate) * static_cast<size_t>(m_channels);
        if (used > limit) {
            return fail("longer than the limit of " + std::to_string(static_cast<int>(kMaxSoundSeconds)) + " s");
        }
        m_out->samples.resize(used + static_cast<size_t>(room) * m_channels);
        uint8_t* dst = reinterpret_cast<uint8_t*>(m_out->samples.data() + used);
        const int made = swr_convert(m_s.resampler, &dst, room, in, inFrames);
        if (made < 0) return fail("resampler: " + avError(made));
        m_out->samples.resize(used + static_cast<size_t>(made) * m_channels);
        return true;
    }

    DecodeState m_s;
    int m_rate;
    int m_stream = -1;
    int m_channels = 0;
    int m_inRate = 0;
    int m_inFormat = -1;
    KTSoundPCM* m_out;
    std::string* m_error;
};

}  // namespace

bool decodeSoundFile(const std::string& path, int rate, KTSoundPCM* out, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (!out) return false;
    if (path.empty()) {
        *error = "no file name";
        return false;
    }
    if (rate <= 0) {
        *error = "no output rate";
        return false;
    }
    av_log_set_level(AV_LOG_QUIET);
    Decoder decoder(rate, out, error);
    return decoder.run(path);
}

}  // namespace kite
