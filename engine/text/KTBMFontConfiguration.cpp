/*
 * Reads a bitmap-font description line by line into glyph, kerning and metric tables, and keeps
 * the results in a process-wide cache. loadBMFontConfiguration looks in the cache first and on a
 * miss goes through create, which finds and reads the file and hands its text to initWithText.
 * There the first word of a line picks the parser, and each parser pulls its values out by key, so
 * the order of keys in a line does not matter. Bad or missing numbers fall back to a default; only
 * a missing "common" line or the lack of a usable "page" line fails the load.
 */
#include "text/KTBMFontConfiguration.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTSharedPurge.h"
#include "base/KTString.h"
#include "platform/KTFileUtils.h"

namespace kite {

namespace {

KTDictionary* s_configurations = nullptr;  // file name as passed -> configuration, retained

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The value text of `key` ("x=" and the like): the key must start a word of the line, and the
// value runs to the next blank or the end. False when the line has no such key.
bool findValue(const std::string& line, const char* key, std::string* value) {
    const size_t keyLength = std::char_traits<char>::length(key);
    size_t at = 0;
    while ((at = line.find(key, at)) != std::string::npos) {
        // Without this test "x=" would also match inside a longer key such as "max=". A value is
        // cut at the first blank even within quotes: face="My Font" yields only "My with its
        // opening quote, which is why parsePageLine looks for the quotes itself.
        if (at == 0 || isBlank(line[at - 1])) {
            size_t start = at + keyLength;
            size_t end = start;
            while (end < line.size() && !isBlank(line[end])) ++end;
            *value = line.substr(start, end - start);
            return true;
        }
        // The match lay inside another word; go past it and keep looking, since the real key may
        // follow.
        at += keyLength;
    }
    return false;
}

// An integer key in [low, high]; `fallback` when the key is missing, not a number or out of range.
long intValue(const std::string& line, const char* key, long low, long high, long fallback) {
    std::string text;
    if (!findValue(line, key, &text) || text.empty()) return fallback;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number look out of range.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // Text after the digits is ignored: "12px" reads as 12, while "px" converts nothing and gives
    // the fallback. An out-of-range value is replaced by the fallback, not clamped to the nearer
    // limit.
    if (end == text.c_str() || errno == ERANGE || value < low || value > high) return fallback;
    return value;
}

float floatValue(const std::string& line, const char* key) {
    std::string text;
    if (!findValue(line, key, &text) || text.empty()) return 0.f;
    char* end = nullptr;
    float value = std::strtof(text.c_str(), &end);
    // strtof accepts the word "nan", and NaN is the one value that differs from itself; it becomes
    // 0 so that it cannot spread through the layout sums.
    if (end == text.c_str() || !(value == value)) return 0.f;
    return value;
}

// The first word of the line (the line's kind).
std::string kindOf(const std::string& line) {
    size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    size_t end = start;
    while (end < line.size() && !isBlank(line[end])) ++end;
    return line.substr(start, end - start);
}

constexpr long kIntMin = std::numeric_limits<int>::min();
constexpr long kIntMax = std::numeric_limits<int>::max();
constexpr long kShortMin = std::numeric_limits<int16_t>::min();
constexpr long kShortMax = std::numeric_limits<int16_t>::max();

}  // namespace

KTBMFontConfiguration* KTBMFontConfiguration::create(const char* fntFile) {
    if (!fntFile || !*fntFile) {
        engineLog("KTBMFontConfiguration: no font file name");
        return nullptr;
    }
    const std::string path = KTFileUtils::sharedFileUtils()->fullPathForFilename(fntFile);
    KTString* contents = path.empty() ? nullptr : KTString::createWithContentsOfFile(path.c_str());
    if (!contents) {
        engineLog("KTBMFontConfiguration: cannot read the font file \"%s\"", fntFile);
        return nullptr;
    }
    auto* configuration = new KTBMFontConfiguration();
    // The name goes on as the caller passed it, not as the resolved path, because the atlas image
    // is looked up relative to it.
    if (!configuration->initWithText(contents->getCString(), fntFile)) {
        configuration->release();
        return nullptr;
    }
    configuration->autorelease();
    return configuration;
}

bool KTBMFontConfiguration::initWithText(const std::string& text, const char* fntFile) {
    bool haveCommon = false;
    bool havePage = false;
    size_t start = 0;
    // The bound is inclusive so that a last line without a line feed is still read. For "a\nb" (3
    // characters) start goes 0, 2, 4 and the loop ends; a text ending in a line feed just gives
    // one more empty line, whose kind matches nothing.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Files written on Windows end their lines with CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The whole first word is compared, so a "chars" count line is not mistaken for a "char"
        // line.
        const std::string kind = kindOf(line);
        if (kind == "info") {
            parseInfoLine(line);
        } else if (kind == "common") {
            parseCommonLine(line);
            haveCommon = true;
        } else if (kind == "page") {
            // A refused page line does not undo an earlier good one; the load fails only if none
            // was accepted.
            if (parsePageLine(line, fntFile)) havePage = true;
        } else if (kind == "char") {
            parseCharLine(line);
        } else if (kind == "kerning") {
            parseKerningLine(line);
        }
        // "chars", "kernings" (the counts) and anything else carry nothing the labels use.
        start = end + 1;
    }
    if (!haveCommon) {
        engineLog("KTBMFontConfiguration: \"%s\" has no \"common\" line (line height)", fntFile ? fntFile : "");
        return false;
    }
    if (!havePage) {
        engineLog("KTBMFontConfiguration: \"%s\" names no atlas image (\"page\" line)", fntFile ? fntFile : "");
        return false;
    }
    return true;
}

