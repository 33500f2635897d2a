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

// Writes a 16-bit PCM WAV file with interleaved `samples`.
inline void writeWav(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
    auto le32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto le16 = [](std::string& s, uint16_t v) {
        s.push_back(static_cast<char>(v & 0xFF));
        s.push_back(static_cast<char>(v >> 8));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string h = "RIFF";
    le32(h, 36 + dataBytes);
    h += "WAVEfmt ";
    le32(h, 16);
    le16(h, 1);
    le16(h, static_cast<uint16_t>(channels));
    le32(h, static_cast<uint32_t>(rate));
    le32(h, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * 2u);  // wraps for absurd rates
    le16(h, static_cast<uint16_t>(channels * 2));
    le16(h, 16);
    h += "data";
    le32(h, dataBytes);
    std::string body(samples.size() * 2, '\0');
    std::memcpy(body.data(), samples.data(), body.size());
    std::ofstream(path, std::ios::binary) << h << body;
}

// `frames` frames of one constant value per channel.
inline std::vector<int16_t> constantSamples(int frames, int channels, int16_t value) {
    return std::vector<int16_t>(static_cast<size_t>(frames) * static_cast<size_t>(channels), value);
}

}  // namespace kite::test
