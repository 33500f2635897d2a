#pragma once
// Small helpers for the sound tests: WAV files written sample by sample, the committed fixtures
// and the engine on a recorder; a child process for what may crash or hang.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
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

// Runs `body`, which returns a text, in a child process, and gives that text back; a child that
// crashes (SDL's PulseAudio driver on a server without a sink), does not end within 20 s (a
// driver waiting on a server that does not answer) or exits otherwise gives what happened,
// in brackets, after what it said. Whatever uses the PulseAudio client library runs this way:
// the library refuses to work in a child forked after the process used it, so the test process
// itself never does.
template <typename F>
std::string inChild(F body) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return "(no pipe)";
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const std::string said = body();
        size_t at = 0;
        while (at < said.size()) {
            const ssize_t n = write(pipeEnds[1], said.data() + at, said.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        return "(cannot fork)";
    }
    std::string said;
    bool held = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            held = true;
            break;
        }
        pollfd readable{pipeEnds[0], POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<size_t>(n));
    }
    close(pipeEnds[0]);
    if (held) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (held) return said + "(still held after 20 s)";
    if (WIFSIGNALED(status)) return said + "(ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return said + "(exited " + std::to_string(WEXITSTATUS(status)) + ")";
    return said;
}

}  // namespace kite::test
