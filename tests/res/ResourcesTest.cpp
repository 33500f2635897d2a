// Every resource the engine and the game load by name exists under res/, is found through
// the game's search paths and decodes.
//
// One table of (name, kind). Images go through KTImage, the TTF through the text renderer,
// the bitmap font through the engine's bitmap-font configuration and its page image, sounds go
// through the sound engine's decoder after a container check (MP4 with an AAC sample entry,
// or RIFF/WAVE PCM).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTString.h"
#include "effects/KTTMXXMLParser.h"
#include "platform/KTFileUtils.h"
#include "platform/KTImage.h"
#include "renderer/KTTextureCache.h"
#include "renderer/KTSpriteFrame.h"
#include "renderer/KTSpriteFrameCache.h"
#include "platform/KTTextRenderer.h"
#include "platform/linux/KTSoundDecoder.h"
#include "support/KiteTestEnv.h"
#include "text/KTBMFontConfiguration.h"

namespace kite {
namespace {

enum class Kind { Image, TrueTypeFont, BitmapFont, Sound, ParticleList, TileMap };

struct Resource {
    std::string name;
    Kind kind;
};

// The 42 note symbols, in the order of the song scores' alphabet.
const char* const kNoteAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789[]_-@^";

std::vector<Resource> resources() {
    std::vector<Resource> table = {
        {"whiteBlock.png", Kind::Image},
        {"scroll_indicator.png", Kind::Image},
        {"head_start.png", Kind::Image},
        {"head_start_super.png", Kind::Image},
        {"yin1_white.png", Kind::Image},
        {"white_circle.png", Kind::Image},
        {"game_tile_guid_finger.png", Kind::Image},
        {"skull.png", Kind::Image},
        {"WhiteGold.png", Kind::Image},
        {"BlackBlue.png", Kind::Image},
        {"bilayer.png", Kind::Image},
        {"cloud.png", Kind::Image},
        {"peach.png", Kind::Image},
        {"red_packet.png", Kind::Image},
        {"fire_cracker.png", Kind::Image},
        {"chinese_knot.png", Kind::Image},
        {"gold_coin.png", Kind::Image},
        {"blessing.png", Kind::Image},
        {"game_tag_show_bell.png", Kind::Image},
        {"game_tag_show_gift.png", Kind::Image},
        {"game_tag_show_snow.png", Kind::Image},
        {"score_bg.png", Kind::Image},
        {"score_title_bg.png", Kind::Image},
        {"give_up_normal.9.png", Kind::Image},
        {"play_on_normal.png", Kind::Image},
        {"line.png", Kind::Image},
        {"facebook.png", Kind::Image},
        {"share_white.png", Kind::Image},
        {"wuse.jpg", Kind::Image},
        {"back.png", Kind::Image},
        {"check.png", Kind::Image},
        {"unlock_song.png", Kind::Image},
        {"shuffle.png", Kind::Image},
        {"repeat.png", Kind::Image},
        {"song_picks_bg.png", Kind::Image},
        {"white_note.png", Kind::Image},
        {"slider_bar.png", Kind::Image},
        {"slider_thumb.png", Kind::Image},
        {"details.png", Kind::Image},
        {"credits.png", Kind::Image},
        {"rate.png", Kind::Image},
        {"update.png", Kind::Image},
        {"share_icons.png", Kind::Image},
        {"wechat_icon_ios.png", Kind::Image},
        {"wechat_moment_ios.png", Kind::Image},
        {"loading_dot.png", Kind::Image},
        {"loading_cancel.png", Kind::Image},
        {"score_font.png", Kind::Image},
        // The layout toolkit's developer screen.
        {"ui_button.png", Kind::Image},
        {"ui_button_pressed.png", Kind::Image},
        {"ui_button_disabled.png", Kind::Image},
        {"ui_check_box.png", Kind::Image},
        {"ui_check_box_pressed.png", Kind::Image},
        {"ui_check_box_disabled.png", Kind::Image},
        {"ui_check_cross.png", Kind::Image},
        {"ui_check_cross_disabled.png", Kind::Image},
        {"ui_digits.png", Kind::Image},
        {"score_font.fnt", Kind::BitmapFont},
        {"SourceSansPro-Bold.ttf", Kind::TrueTypeFont},
        {"touch.m4a", Kind::Sound},
        {"typewriter.wav", Kind::Sound},
        {"camera.wav", Kind::Sound},
        {"cheer.m4a", Kind::Sound},
        {"error_piano.m4a", Kind::Sound},
        {"error.m4a", Kind::Sound},
        {"error_typewriter.m4a", Kind::Sound},
        {"tick.m4a", Kind::Sound},
        {"beep.m4a", Kind::Sound},
        {"ExplodingRing.plist", Kind::ParticleList},
        {"demo.tmx", Kind::TileMap},
        // The armature screen's sheet; its data files are read by the screen's own test.
        {"dev/armature/figures.png", Kind::Image},
    };
    // The layout screen's images; its layout files are read by the screen's own test.
    for (const char* image : {"button", "button_pressed", "button_disabled", "check_box", "check_box_pressed",
                              "check_box_disabled", "check_cross", "check_cross_disabled", "digits", "picture", "bar",
                              "slider_track", "slider_progress", "slider_ball", "slider_ball_pressed"}) {
        table.push_back({std::string("dev/layout/") + image + ".png", Kind::Image});
    }
    for (int i = 0; i < 6; ++i) table.push_back({"boom" + std::to_string(i) + ".png", Kind::Image});
    // The promotions: the sequel's popup, home icon and result strip in every language, and
    // the close and tap marks of both promotions.
    for (const char* kind : {"kx2_ad_", "kx2_home_", "kx2_result_"}) {
        for (const char* lang : {"en", "cn", "tw", "fr", "es", "ru", "ko", "jp", "pt", "ar"}) {
            table.push_back({std::string(kind) + lang + ".png", Kind::Image});
        }
    }
    for (const char* name : {"kx2_ad_close.png", "ad_validate.png", "ad_close.png"}) table.push_back({name, Kind::Image});
    for (const char* c = kNoteAlphabet; *c; ++c) table.push_back({std::string("sound") + *c + ".m4a", Kind::Sound});
    return table;
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Top-level MP4 boxes: "ftyp" first, then "moov" with an AAC ("mp4a") sample entry and a
// non-empty "mdat". Boxes must tile the file exactly.
::testing::AssertionResult isAacInMp4(const std::vector<uint8_t>& data) {
    std::map<std::string, std::pair<size_t, size_t>> boxes;  // type -> (offset, size)
    std::string first;
    for (size_t at = 0; at < data.size();) {
        if (data.size() - at < 8) return ::testing::AssertionFailure() << "truncated box header at " << at;
        size_t size = be32(&data[at]);
        std::string type(reinterpret_cast<const char*>(&data[at + 4]), 4);
        if (size < 8 || size > data.size() - at)
            return ::testing::AssertionFailure() << "box " << type << " of bad size " << size << " at " << at;
        if (first.empty()) first = type;
        boxes[type] = {at, size};
        at += size;
    }
    if (first != "ftyp") return ::testing::AssertionFailure() << "first box is " << first;
    if (!boxes.count("moov")) return ::testing::AssertionFailure() << "no moov box";
    if (!boxes.count("mdat") || boxes["mdat"].second <= 8) return ::testing::AssertionFailure() << "no sound data";
    auto [moovAt, moovSize] = boxes["moov"];
    std::string moov(reinterpret_cast<const char*>(&data[moovAt]), moovSize);
    if (moov.find("soun") == std::string::npos) return ::testing::AssertionFailure() << "no sound track";
    if (moov.find("mp4a") == std::string::npos) return ::testing::AssertionFailure() << "no AAC sample entry";
    return ::testing::AssertionSuccess();
}

// RIFF/WAVE with a PCM "fmt " chunk (format 1, 16-bit) and a non-empty "data" chunk.
::testing::AssertionResult isPcmWave(const std::vector<uint8_t>& data) {
    if (data.size() < 12 || std::memcmp(&data[0], "RIFF", 4) != 0 || std::memcmp(&data[8], "WAVE", 4) != 0)
        return ::testing::AssertionFailure() << "not RIFF/WAVE";
    if (le32(&data[4]) + 8 != data.size()) return ::testing::AssertionFailure() << "RIFF size does not match";
    bool pcm = false;
    size_t dataBytes = 0;
    for (size_t at = 12; at + 8 <= data.size();) {
        size_t size = le32(&data[at + 4]);
        if (size > data.size() - at - 8) return ::testing::AssertionFailure() << "chunk runs past the end";
        if (std::memcmp(&data[at], "fmt ", 4) == 0 && size >= 16)
            pcm = le16(&data[at + 8]) == 1 && le16(&data[at + 22]) == 16 && le16(&data[at + 10]) >= 1;
        if (std::memcmp(&data[at], "data", 4) == 0) dataBytes = size;
        at += 8 + size + (size & 1);
    }
    if (!pcm) return ::testing::AssertionFailure() << "no 16-bit PCM format chunk";
    if (dataBytes == 0) return ::testing::AssertionFailure() << "no samples";
    return ::testing::AssertionSuccess();
}

// The key=value pairs of one line of a bitmap-font file.
std::map<std::string, std::string> fields(const std::string& line) {
    std::map<std::string, std::string> out;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
        size_t eq = word.find('=');
        if (eq != std::string::npos) out[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return out;
}

constexpr int kRate = 44100;

// The strength of frequency f in 0.4 s of sound starting 0.05 s after the strike
// (Hann-windowed single-frequency DFT).
double strengthAt(const KTSoundPCM& pcm, double f) {
    const size_t start = kRate / 20, length = kRate * 2 / 5;
    if (pcm.frames() < start + length) return 0;
    const double w = 2 * M_PI * f / kRate;
    double re = 0, im = 0;
    for (size_t n = 0; n < length; ++n) {
        double v = pcm.samples[start + n] * (0.5 - 0.5 * std::cos(2 * M_PI * double(n) / double(length)));
        re += v * std::cos(w * double(n));
        im += v * std::sin(w * double(n));
    }
    return std::hypot(re, im);
}

class ResourcesTest : public test::ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        KTFileUtils* files = KTFileUtils::sharedFileUtils();
        m_savedPaths = files->getSearchPaths();
        // The game's search paths, as start-up adds them.
        for (const char* path :
             {"res/sounds", "res/sounds/piano", "res/textures", "res/fonts", "res/localizations", "res/particles",
              "res/credits"})
            files->addSearchPath(path);
        // The tile map screen's own folder.
        files->addSearchPath("res/tilemaps");
    }
    void TearDown() override {
        KTFileUtils::sharedFileUtils()->setSearchPaths(m_savedPaths);
        ObjectTest::TearDown();
    }

    // The resolved path of a resource name, empty when it is not a file under res/.
    static std::string find(const std::string& name) {
        std::string full = KTFileUtils::sharedFileUtils()->fullPathForFilename(name.c_str());
        if (full == name || !KTFileUtils::sharedFileUtils()->isFileExist(full)) return std::string();
        return full;
    }

    static KTImage* decode(const std::string& path) {
        auto* image = new KTImage();
        if (!image->initWithImageFile(path.c_str())) {
            image->release();
            return nullptr;
        }
        return image;
    }

    std::vector<std::string> m_savedPaths;
};

TEST_F(ResourcesTest, EveryNamedResourceExistsAndDecodes) {
    for (const Resource& r : resources()) {
        SCOPED_TRACE(r.name);
        const std::string path = find(r.name);
        ASSERT_FALSE(path.empty()) << "not found through the search paths";
        EXPECT_NE(path.find("/res/"), std::string::npos) << path;
        switch (r.kind) {
            case Kind::Image: {
                KTImage* image = decode(path);
                ASSERT_NE(image, nullptr);
                EXPECT_GT(image->getWidth(), 0);
                EXPECT_GT(image->getHeight(), 0);
                image->release();
                break;
            }
            case Kind::Sound: {
                std::vector<uint8_t> data = readFile(path);
                if (r.name.size() > 4 && r.name.compare(r.name.size() - 4, 4, ".wav") == 0)
                    EXPECT_TRUE(isPcmWave(data));
                else
                    EXPECT_TRUE(isAacInMp4(data));
                KTSoundPCM pcm;
                std::string error;
                ASSERT_TRUE(decodeSoundFile(path, kRate, &pcm, &error)) << error;
                EXPECT_EQ(pcm.channels, 1);
                EXPECT_GE(pcm.frames(), size_t(kRate / 20));  // at least 50 ms
                EXPECT_LE(pcm.frames(), size_t(kRate * 2));   // effects are short
                int loudest = 0;
                for (int16_t v : pcm.samples) loudest = std::max(loudest, std::abs(int(v)));
                EXPECT_GT(loudest, 32768 / 8) << "nearly silent";
                break;
            }
            case Kind::TrueTypeFont: {
                std::vector<uint8_t> data = readFile(path);
                ASSERT_GE(data.size(), 12u);
                EXPECT_EQ(be32(&data[0]), 0x00010000u) << "not a TrueType outline font";
                break;
            }
            case Kind::BitmapFont:
                EXPECT_NE(KTBMFontConfiguration::create(r.name.c_str()), nullptr);
                break;
            case Kind::ParticleList: {
                // The keys the emitter needs, sensible values, and a texture found by name.
                KTDictionary* dict = KTDictionary::createWithContentsOfFileRetained(path.c_str());
                ASSERT_NE(dict, nullptr);
                const int count = dict->valueForKey("maxParticles")->intValue();
                EXPECT_GE(count, 1);
                EXPECT_LE(count, 16383);
                const int mode = dict->valueForKey("emitterType")->intValue();
                EXPECT_TRUE(mode == 0 || mode == 1);
                EXPECT_NE(dict->objectForKey("emitterType"), nullptr);
                EXPECT_GT(dict->valueForKey("particleLifespan")->floatValue(), 0.0f);
                const std::string texture = dict->valueForKey("textureFileName")->getString();
                EXPECT_EQ(texture.find('/'), std::string::npos) << "textures are named by their base name";
                const std::string texturePath = find(texture);
                ASSERT_FALSE(texturePath.empty()) << texture;
                KTImage* image = decode(texturePath);
                EXPECT_NE(image, nullptr) << texture;
                if (image) image->release();
                dict->release();
                break;
            }
            case Kind::TileMap: {
                // Every layer with its cells, the tile set's image decodes.
                KTTMXMapInfo* map = KTTMXMapInfo::createWithFile(r.name.c_str());
                ASSERT_NE(map, nullptr);
                ASSERT_GE(map->getLayers()->count(), 1u);
                for (uint32_t i = 0; i < map->getLayers()->count(); ++i) {
                    EXPECT_NE(static_cast<KTTMXLayerInfo*>(map->getLayers()->objectAtIndex(i))->getTiles(), nullptr);
                }
                ASSERT_EQ(map->getTilesets()->count(), 1u);
                KTImage* image = decode(static_cast<KTTMXTilesetInfo*>(map->getTilesets()->objectAtIndex(0))->m_sourceImage);
                EXPECT_NE(image, nullptr);
                if (image) image->release();
                break;
            }
        }
    }
}

TEST_F(ResourcesTest, EveryNoteSymbolHasItsOwnSampleAtItsPitch) {
    std::map<std::vector<uint8_t>, std::string> seen;
    for (const char* c = kNoteAlphabet; *c; ++c) {
        std::string name = std::string("sound") + *c + ".m4a";
        std::string path = find(name);
        ASSERT_FALSE(path.empty()) << name;
        EXPECT_EQ(path.find("/res/sounds/piano/"), path.size() - std::strlen("/res/sounds/piano/") - name.size())
            << path;
        auto [it, fresh] = seen.emplace(readFile(path), name);
        EXPECT_TRUE(fresh) << name << " is the same file as " << it->second;

        // Symbol i sounds MIDI note 48 + i (C3 upwards, docs/notes.md): its fundamental is
        // far stronger than the semitones on either side.
        KTSoundPCM pcm;
        std::string error;
        ASSERT_TRUE(decodeSoundFile(path, kRate, &pcm, &error)) << error;
        EXPECT_NEAR(double(pcm.frames()) / kRate, 1.5, 0.05) << name;
        const double expected = 440.0 * std::pow(2.0, (48 + (c - kNoteAlphabet) - 69) / 12.0);
        const double semitone = std::pow(2.0, 1.0 / 12.0);
        const double at = strengthAt(pcm, expected);
        EXPECT_GT(at, 4 * strengthAt(pcm, expected / semitone)) << name << " should sound " << expected << " Hz";
        EXPECT_GT(at, 4 * strengthAt(pcm, expected * semitone)) << name << " should sound " << expected << " Hz";
    }
    EXPECT_EQ(seen.size(), 42u);
}

// The tile texture is opaque white, so every tint shows as itself, and a 4 x 4 board's tile
// (160 x 284 design units) fits in it. The scroll indicator leaves room for its cap insets
// (8, 9, 1, 2) and is see-through at its corners.
TEST_F(ResourcesTest, TileTextureAndScrollIndicatorHaveTheShapesTheirUsersNeed) {
    KTImage* block = decode(find("whiteBlock.png"));
    ASSERT_NE(block, nullptr);
    EXPECT_GE(block->getWidth(), 160);
    EXPECT_GE(block->getHeight(), 285);
    const unsigned char* px = block->getData();
    size_t bytes = size_t(block->getWidth()) * block->getHeight() * 4;
    size_t notWhite = 0;
    for (size_t i = 0; i < bytes; ++i) notWhite += px[i] != 255;
    EXPECT_EQ(notWhite, 0u);
    block->release();

    KTImage* indicator = decode(find("scroll_indicator.png"));
    ASSERT_NE(indicator, nullptr);
    const int w = indicator->getWidth(), h = indicator->getHeight();
    EXPECT_GE(w, 8 + 1 + 1);
    EXPECT_GE(h, 9 + 2 + 1);
    const unsigned char* ip = indicator->getData();
    auto alpha = [&](int x, int y) { return ip[(size_t(y) * w + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(w - 1, h - 1), 0);
    EXPECT_EQ(alpha(w / 2, h / 2), 255);
    indicator->release();
}

// The slider's track stretches between cap insets (3, 0, 1, 6): the image is at least 4 x 6 and
// white where the slider tints it; the song price badge and the marks are white on clear ground.
TEST_F(ResourcesTest, SettingsImagesHaveRoomForTheirCapsAndTakeTheirTints) {
    KTImage* bar = decode(find("slider_bar.png"));
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(bar->getWidth(), 4);
    EXPECT_GE(bar->getHeight(), 6);
    const unsigned char* middle = bar->getData() + (size_t(bar->getHeight() / 2) * bar->getWidth() + 3) * 4;
    EXPECT_EQ(middle[0], 255);
    EXPECT_EQ(middle[3], 255);
    bar->release();
    for (const char* name : {"check.png", "back.png", "unlock_song.png", "song_picks_bg.png", "slider_thumb.png"}) {
        KTImage* image = decode(find(name));
        ASSERT_NE(image, nullptr) << name;
        const unsigned char* px = image->getData();
        EXPECT_EQ(px[3], 0) << name << ": its corner is clear";
        image->release();
    }
}

// The about screen's service icons are frames of one sheet, and its credits read the thanks file.
TEST_F(ResourcesTest, TheShareIconSheetHasEveryServicesFrameAndTheThanksFileItsNames) {
    KTDictionary* sheet = KTDictionary::createWithContentsOfFile(find("share_icons.plist").c_str());
    ASSERT_NE(sheet, nullptr);
    auto* frames = dynamic_cast<KTDictionary*>(sheet->objectForKey("frames"));
    auto* metadata = dynamic_cast<KTDictionary*>(sheet->objectForKey("metadata"));
    ASSERT_NE(frames, nullptr);
    ASSERT_NE(metadata, nullptr);
    EXPECT_STREQ(metadata->valueForKey("textureFileName")->getCString(), "share_icons.png");
    KTImage* image = decode(find("share_icons.png"));
    ASSERT_NE(image, nullptr);
    for (const char* name :
         {"share_mail", "share_facebook", "share_twitter", "share_weixin", "share_weibo", "share_photos"}) {
        auto* frame = dynamic_cast<KTDictionary*>(frames->objectForKey(name));
        ASSERT_NE(frame, nullptr) << name;
        int x = -1, y = -1, w = 0, h = 0;
        ASSERT_EQ(std::sscanf(frame->valueForKey("frame")->getCString(), "{{%d,%d},{%d,%d}}", &x, &y, &w, &h), 4);
        EXPECT_EQ(w, 120);
        EXPECT_LE(x + w, image->getWidth()) << name;
        EXPECT_LE(y + h, image->getHeight()) << name;
    }
    image->release();

    const std::vector<uint8_t> thanks = readFile(find("thanks.txt"));
    const std::string text(thanks.begin(), thanks.end());
    EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 10);
    EXPECT_NE(text.find("(SDL)"), std::string::npos);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);  // no empty line among the names
}

// The popups cut their panel, buttons and lines from the white disc: a 32 x 32 cell whose centre
// pixel and the middle of each half are opaque white, with clear corners.
TEST_F(ResourcesTest, TheWhiteCircleGivesThePopupsTheirParts) {
    KTImage* circle = decode(find("white_circle.png"));
    ASSERT_NE(circle, nullptr);
    ASSERT_EQ(circle->getWidth(), 32);
    ASSERT_EQ(circle->getHeight(), 32);
    const unsigned char* px = circle->getData();
    auto at = [&](int x, int y) { return px + (size_t(y) * 32 + x) * 4; };
    for (auto [x, y] : {std::pair{16, 16}, {16, 8}, {16, 24}, {8, 24}, {24, 24}, {16, 1}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_EQ(at(x, y)[3], 255);
        EXPECT_EQ(at(x, y)[0], 255);
    }
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(at(x, y)[3], 0);
    circle->release();
}

// The arcade-plus pictures: the two-layer cover is one 4 x 4 tile; the cloud band is 256 high
// and power-of-two wide (its texture repeats across the width) with matching left and right
// edges and a clear top and bottom; the tile pictures fill a tile's shape.
TEST_F(ResourcesTest, ArcadePlusPicturesHaveTheSizesTheirUsersNeed) {
    struct Case {
        const char* name;
        int w, h;
    } cases[] = {{"bilayer.png", 160, 284},     {"skull.png", 160, 284},        {"WhiteGold.png", 160, 284},
                 {"BlackBlue.png", 160, 284},   {"red_packet.png", 160, 284},   {"fire_cracker.png", 160, 284},
                 {"chinese_knot.png", 160, 284}, {"cloud.png", 256, 256}};
    for (const Case& c : cases) {
        KTImage* image = decode(find(c.name));
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->getWidth(), c.w) << c.name;
        EXPECT_EQ(image->getHeight(), c.h) << c.name;
        image->release();
    }
    KTImage* cloud = decode(find("cloud.png"));
    ASSERT_NE(cloud, nullptr);
    const int w = cloud->getWidth(), h = cloud->getHeight();
    EXPECT_EQ(w & (w - 1), 0);
    const unsigned char* px = cloud->getData();
    auto alpha = [&](int x, int y) { return int(px[(size_t(y) * w + x) * 4 + 3]); };
    EXPECT_EQ(alpha(w / 2, 0), 0);
    EXPECT_EQ(alpha(w / 2, h - 1), 0);
    EXPECT_EQ(alpha(w / 2, h / 2), 255);
    for (int y = 0; y < h; y += 8) EXPECT_NEAR(alpha(0, y), alpha(w - 1, y), 24) << "row " << y;
    cloud->release();
}

// The score font, read by the engine's bitmap-font configuration, has every character the
// scores, times and speeds are written with; each glyph lies inside the page image and shows
// ink there; it has kerning; and its advances agree with what the TrueType font lays out.
TEST_F(ResourcesTest, BitmapFontMatchesItsPageAndTheTrueTypeFont) {
    KTBMFontConfiguration* font = KTBMFontConfiguration::create("score_font.fnt");
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->getLineHeight(), 0);
    EXPECT_TRUE(font->hasKerning());
    EXPECT_NE(font->kerningAmountForKey(bmfontKerningKey('.', '"')), 0) << "the seconds mark after a digit's point";

