#include "platform/linux/KTSoundDecoder.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/linux/KTFFmpeg.h"

namespace kite {

namespace {

// FFmpeg's functions; only called once decode() has loaded them.
const KTFFmpeg& av() { return *loadFFmpeg(nullptr); }

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av().av_strerror(code, text, sizeof text);
    return text;
}

// The demuxer a file's extension names, so that the common files skip format probing. Null
// means "probe"; a file whose contents do not match its extension is probed after all.
const AVInputFormat* demuxerForExtension(const std::string& path) {
    const size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return nullptr;
    const char* ext = path.c_str() + dot + 1;
    static const struct {
        const char* extension;
        const char* demuxer;
    } known[] = {{"m4a", "mp4"}, {"mp4", "mp4"}, {"wav", "wav"}, {"ogg", "ogg"}, {"oga", "ogg"}};
    for (const auto& k : known) {
        if (strcasecmp(ext, k.extension) == 0) return av().av_find_input_format(k.demuxer);
    }
    return nullptr;
}

// True when a decoder opened for `a` can go on with `b` after a flush.
bool sameDecoderSetUp(const AVCodecParameters* a, const AVCodecParameters* b) {
    return a->codec_id == b->codec_id && a->sample_rate == b->sample_rate && a->format == b->format &&
           a->block_align == b->block_align && a->bits_per_coded_sample == b->bits_per_coded_sample &&
           a->frame_size == b->frame_size && av().av_channel_layout_compare(&a->ch_layout, &b->ch_layout) == 0 &&
           a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, static_cast<size_t>(a->extradata_size)) == 0);
}

// Work buffer kept between files: ten seconds of 48 kHz stereo.
constexpr size_t kKeptWorkSamples = 48000 * 2 * 10;

bool rateAllowed(int rate) { return rate >= kMinSoundRate && rate <= kMaxSoundRate; }

std::string rateRefusal(int rate) {
    return "a sample rate of " + std::to_string(rate) + " Hz is outside " + std::to_string(kMinSoundRate) + " to " +
           std::to_string(kMaxSoundRate) + " Hz";
}

std::string lengthRefusal() {
    return "longer than the limit of " + std::to_string(static_cast<int>(kMaxSoundSeconds)) + " s";
}

}  // namespace

struct KTSoundDecoder::State {
    // Kept between files.
    AVCodecContext* codec = nullptr;
    AVCodecParameters* codecSetUp = nullptr;  // what `codec` was opened for
    SwrContext* resampler = nullptr;
    AVChannelLayout resamplerIn{};
    int resamplerInRate = 0;
    int resamplerInFormat = -1;
    int resamplerOutRate = 0;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    std::vector<int16_t> work;

    // Per file.
    AVFormatContext* format = nullptr;
    int stream = -1;
    int rate = 0;
    int channels = 0;
    size_t used = 0;  // samples in `work`
    size_t limit = 0;  // the most samples `work` may keep: kMaxSoundSeconds at `rate`
    size_t peak = 0;   // the most samples `work` held
    bool resamplerReady = false;
    std::string* error = nullptr;

    ~State() {
        // Nothing was made without FFmpeg.
        if (!isFFmpegLoaded()) return;
        closeFile();
        dropDecoder();
        dropResampler();
        av().av_frame_free(&frame);
        av().av_packet_free(&packet);
    }

    void closeFile() { av().avformat_close_input(&format); }

    void dropDecoder() {
        av().avcodec_free_context(&codec);
        av().avcodec_parameters_free(&codecSetUp);
    }

    void dropResampler() {
        av().swr_free(&resampler);
        av().av_channel_layout_uninit(&resamplerIn);
        resamplerInRate = resamplerOutRate = 0;
        resamplerInFormat = -1;
    }

    bool fail(const std::string& reason) {
        *error = reason;
        return false;
    }

