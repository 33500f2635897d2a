// Sound files, decoded as the game decodes its sounds: one decoder kept from file to file, the
// file's kind found from its contents (the input is written to a file without an extension).
// What must hold for any input:
// - a refused file leaves a reason and no samples;
// - a decoded one is at the asked rate, mono or stereo, in whole frames;
// - either way the decoder's work buffer stayed within the bound of the longest sound.

#include <cstdio>
#include <string>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "platform/linux/KTSoundDecoder.h"

using namespace kite;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = fuzzFolder() + "/sound";
    static KTSoundDecoder decoder;
    FILE* out = std::fopen(file.c_str(), "wb");
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, out) == size);
    FUZZ_CHECK(std::fclose(out) == 0);

    constexpr int kRate = 44100;
    KTSoundPCM pcm;
    std::string error;
    if (decoder.decode(file, kRate, &pcm, &error)) {
        FUZZ_CHECK(pcm.rate == kRate);
        FUZZ_CHECK(pcm.channels == 1 || pcm.channels == 2);
        FUZZ_CHECK(!pcm.samples.empty() && pcm.samples.size() % static_cast<size_t>(pcm.channels) == 0);
    } else {
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(pcm.samples.empty() && pcm.rate == 0 && pcm.channels == 0);
    }
    FUZZ_CHECK(decoder.peakSamples() <= soundSampleBound(kRate));
    return 0;
}
