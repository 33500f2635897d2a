#pragma once
// Small helpers for the sound tests: WAV files written sample by sample, the committed fixtures
// and the engine on a recorder.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace kite::test {

// The folder of the committed sound fixtures (tone.m4a: 0.25 s mono 440 Hz AAC at 44.1 kHz;
// tone.ogg: 0.25 s stereo 660 Hz Vorbis at 22.05 kHz).
inline std::string soundFixture(const char* name) { return std::string(KITE_AUDIO_FIXTURES) + "/" + name; }

// A WAV file as bytes: the fmt chunk's fields as given (format 1: PCM), then `data` under a data
// chunk whose size field says `dataSize` (its true size when 0xFFFFFFFE, the default).
inline std::string wavBytes(int rate, int channels, int bits, int blockAlign, const std::string& data,
                            uint32_t dataSize = 0xFFFFFFFEu, uint16_t format = 1) {
    auto le32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [](std::string& s, uint16_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(data.size());
    std::string h = "RIFF";
    le32(h, 36 + dataBytes);
    h += "WAVEfmt ";
    le32(h, 16);
    le16(h, format);
    le16(h, static_cast<uint16_t>(channels));
    le32(h, static_cast<uint32_t>(rate));
    le32(h, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * static_cast<uint32_t>(bits / 8));  // wraps for absurd rates
    le16(h, static_cast<uint16_t>(blockAlign));
    le16(h, static_cast<uint16_t>(bits));
    h += "data";
    le32(h, dataSize == 0xFFFFFFFEu ? dataBytes : dataSize);
    return h + data;
}

// Writes a 16-bit PCM WAV file with interleaved `samples`.
inline void writeWav(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
    std::string body(samples.size() * 2, '\0');
    std::memcpy(body.data(), samples.data(), body.size());
    std::ofstream(path, std::ios::binary) << wavBytes(rate, channels, 16, channels * 2, body);
}

// `frames` frames of one constant value per channel.
inline std::vector<int16_t> constantSamples(int frames, int channels, int16_t value) {
    return std::vector<int16_t>(static_cast<size_t>(frames) * static_cast<size_t>(channels), value);
}

}  // namespace kite::test