    bool openFile(const std::string& path) {
        // The "file:" prefix keeps a name with a colon from being read as a protocol, and the
        // white list refuses every protocol but local files (also for files a playlist names).
        const std::string url = "file:" + path;
        const AVInputFormat* guess = demuxerForExtension(path);
        int rc = 0;
        for (const AVInputFormat* demuxer : {guess, static_cast<const AVInputFormat*>(nullptr)}) {
            AVDictionary* options = nullptr;
            av().av_dict_set(&options, "protocol_whitelist", "file", 0);
            rc = av().avformat_open_input(&format, url.c_str(), demuxer, &options);
            av().av_dict_free(&options);
            if (rc >= 0 || !demuxer || rc != AVERROR_INVALIDDATA) break;
        }
        if (rc < 0) return fail(avError(rc));

        stream = av().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream < 0) {
            // Some containers only describe their streams after a first look at the data.
            rc = av().avformat_find_stream_info(format, nullptr);
            if (rc < 0) return fail(avError(rc));
            stream = av().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        }
        if (stream < 0) return fail("no audio stream");
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
        }
        return true;
    }

    bool openDecoder() {
        const AVStream* audio = format->streams[stream];
        const AVCodecParameters* params = audio->codecpar;
        if (codec && codecSetUp && sameDecoderSetUp(codecSetUp, params)) {
            av().avcodec_flush_buffers(codec);
            codec->pkt_timebase = audio->time_base;
            return true;
        }
        dropDecoder();
        const AVCodec* decoder = av().avcodec_find_decoder(params->codec_id);
        if (!decoder) return fail(std::string("no decoder for ") + av().avcodec_get_name(params->codec_id));
        codec = av().avcodec_alloc_context3(decoder);
        codecSetUp = av().avcodec_parameters_alloc();
        if (!codec || !codecSetUp) return failDecoder("out of memory");
        int rc = av().avcodec_parameters_copy(codecSetUp, params);
        if (rc >= 0) rc = av().avcodec_parameters_to_context(codec, params);
        if (rc < 0) return failDecoder(avError(rc));
        codec->pkt_timebase = audio->time_base;
        codec->thread_count = 1;
        if ((rc = av().avcodec_open2(codec, decoder, nullptr)) < 0) return failDecoder(avError(rc));
        return true;
    }

    bool failDecoder(const std::string& reason) {
        dropDecoder();
        return fail(reason);
    }

    // Refuses before anything is decoded what the header and the data size already show to be
    // out of bounds: a rate, or a length over the limit. For plain PCM the bytes from the start
    // of the data to the end of the file give the length (at most: the header's own length,
    // which some writers leave as a placeholder, caps it when it is less); that length is real,
    // and sizes the work buffer so that a long sound is not copied as it grows. Anything else
    // the header does not measure is left to the limit applied while converting.
    bool checkHeader(const std::string& path) {
        const AVStream* audio = format->streams[stream];
        const AVCodecParameters* params = audio->codecpar;
        const int inRate = params->sample_rate;
        if (inRate != 0 && !rateAllowed(inRate)) return fail(rateRefusal(inRate));
        double seconds = -1;  // unknown
        if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0 && audio->time_base.num > 0 &&
            audio->time_base.den > 0) {
            seconds = static_cast<double>(audio->duration) * av_q2d(audio->time_base);
        }
        const int bits = av().av_get_bits_per_sample(params->codec_id);
        const int inChannels = params->ch_layout.nb_channels;
        struct stat file;
        bool measured = false;
        if (bits > 0 && inChannels > 0 && inRate > 0 && format->pb && ::stat(path.c_str(), &file) == 0) {
            // Where the reading stands: the start of the data once the header is read.
            const AVIOContext* io = format->pb;
            const int64_t at = io->pos - (io->buf_end - io->buf_ptr);
            const int64_t dataBytes = file.st_size - std::max<int64_t>(0, at);
            if (dataBytes > 0) {  // else the data lies before the header (which is at the end)
                const double held = static_cast<double>(dataBytes) * 8.0 / bits / inChannels / inRate;
                seconds = seconds < 0 ? held : std::min(seconds, held);
                measured = true;
            }
        }
        if (seconds > kMaxSoundSeconds) return fail(lengthRefusal());
        if (measured) {
            // The length and the resampler's tail (its filter holds a few dozen input frames);
            // never past the limit.
            const size_t outChannels = inChannels == 1 ? 1 : 2;
            const size_t tail = static_cast<size_t>(int64_t{64} * rate / inRate) + 4096;
            const size_t expected = (static_cast<size_t>(seconds * rate) + tail) * outChannels;
            const size_t most = (static_cast<size_t>(kMaxSoundSeconds * rate) + tail) * outChannels;
            grow(std::min(expected, most));
        }
        return true;
    }

    void grow(size_t samples) {
        if (work.size() >= samples) return;
        work.resize(samples);
        peak = std::max(peak, work.size());
    }

    // Makes the resampler ready for the first frame's layout; it carries no state between
    // files when it only converts the sample format, so then it is kept as it is.
    bool setUpResampler(const AVFrame* first) {
        const int inChannels = first->ch_layout.nb_channels;
        if (inChannels <= 0) return fail("frame without channels");
        if (!rateAllowed(first->sample_rate)) return fail(rateRefusal(first->sample_rate));
        channels = inChannels == 1 ? 1 : 2;
        limit = static_cast<size_t>(kMaxSoundSeconds * rate) * static_cast<size_t>(channels);
        AVChannelLayout inLayout{};
        if (first->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av().av_channel_layout_default(&inLayout, inChannels);
        } else if (av().av_channel_layout_copy(&inLayout, &first->ch_layout) < 0) {
            return fail("out of memory");
        }
        const bool same = resampler && resamplerInRate == first->sample_rate && resamplerInFormat == first->format &&
                          resamplerOutRate == rate && av().av_channel_layout_compare(&resamplerIn, &inLayout) == 0;
        if (same && first->sample_rate == rate) {
            av().av_channel_layout_uninit(&inLayout);
            resamplerReady = true;
            return true;
        }
        AVChannelLayout outLayout{};
        av().av_channel_layout_default(&outLayout, channels);
        int rc = av().swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, rate, &inLayout,
                                     static_cast<AVSampleFormat>(first->format), first->sample_rate, 0, nullptr);
        av().av_channel_layout_uninit(&outLayout);
        if (rc >= 0) rc = av().swr_init(resampler);
        if (rc < 0) {
            av().av_channel_layout_uninit(&inLayout);
            dropResampler();
            return fail("resampler: " + avError(rc));
        }
        av().av_channel_layout_uninit(&resamplerIn);
        resamplerIn = inLayout;  // takes it over
        resamplerInRate = first->sample_rate;
        resamplerInFormat = first->format;
        resamplerOutRate = rate;
        resamplerReady = true;
        return true;
    }

    bool convert(const AVFrame* f) {
        if (f->sample_rate <= 0 || f->nb_samples <= 0) return true;
        if (!resamplerReady) {
            if (!setUpResampler(f)) return false;
        } else if (f->sample_rate != resamplerInRate || f->format != resamplerInFormat ||
                   f->ch_layout.nb_channels != resamplerIn.nb_channels) {
            return fail("the sample format changes within the file");
        }
        return append(const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    }

    // Converts a frame (null: the resampler's tail) into `work`, in pieces of a few seconds of
    // output at most: the limit is checked after each one, so a frame holding minutes of a low
    // rate never makes more than one piece past it.
    bool append(const uint8_t** in, int inFrames) {
        if (!in) return appendPiece(nullptr, 0);
        const int perPiece = static_cast<int>(std::clamp<int64_t>(
            int64_t{kSoundPieceFrames} * resamplerInRate / std::max(rate, 1), 1, std::numeric_limits<int>::max()));
        if (inFrames <= perPiece) return appendPiece(in, inFrames);
        const auto sampleFormat = static_cast<AVSampleFormat>(resamplerInFormat);
        const int bytes = av().av_get_bytes_per_sample(sampleFormat);
        if (bytes <= 0) return fail("unknown sample format");
        const bool planar = av().av_sample_fmt_is_planar(sampleFormat) != 0;
        const int planes = planar ? resamplerIn.nb_channels : 1;
        const size_t step = static_cast<size_t>(bytes) * static_cast<size_t>(planar ? 1 : resamplerIn.nb_channels);
        std::vector<const uint8_t*> piece(static_cast<size_t>(planes));
        for (int done = 0; done < inFrames; done += perPiece) {
            for (int p = 0; p < planes; ++p) piece[static_cast<size_t>(p)] = in[p] + static_cast<size_t>(done) * step;
            if (!appendPiece(piece.data(), std::min(perPiece, inFrames - done))) return false;
        }
        return true;
    }

    // The resampler's upper bound for a piece exceeds what it makes by its filter's length, which
    // at a low rate is seconds of output: while the buffer has a piece's worth of room it takes
    // what fits, and the resampler keeps the rest of the input for the next call. Its tail
    // (null input) is given all the room it asks for.
    bool appendPiece(const uint8_t** in, int inFrames) {
        const int room = av().swr_get_out_samples(resampler, inFrames);
        if (room < 0) return fail("resampler: " + avError(room));
        if (room == 0) return true;
        const size_t perFrame = static_cast<size_t>(channels);
        size_t space = (work.size() - used) / perFrame;
        if (space < static_cast<size_t>(room) && (!in || space < static_cast<size_t>(kSoundPieceFrames))) {
            const size_t needed = used + static_cast<size_t>(room) * perFrame;
            grow(in ? std::max(needed, std::min(work.size() * 2, limit)) : needed);
            space = (work.size() - used) / perFrame;
        }
        uint8_t* dst = reinterpret_cast<uint8_t*>(work.data() + used);
        const int made = av().swr_convert(resampler, &dst, static_cast<int>(std::min<size_t>(space, room)), in, inFrames);
        if (made < 0) return fail("resampler: " + avError(made));
        used += static_cast<size_t>(made) * perFrame;
        if (used > limit) return fail(lengthRefusal());
        return true;
    }

    // Feeds one packet (null: end of stream) and converts every frame it yields. A packet the
    // decoder rejects as damaged is skipped; a file made only of those decodes to nothing.
    bool sendAndReceive(const AVPacket* p) {
        int rc = av().avcodec_send_packet(codec, p);
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
            if (rc == AVERROR_INVALIDDATA && p) return true;
            return fail(avError(rc));
        }
        while ((rc = av().avcodec_receive_frame(codec, frame)) >= 0) {
            const bool ok = convert(frame);
            av().av_frame_unref(frame);
            if (!ok) return false;
        }
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF || rc == AVERROR_INVALIDDATA) return true;
        return fail(avError(rc));
    }

    bool run(const std::string& path) {
        if (!packet) packet = av().av_packet_alloc();
        if (!frame) frame = av().av_frame_alloc();
        if (!packet || !frame) return fail("out of memory");
        if (!openFile(path) || !openDecoder() || !checkHeader(path)) return false;

        int rc;
        while ((rc = av().av_read_frame(format, packet)) >= 0) {
            const bool ok = packet->stream_index != stream || sendAndReceive(packet);
            av().av_packet_unref(packet);
            if (!ok) return false;
        }
        if (rc != AVERROR_EOF) return fail("read error: " + avError(rc));
        if (!sendAndReceive(nullptr)) return false;
        if (resamplerReady && !append(nullptr, 0)) return false;
        if (used == 0) return fail("no audio in the file");
        return true;
    }
};