void KTBMFontConfiguration::parseInfoLine(const std::string& line) {
    std::string text;
    if (!findValue(line, "padding=", &text)) return;
    int values[4] = {0, 0, 0, 0};
    const char* cursor = text.c_str();
    // Takes up to four comma-separated numbers and stops at the first that does not parse, leaving
    // the rest 0: "1,2,3,4" gives top 1, right 2, bottom 3, left 4, while "5" gives top 5 and 0
    // for the others.
    for (int& value : values) {
        char* end = nullptr;
        long v = std::strtol(cursor, &end, 10);
        if (end == cursor) break;
        value = v < kIntMin || v > kIntMax ? 0 : static_cast<int>(v);
        cursor = *end == ',' ? end + 1 : end;
    }
    // The file lists top, right, bottom, left.
    m_padding.top = values[0];
    m_padding.right = values[1];
    m_padding.bottom = values[2];
    m_padding.left = values[3];
}

void KTBMFontConfiguration::parseCommonLine(const std::string& line) {
    m_lineHeight = static_cast<int>(intValue(line, "lineHeight=", kIntMin, kIntMax, 0));
}

bool KTBMFontConfiguration::parsePageLine(const std::string& line, const char* fntFile) {
    const size_t open = line.find('"');
    const size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
    // Fails on no quote, on a single unclosed quote and on an empty name (""). The first quoted
    // text on the line is taken, whatever key it belongs to.
    if (close == std::string::npos || close == open + 1) {
        engineLog("KTBMFontConfiguration: \"%s\": page line without a quoted image name: %s", fntFile ? fntFile : "",
                  line.c_str());
        return false;
    }
    const std::string image = line.substr(open + 1, close - open - 1);
    const char* full = KTFileUtils::sharedFileUtils()->fullPathFromRelativeFile(image.c_str(), fntFile ? fntFile : "");
    if (!full || !*full) {
        engineLog("KTBMFontConfiguration: \"%s\": the image name \"%s\" is refused", fntFile ? fntFile : "",
                  image.c_str());
        return false;
    }
    // Only one page is used: the last page line wins.
    m_atlasName = full;
    return true;
}

void KTBMFontConfiguration::parseCharLine(const std::string& line) {
    BMFontGlyph glyph;
    glyph.id = static_cast<uint32_t>(intValue(line, "id=", 0, 0xFFFFFFFFL, 0));
    glyph.x = floatValue(line, "x=");
    glyph.y = floatValue(line, "y=");
    glyph.width = floatValue(line, "width=");
    glyph.height = floatValue(line, "height=");
    glyph.xoffset = static_cast<int16_t>(intValue(line, "xoffset=", kShortMin, kShortMax, 0));
    glyph.yoffset = static_cast<int16_t>(intValue(line, "yoffset=", kShortMin, kShortMax, 0));
    glyph.xadvance = static_cast<int16_t>(intValue(line, "xadvance=", kShortMin, kShortMax, 0));
    // A later line with the same id replaces the earlier glyph. The id goes into both the table
    // and the character set, and the two must stay in step because the layout draws a character
    // only when it is in both.
    m_glyphs[glyph.id] = glyph;
    m_characterSet.insert(glyph.id);
}

void KTBMFontConfiguration::parseKerningLine(const std::string& line) {
    std::string unused;
    // A pair needs both codes present; otherwise the fallback 0 would file the amount under a
    // character the line never named.
    if (!findValue(line, "first=", &unused) || !findValue(line, "second=", &unused)) return;
    const long first = intValue(line, "first=", kIntMin, kIntMax, 0);
    const long second = intValue(line, "second=", kIntMin, kIntMax, 0);
    const long amount = intValue(line, "amount=", kIntMin, kIntMax, 0);
    // First 65 (0x41) and second 86 (0x56) give the key 0x00410056. The order counts: the reversed
    // pair has a key of its own. A repeated pair keeps the last amount.
    m_kerning[bmfontKerningKey(static_cast<uint32_t>(first), static_cast<uint32_t>(second))] = static_cast<int>(amount);
}

// The pointer leads into the table and stays good while the configuration lives and its glyph is
// not erased; adding glyphs does not move existing entries.
const BMFontGlyph* KTBMFontConfiguration::glyphForCharacter(uint32_t code) const {
    auto found = m_glyphs.find(code);
    return found == m_glyphs.end() ? nullptr : &found->second;
}

int KTBMFontConfiguration::kerningAmountForKey(uint32_t key) const {
    auto found = m_kerning.find(key);
    return found == m_kerning.end() ? 0 : found->second;
}

// The result is borrowed from the cache or the autorelease pool, so a caller that keeps it must
// retain it. The key is the name exactly as passed: two spellings of one path load two
// configurations.
KTBMFontConfiguration* loadBMFontConfiguration(const char* fntFile) {
    if (!fntFile) return nullptr;
    if (!s_configurations) {
        s_configurations = new KTDictionary();
        registerSharedPurge(KTPurgeStage::BitmapFontConfigurations, purgeBMFontConfigurationCache);
        registerCachedDataPurge(KTCachePurgeStage::BitmapFontCache, purgeBMFontConfigurationCache);
    }
    if (auto* cached = static_cast<KTBMFontConfiguration*>(s_configurations->objectForKey(std::string(fntFile))))
        return cached;
    KTBMFontConfiguration* configuration = KTBMFontConfiguration::create(fntFile);
    if (configuration) s_configurations->setObject(configuration, std::string(fntFile));
    return configuration;
}

// Registered for two purge stages, so it must bear being called again: the pointer is cleared, a
// second call does nothing, and the next load starts a new cache.
void purgeBMFontConfigurationCache() {
    if (!s_configurations) return;
    s_configurations->removeAllObjects();
    s_configurations->release();
    s_configurations = nullptr;
}

}  // namespace kite
