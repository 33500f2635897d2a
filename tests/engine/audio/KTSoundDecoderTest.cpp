#include "platform/linux/KTSoundDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/audio/SoundTestSupport.h"
#include "support/FileTestFolder.h"

using namespace kite;

namespace {

using SoundDecoderTest = test::FileTestFolder;

double rms(const KTSoundPCM& pcm) {
    double sum = 0;
    for (int16_t s : pcm.samples) sum += static_cast<double>(s) * s;
    return pcm.samples.empty() ? 0 : std::sqrt(sum / pcm.samples.size());
}

TEST_F(SoundDecoderTest, WavAtTheMixerRateDecodesSampleForSample) {
    std::vector<int16_t> samples;
    for (int i = 0; i < 300; ++i) samples.push_back(static_cast<int16_t>(i * 100 - 15000));
    const std::string mono = path("mono.wav");
    test::writeWav(mono, 44100, 1, samples);

    KTSoundPCM pcm;
    std::string error;
    ASSERT_TRUE(decodeSoundFile(mono, 44100, &pcm, &error)) << error;
    EXPECT_EQ(pcm.rate, 44100);
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_EQ(pcm.samples, samples);

    // Three channels fold into stereo; a different rate is resampled to the asked one.
    const std::string wide = path("three.wav");
    test::writeWav(wide, 22050, 3, test::constantSamples(2205, 3, 1000));
    ASSERT_TRUE(decodeSoundFile(wide, 44100, &pcm, &error)) << error;
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_NEAR(static_cast<double>(pcm.frames()), 4410.0, 64.0);
}

TEST_F(SoundDecoderTest, CompressedFixturesDecodeToTheirLengthAndChannels) {
    struct Case {
        const char* file;
        int channels;
    } cases[] = {{"tone.m4a", 1}, {"tone.ogg", 2}};
    for (const Case& c : cases) {
        KTSoundPCM pcm;
        std::string error;
        ASSERT_TRUE(decodeSoundFile(test::soundFixture(c.file), 44100, &pcm, &error)) << c.file << ": " << error;
        EXPECT_EQ(pcm.rate, 44100) << c.file;
        EXPECT_EQ(pcm.channels, c.channels) << c.file;
        // 0.25 s, give or take the encoder's priming and padding.
        EXPECT_NEAR(static_cast<double>(pcm.frames()), 11025.0, 2100.0) << c.file;
        EXPECT_GT(rms(pcm), 1000.0) << c.file;  // the sine at 1/8 of full scale, not silence
    }
}

// How far `got` is from `want`: the RMS of the difference as a share of the RMS of `want`
// (1 when the lengths differ).
double relativeError(const std::vector<int16_t>& got, const std::vector<int16_t>& want) {
    if (got.size() != want.size() || want.empty()) return 1.0;
    double diff = 0, signal = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        diff += std::pow(static_cast<double>(got[i]) - want[i], 2);
        signal += std::pow(static_cast<double>(want[i]), 2);
    }
    return signal > 0 ? std::sqrt(diff / signal) : (diff > 0 ? 1.0 : 0.0);
}

