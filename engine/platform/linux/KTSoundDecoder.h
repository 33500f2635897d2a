#pragma once
// Decodes a whole sound file (.m4a/AAC, .wav, .ogg and whatever else FFmpeg reads from a local
// file) into 16-bit PCM at the mixer's rate. Only the local file is read: names are never
// taken as network addresses or other FFmpeg protocols.

#include <cstddef>
#include <cstdint>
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

// Decodes `path` resampled to `rate` Hz. On failure returns false and fills `error` with the
// reason (the caller logs it with the path); `out` is then empty.
[[nodiscard]] bool decodeSoundFile(const std::string& path, int rate, KTSoundPCM* out, std::string* error);

}  // namespace kite