KTSoundDecoder::KTSoundDecoder() : m_state(new State()) {}

KTSoundDecoder::~KTSoundDecoder() = default;

bool KTSoundDecoder::decode(const std::string& path, int rate, KTSoundPCM* out, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    if (!out) return false;
    out->samples.clear();
    out->samples.shrink_to_fit();
    out->rate = out->channels = 0;
    if (path.empty()) {
        *error = "no file name";
        return false;
    }
    if (rate <= 0) {
        *error = "no output rate";
        return false;
    }
    if (!loadFFmpeg(error)) return false;
    av().av_log_set_level(AV_LOG_QUIET);

    State& s = *m_state;
    s.rate = rate;
    s.channels = 0;
    s.used = 0;
    s.limit = 0;
    s.peak = s.work.size();
    s.stream = -1;
    s.resamplerReady = false;
    s.error = error;
    const bool ok = s.run(path);
    s.closeFile();
    m_peakSamples = s.peak;
    if (!ok) {
        // A resampler stopped halfway holds samples of this file; start the next one afresh.
        if (s.resamplerReady && s.resamplerInRate != s.resamplerOutRate) s.dropResampler();
        if (s.work.size() > kKeptWorkSamples) std::vector<int16_t>().swap(s.work);
        return false;
    }
    out->rate = rate;
    out->channels = s.channels;
    // Short sounds reuse the work buffer; one left by a long piece of music is given back: as
    // the sound itself when it is nearly full (no copy), else copied to its length.
    if (s.work.size() > kKeptWorkSamples && s.work.size() - s.used <= s.used / 8) {
        s.work.resize(s.used);
        out->samples.swap(s.work);
    } else {
        out->samples.assign(s.work.begin(), s.work.begin() + static_cast<std::ptrdiff_t>(s.used));
    }
    if (s.work.size() > kKeptWorkSamples) std::vector<int16_t>().swap(s.work);
    return true;
}

bool decodeSoundFile(const std::string& path, int rate, KTSoundPCM* out, std::string* error) {
    KTSoundDecoder decoder;
    return decoder.decode(path, rate, out, error);
}

}  // namespace kite