TEST_F(SoundDecoderTest, AReusedDecoderGivesWhatAFreshOneGives) {
    const std::string m4a = test::soundFixture("tone.m4a");
    const std::string ogg = test::soundFixture("tone.ogg");
    const std::string wav = path("step.wav");
    test::writeWav(wav, 22050, 1, test::constantSamples(500, 1, 2000));
    writeFile("cut.m4a", test::readFile(m4a).substr(0, 600));
    // A file whose contents do not match its extension is still read.
    writeFile("wav-inside.m4a", test::readFile(wav));

    auto fresh = [](const std::string& file) {
        KTSoundPCM pcm;
        std::string error;
        EXPECT_TRUE(decodeSoundFile(file, 44100, &pcm, &error)) << file << ": " << error;
        return pcm.samples;
    };
    const std::vector<int16_t> expectM4a = fresh(m4a), expectOgg = fresh(ogg), expectWav = fresh(wav);
    EXPECT_EQ(fresh(path("wav-inside.m4a")), expectWav);

    // A decoder carried over from another file must not leak that file's tail into the next
    // one (that would be a click). The AAC decoder's noise generator for noise-filled bands runs
    // on from file to file, so AAC output matches to far below hearing, not bit for bit.
    KTSoundDecoder decoder;
    const struct {
        std::string file;
        const std::vector<int16_t>* expect;  // null: must fail
    } sequence[] = {{m4a, &expectM4a}, {m4a, &expectM4a}, {wav, &expectWav}, {path("cut.m4a"), nullptr},
                    {m4a, &expectM4a}, {ogg, &expectOgg}, {wav, &expectWav},       {ogg, &expectOgg},
                    {path("wav-inside.m4a"), &expectWav}, {m4a, &expectM4a}};
    int step = 0;
    for (const auto& s : sequence) {
        KTSoundPCM pcm;
        std::string error;
        const bool ok = decoder.decode(s.file, 44100, &pcm, &error);
        EXPECT_EQ(ok, s.expect != nullptr) << "step " << step << " " << s.file << ": " << error;
        if (ok && s.expect) {
            EXPECT_LT(relativeError(pcm.samples, *s.expect), 0.01) << "step " << step << " " << s.file;
        }
        ++step;
    }
}

TEST_F(SoundDecoderTest, UnreadableFilesFailWithAReasonAndNoSamples) {
    std::filesystem::create_directories(path("folder.wav"));
    writeFile("garbage.m4a", std::string(4000, '\x5a'));
    writeFile("empty.ogg", "");
    writeFile("header.wav", "RIFF\x24\x00\x00\x00WAVEfmt ");
    std::string truncatedAac = test::readFile(test::soundFixture("tone.m4a")).substr(0, 300);
    writeFile("cut.m4a", truncatedAac);
    // 48 bytes claiming 1,476,395,298 Hz, and a rate below any real file's.
    test::writeWav(path("absurd-rate.wav"), 1476395298, 1, test::constantSamples(2, 1, 100));
    test::writeWav(path("rate-1.wav"), 1, 1, test::constantSamples(2, 1, 100));

    const struct {
        const char* name;
        const char* reason;  // a part of the reason, or null for any
    } files[] = {{"missing.wav", nullptr}, {"folder.wav", nullptr}, {"garbage.m4a", nullptr},
                 {"empty.ogg", nullptr},   {"header.wav", nullptr}, {"cut.m4a", nullptr},
                 {"absurd-rate.wav", "1476395298 Hz"}, {"rate-1.wav", " 1 Hz"}};
    for (const auto& file : files) {
        KTSoundPCM pcm;
        pcm.samples.assign(10, 1);
        std::string error;
        EXPECT_FALSE(decodeSoundFile(path(file.name), 44100, &pcm, &error)) << file.name;
        EXPECT_FALSE(error.empty()) << file.name;
        if (file.reason) {
            EXPECT_NE(error.find(file.reason), std::string::npos) << file.name << ": " << error;
        }
        EXPECT_TRUE(pcm.samples.empty()) << file.name;
    }
    KTSoundPCM pcm;
    std::string error;
    EXPECT_FALSE(decodeSoundFile("", 44100, &pcm, &error));
    EXPECT_FALSE(decodeSoundFile(test::soundFixture("tone.m4a"), 0, &pcm, &error));
}

// 8-bit samples, a slow ramp.
std::string bytes8(size_t count) {
    std::string data(count, '\0');
    for (size_t i = 0; i < count; ++i) data[i] = static_cast<char>((i * 37 + 11) & 0xFF);
    return data;
}