    // The page image as the texture cache will look it up.
    const std::string atlasPath = find(font->getAtlasName());
    EXPECT_NE(atlasPath.find("/res/fonts/score_font.png"), std::string::npos) << font->getAtlasName();
    KTImage* atlas = decode(atlasPath);
    ASSERT_NE(atlas, nullptr) << atlasPath;
    for (const char* c = "0123456789.:\"/s"; *c; ++c) {
        SCOPED_TRACE(std::string("character ") + *c);
        const BMFontGlyph* g = font->glyphForCharacter(static_cast<uint32_t>(*c));
        ASSERT_NE(g, nullptr);
        const int x = int(g->x), y = int(g->y), w = int(g->width), h = int(g->height);
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
        EXPECT_LE(x + w, atlas->getWidth());
        EXPECT_LE(y + h, atlas->getHeight());
        EXPECT_GT(g->xadvance, 0);
        int ink = 0;
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx) ink += atlas->getData()[(size_t(yy) * atlas->getWidth() + xx) * 4 + 3];
        EXPECT_GT(ink, 0) << "empty glyph picture";
    }
    atlas->release();

    // Eight zeros in the TrueType font at the bitmap font's size ("info ... size=") are as
    // wide as eight advances of the bitmap font's zero (a fallback font would be far off).
    std::ifstream in(KTFileUtils::sharedFileUtils()->fullPathForFilename("score_font.fnt"));
    std::string info;
    std::getline(in, info);
    ASSERT_EQ(info.compare(0, 9, "info face"), 0);
    KTTextRenderRequest request;
    request.text = "00000000";
    request.fontName = "SourceSansPro-Bold.ttf";
    request.fontSize = std::stof(fields(info)["size"]);
    int width = 0, height = 0;
    ASSERT_TRUE(measureText(request, &width, &height));
    EXPECT_NEAR(width, 8 * font->glyphForCharacter('0')->xadvance, 4);
    request.fontName = "NoSuchFontAnywhere.ttf";
    int fallbackWidth = 0;
    ASSERT_TRUE(measureText(request, &fallbackWidth, &height));
    EXPECT_GT(std::abs(fallbackWidth - width), 8) << "the game's font reads like the fallback font";
}

}  // namespace
}  // namespace kite
