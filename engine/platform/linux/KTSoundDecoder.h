#pragma once
// Decodes whole sound files (.m4a/AAC, .wav, .ogg and whatever else FFmpeg reads from a local
// file) into 16-bit PCM at the mixer's rate. Only the local file is read: names are never
// taken as network addresses or other FFmpeg protocols.
//
// A KTSoundDecoder keeps its decoder, resampler and work buffer from one file to the next
// while the files are alike (the 42 note samples are), which saves most of the set-up cost
// per file. Not thread-safe: one decoder per thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kite {

// Interleaved signed 16-bit samples: mono stays mono, anything wider becomes stereo.
struct KTSoundPCM {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;

    size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Longest sound kept in memory: ten minutes. More means a damaged or foreign file.
constexpr double kMaxSoundSeconds = 600.0;
// Source sample rates a sound file can hold; a rate outside them means a damaged file, and
// setting up a resampler for it could take seconds and most of a gigabyte.
constexpr int kMinSoundRate = 8;
constexpr int kMaxSoundRate = 768000;

// Output frames converted at a time (about 1.5 s at 44.1 kHz): the limit is checked between
// pieces.
constexpr int kSoundPieceFrames = 1 << 16;

// The most samples a decode at `rate` holds at once for a sound of `channels` (1, or 2 for
// anything wider): the longest sound, and what the piece that passes the limit may ask for
// (two pieces and the resampler's filter, under 5 s of output at the lowest rate).
constexpr size_t soundSampleBound(int rate, int channels = 2) {
    return (static_cast<size_t>((kMaxSoundSeconds + 5.0) * rate) + 2 * static_cast<size_t>(kSoundPieceFrames)) *
           static_cast<size_t>(channels);
}

class KTSoundDecoder {
public:
    KTSoundDecoder();
    ~KTSoundDecoder();
    KTSoundDecoder(const KTSoundDecoder&) = delete;
    KTSoundDecoder& operator=(const KTSoundDecoder&) = delete;

    // Decodes `path` resampled to `rate` Hz into `out` (replacing what it held). On failure
    // returns false with `out` empty and `error` holding the reason (the caller logs it).
    [[nodiscard]] bool decode(const std::string& path, int rate, KTSoundPCM* out, std::string* error);

    // The most samples the work buffer held during the last decode() (for tools and tests): a
    // decode at `rate` holds at most soundSampleBound(rate).
    size_t peakSamples() const { return m_peakSamples; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    size_t m_peakSamples = 0;
};

// Decodes one file with a decoder of its own.
[[nodiscard]] bool decodeSoundFile(const std::string& path, int rate, KTSoundPCM* out, std::string* error);

}  // namespace kite