// What the header and the data size show to be over the limit is refused before anything is
// converted (a fresh decoder holds no sample after it); what fits decodes to its length. A
// sound the header does not measure is refused once its output passes the limit, holding
// little more than the limit on the way. All mono, so the bound is that of one channel.
TEST_F(SoundDecoderTest, LengthsOverTheLimitCostNoMoreThanTheLimit) {
    const struct {
        const char* name;
        std::string bytes;
        double seconds;  // decoded length; 0: refused as too long
        bool converted;  // refused only once converting
    } files[] = {
        // 131,114 bytes at 8 Hz: 16,383 s, in two blocks of 65535 bytes, or in blocks of one.
        {"block-align-65535.wav", test::wavBytes(8, 1, 8, 65535, bytes8(131070)), 0, false},
        {"block-align-1.wav", test::wavBytes(8, 1, 8, 1, bytes8(131070)), 0, false},
        {"just-over.wav", test::wavBytes(8, 1, 8, 1, bytes8(4801)), 0, false},
        {"just-under.wav", test::wavBytes(8, 1, 8, 1, bytes8(4792)), 599, false},
        // A length field left as a placeholder: the bytes there are what counts.
        {"placeholder.wav", test::wavBytes(8, 1, 8, 1, bytes8(80), 0xFFFFFFFFu), 10, false},
        {"placeholder-over.wav", test::wavBytes(8, 1, 8, 65535, bytes8(131070), 0xFFFFFFFFu), 0, false},
        // GSM at 8 Hz: 16 blocks of 320 samples, 640 s, no length in the header.
        {"gsm-over.wav", test::wavBytes(8, 1, 0, 65, bytes8(65 * 16), 0xFFFFFFFEu, 0x31), 0, true},
        {"gsm-under.wav", test::wavBytes(8, 1, 0, 65, bytes8(65 * 14), 0xFFFFFFFEu, 0x31), 560, true},
    };
    constexpr int kRate = 8000;
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        writeFile(file.name, file.bytes);
        KTSoundDecoder decoder;
        KTSoundPCM pcm;
        std::string error;
        const bool ok = decoder.decode(path(file.name), kRate, &pcm, &error);
        if (file.seconds == 0) {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find("longer than the limit of 600 s"), std::string::npos) << error;
        } else {
            ASSERT_TRUE(ok) << error;
            EXPECT_NEAR(static_cast<double>(pcm.frames()), file.seconds * kRate, kRate / 4.0);
        }
        if (file.converted || ok) {
            EXPECT_LE(decoder.peakSamples(), soundSampleBound(kRate, 1));
        } else {
            EXPECT_EQ(decoder.peakSamples(), 0u);
        }
    }
}

TEST_F(SoundDecoderTest, NamesAreLocalFilesNeverProtocols) {
    // A colon in a file name is part of the name...
    const std::string colon = path("sound:1.wav");
    test::writeWav(colon, 44100, 1, test::constantSamples(100, 1, 7));
    KTSoundPCM pcm;
    std::string error;
    ASSERT_TRUE(decodeSoundFile(colon, 44100, &pcm, &error)) << error;
    EXPECT_EQ(pcm.frames(), 100u);

    // ...and a name that looks like an address or another protocol is just a missing file.
    for (const char* name : {"http://127.0.0.1:9/a.wav", "pipe:0", "data:audio/wav;base64,UklGRg==",
                             "subfile,,start,0,end,10,,:/etc/passwd"}) {
        EXPECT_FALSE(decodeSoundFile(name, 44100, &pcm, &error)) << name;
    }
}

}  // namespace

namespace {

// Every sound the game ships decodes with one decoder, as the game preloads them.
TEST(SoundResources, EveryShippedSoundDecodes) {
    const std::filesystem::path root = std::filesystem::path(KITE_TEST_RES_DIR) / "sounds";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no " << root;
    KTSoundDecoder decoder;
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".m4a" && ext != ".wav" && ext != ".ogg") continue;
        KTSoundPCM pcm;
        std::string error;
        ASSERT_TRUE(decoder.decode(entry.path().string(), 44100, &pcm, &error)) << entry.path() << ": " << error;
        EXPECT_GT(pcm.frames(), 441u) << entry.path();
        ++count;
    }
    EXPECT_GE(count, 42);
}

}  // namespace
