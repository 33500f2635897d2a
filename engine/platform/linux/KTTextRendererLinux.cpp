#include "platform/linux/KTTextRendererLinux.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>
#include <sys/stat.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/KTLog.h"
#include "platform/KTFileUtils.h"
#include "platform/KTTextRenderer.h"
#include "platform/KTSharedLibrary.h"

namespace kite {

namespace {

// Colour of the soft shadow under text: black at one third opacity.
constexpr float kShadowAlpha = 1.f / 3.f;
constexpr int kMaxBitmapDimension = 65535;

bool isRegularFile(const std::string& path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string lastComponent(const std::string& name) {
    size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string stemOf(const std::string& file) {
    size_t dot = file.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

bool sameFontName(const char* a, const std::string& b) {
    // "Source Sans Pro Bold", "SourceSansPro-Bold" and "sourcesanspro bold" are one name.
    auto squash = [](const std::string& s) {
        std::string out;
        for (char c : s)
            if (c != ' ' && c != '-' && c != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    return a && squash(a) == squash(b);
}

// fontconfig, FreeType and HarfBuzz are loaded, not linked: a linked library (with what it
// needs: GLib, PCRE2, graphite2, brotli) is mapped and relocated before main at every start,
// and sits in the lookup scope of every symbol the GL driver resolves when the window opens.
// FreeType and HarfBuzz load with the first font opened (the home screen's font opens on the
// image prefetch thread while the window opens); fontconfig the first time a font is looked
// up by family or a character needs a fallback font (the game's own fonts are files under
// res/, so most starts never ask it). Each library is the soname the build found, loaded
// once and never unloaded.
#define KT_FONTCONFIG_FUNCTIONS(X)                                                                  \
    X(FcInit) X(FcPatternCreate) X(FcPatternAddString) X(FcConfigSubstitute) X(FcDefaultSubstitute) \
    X(FcFontMatch) X(FcPatternGetString) X(FcPatternDestroy) X(FcCharSetCreate) X(FcCharSetAddChar)  \
    X(FcPatternAddCharSet) X(FcFontSort) X(FcPatternGetCharSet) X(FcCharSetHasChar)                 \
    X(FcPatternGetInteger) X(FcFontSetDestroy) X(FcCharSetDestroy)
#define KT_FREETYPE_FUNCTIONS(X)                                                                          \
    X(FT_Init_FreeType) X(FT_Done_FreeType) X(FT_New_Face) X(FT_Done_Face) X(FT_Set_Char_Size)           \
    X(FT_Get_Char_Index) X(FT_Load_Glyph) X(FT_Get_Glyph) X(FT_Done_Glyph) X(FT_Glyph_Transform)          \
    X(FT_Glyph_To_Bitmap) X(FT_Glyph_Stroke) X(FT_Stroker_New) X(FT_Stroker_Set) X(FT_Stroker_Done)
#define KT_HARFBUZZ_FUNCTIONS(X)                                                                          \
    X(hb_ft_font_create_referenced) X(hb_ft_font_changed) X(hb_font_destroy) X(hb_shape)                 \
    X(hb_buffer_create) X(hb_buffer_destroy) X(hb_buffer_clear_contents) X(hb_buffer_add_codepoints)    \
    X(hb_buffer_set_direction) X(hb_buffer_guess_segment_properties) X(hb_buffer_get_glyph_infos)       \
    X(hb_buffer_get_glyph_positions) X(hb_unicode_funcs_get_default) X(hb_unicode_general_category)

// ICU's common library (line, word and character boundaries) loads with the first text that
// has to be wrapped. Its C functions carry the library's version in their exported names
// ("ubrk_open_72"); the headers rename each call to that name.
#define KT_ICU_FUNCTIONS(X) \
    X(ubrk_open) X(ubrk_close) X(ubrk_setText) X(ubrk_first) X(ubrk_next) X(u_getIntPropertyValue)

struct TextLibraries {
#define KT_TEXT_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
    KT_FONTCONFIG_FUNCTIONS(KT_TEXT_LIBRARY_MEMBER)
    KT_FREETYPE_FUNCTIONS(KT_TEXT_LIBRARY_MEMBER)
    KT_HARFBUZZ_FUNCTIONS(KT_TEXT_LIBRARY_MEMBER)
    KT_ICU_FUNCTIONS(KT_TEXT_LIBRARY_MEMBER)
#undef KT_TEXT_LIBRARY_MEMBER
};

// The functions of the libraries loaded so far; a member is set once its library loaded.
TextLibraries s_text;
const TextLibraries& lib() { return s_text; }

// Loads `soname`; null, logged with `consequence`, when it cannot be.
void* openTextLibrary(const char* soname, const char* consequence) {
    std::string reason;
    void* handle = openSharedLibrary(soname, &reason);
    if (!handle)
        engineLog("KTTextRenderer: cannot load %s (%s); %s", soname, reason.empty() ? "unknown reason" : reason.c_str(),
                  consequence);
    return handle;
}

// Loads `soname` and resolves the functions `names` lists into s_text; false, logged with
// `consequence`, when the library or one of its functions is missing.
#define KT_LOAD_TEXT_LIBRARY(soname, names, consequence)                \
    [] {                                                                \
        const char* library = soname;                                   \
        void* handle = openTextLibrary(library, consequence);           \
        if (!handle) return false;                                      \
        names(KT_RESOLVE_TEXT_FUNCTION) return true;                    \
    }()
#define KT_RESOLVE_TEXT_FUNCTION(name)                                  \
    if (!resolveSharedFunction(handle, #name, s_text.name)) {           \
        engineLog("KTTextRenderer: %s lacks %s", library, #name);       \
        return false;                                                   \
    }

// FreeType and HarfBuzz, loaded once (thread-safe); false when either cannot be: no text is
// then drawn or measured, as when FreeType cannot start.
bool fontLibrariesLoaded() {
    static const bool loaded =
        KT_LOAD_TEXT_LIBRARY(KT_FREETYPE_SONAME, KT_FREETYPE_FUNCTIONS, "no text can be drawn") &&
        KT_LOAD_TEXT_LIBRARY(KT_HARFBUZZ_SONAME, KT_HARFBUZZ_FUNCTIONS, "no text can be drawn");
    return loaded;
}

// ICU's break iterator functions, loaded once; false, said once in the log, when they cannot be:
// lines then break only after spaces, or between characters.
bool icuLoaded() {
    static const bool loaded = [] {
        const char* library = KT_ICU_SONAME;
        void* handle = openTextLibrary(library, "lines break only after spaces");
        if (!handle) return false;
#define KT_RESOLVE_ICU_FUNCTION(name)                                                             \
    if (!resolveSharedFunction(handle, (std::string(#name) + "_" U_ICU_VERSION_SHORT).c_str(), s_text.name)) { \
        engineLog("KTTextRenderer: %s lacks %s; lines break only after spaces", library, #name);     \
        return false;                                                                           \
    }
        KT_ICU_FUNCTIONS(KT_RESOLVE_ICU_FUNCTION)
#undef KT_RESOLVE_ICU_FUNCTION
        return true;
    }();
    return loaded;
}

// fontconfig's functions once the library is loaded and initialised; null, said once in the
// log, when it cannot be: installed fonts are then not found, as when fontconfig knows none.
const TextLibraries* fontconfig() {
    static const bool loaded = [] {
        if (!KT_LOAD_TEXT_LIBRARY(KT_FONTCONFIG_SONAME, KT_FONTCONFIG_FUNCTIONS, "installed fonts are not looked up"))
            return false;
        if (s_text.FcInit() != FcTrue) {
            engineLog("KTTextRenderer: fontconfig could not start; installed fonts are not looked up");
            return false;
        }
        return true;
    }();
    return loaded ? &s_text : nullptr;
}

// The file fontconfig matches for the pattern, and whether the match is the font asked for.
std::string fontconfigMatch(const std::string& family, const char* style, bool requireName, const std::string& name) {
    const TextLibraries* fc = fontconfig();
    if (!fc) return std::string();
    FcPattern* pattern = fc->FcPatternCreate();
    fc->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (style) fc->FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>(style));
    fc->FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    fc->FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = fc->FcFontMatch(nullptr, pattern, &result);
    std::string path;
    if (match) {
        bool accepted = !requireName;
        for (const char* key : {FC_FAMILY, FC_FULLNAME, FC_POSTSCRIPT_NAME}) {
            FcChar8* value = nullptr;
            for (int i = 0; !accepted && fc->FcPatternGetString(match, key, i, &value) == FcResultMatch; ++i) {
                const char* text = reinterpret_cast<const char*>(value);
                if (sameFontName(text, name)) accepted = true;
                // "Family-Style": the family matched and the style is what was asked for.
                if (style && std::strcmp(key, FC_FAMILY) == 0 && sameFontName(text, family)) {
                    FcChar8* matchedStyle = nullptr;
                    if (fc->FcPatternGetString(match, FC_STYLE, 0, &matchedStyle) == FcResultMatch &&
                        sameFontName(reinterpret_cast<const char*>(matchedStyle), style))
                        accepted = true;
                }
            }
        }
        FcChar8* file = nullptr;
        if (accepted && fc->FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            path = reinterpret_cast<const char*>(file);
        fc->FcPatternDestroy(match);
    }
    fc->FcPatternDestroy(pattern);
    return isRegularFile(path) ? path : std::string();
}

std::string resourceFontFile(const std::string& fontName) {
    const std::string file = lastComponent(fontName);
    const std::string stem = stemOf(file);
    std::vector<std::string> names;
    if (file != stem) names.push_back(fontName);
    if (file != stem) names.push_back("fonts/" + file);
    names.push_back("fonts/" + stem + ".ttf");
    names.push_back("fonts/" + stem + ".otf");
    names.push_back(stem + ".ttf");
    names.push_back(stem + ".otf");
    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    for (const std::string& name : names) {
        std::string full = files->fullPathForFilename(name.c_str());
        if (isRegularFile(full)) return full;
    }
    if (const char* resDir = std::getenv("KITE_RES_DIR")) {
        for (const char* ext : {"", ".ttf", ".otf"}) {
            std::string candidate = std::string(resDir) + "/fonts/" + (*ext ? stem + ext : file);
            if ((*ext || file != stem) && isRegularFile(candidate)) return candidate;
        }
    }
    return std::string();
}

std::string exactFontFile(const std::string& fontName) {
    if (fontName.empty()) return std::string();
    std::string path = resourceFontFile(fontName);
    if (!path.empty()) return path;
    const std::string stem = stemOf(lastComponent(fontName));
    if (stem.empty()) return std::string();
    path = fontconfigMatch(stem, nullptr, true, stem);
    if (path.empty()) {
        size_t dash = stem.find_last_of('-');
        if (dash != std::string::npos && dash > 0 && dash + 1 < stem.size())
            path = fontconfigMatch(stem.substr(0, dash), stem.c_str() + dash + 1, true, stem);
    }
    return path;
}

std::string systemFontFile() {
    static std::string path;
    if (path.empty()) {
        path = fontconfigMatch("DejaVu Sans", nullptr, true, "DejaVu Sans");
        if (path.empty()) path = fontconfigMatch("sans-serif", nullptr, false, "");
        if (path.empty() && isRegularFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
            path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    }
    return path;
}

// ---- Faces --------------------------------------------------------------------------------

struct Face {
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    float size = 0.f;  // the char size last set, pixels per em
    std::string path;
};

// Every face opened stays open for the life of the process (labels ask for the same few
// fonts again and again); the library and faces are closed at exit.
class FaceCache {
public:
    ~FaceCache() {
        for (auto& entry : m_faces) {
            if (entry.second.font) lib().hb_font_destroy(entry.second.font);
            if (entry.second.face) lib().FT_Done_Face(entry.second.face);
        }
        if (m_library) lib().FT_Done_FreeType(m_library);
    }

    // `index` picks the face inside a font collection (".ttc").
    Face* faceForFile(const std::string& path, int index = 0) {
        const std::string key = path + "#" + std::to_string(index);
        auto found = m_faces.find(key);
        if (found != m_faces.end()) return found->second.face ? &found->second : nullptr;
        Face& slot = m_faces[key];
        if (!m_library && (!fontLibrariesLoaded() || lib().FT_Init_FreeType(&m_library) != 0)) {
            m_library = nullptr;
            engineLog("KTTextRenderer: FreeType cannot start");
            return nullptr;
        }
        if (lib().FT_New_Face(m_library, path.c_str(), index, &slot.face) != 0) {
            slot.face = nullptr;
            engineLog("KTTextRenderer: cannot open font file \"%s\" (face %d)", path.c_str(), index);
            return nullptr;
        }
        slot.font = lib().hb_ft_font_create_referenced(slot.face);
        slot.path = path;
        return &slot;
    }

    std::map<std::string, std::string> resolved;
    // Per character the primary font lacks: the font that has it (null: none has it).
    std::map<uint32_t, Face*> fallbacks;
    // The fallback fonts found so far, in the order they were first needed.
    std::vector<Face*> fallbackFaces;

private:
    FT_Library m_library = nullptr;
    std::map<std::string, Face> m_faces;
};

FaceCache& faceCache() {
    static FaceCache cache;
    return cache;
}

// The faces, their FreeType library and HarfBuzz fonts are shared: text is laid out by one
// thread at a time (a font may be opened ahead on another, warmUpFontFile).
std::recursive_mutex& textLock() {
    static std::recursive_mutex lock;
    return lock;
}

bool setFaceSize(Face* face, float size) {
    if (face->size == size) return true;
    if (lib().FT_Set_Char_Size(face->face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.f)), 72, 72) != 0) return false;
    lib().hb_ft_font_changed(face->font);
    face->size = size;
    return true;
}

// The installed font that fontconfig ranks first for sans-serif text among those that have
// the character; empty file name when none has it.
std::pair<std::string, int> fontconfigFileForCharacter(uint32_t codepoint) {
    const TextLibraries* fc = fontconfig();
    if (!fc) return {std::string(), 0};
    FcPattern* pattern = fc->FcPatternCreate();
    fc->FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcCharSet* wanted = fc->FcCharSetCreate();
    fc->FcCharSetAddChar(wanted, codepoint);
    fc->FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    fc->FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    fc->FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = fc->FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    std::pair<std::string, int> found{std::string(), 0};
    for (int i = 0; fonts && i < fonts->nfont && found.first.empty(); ++i) {
        FcCharSet* charset = nullptr;
        if (fc->FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch ||
            !fc->FcCharSetHasChar(charset, codepoint))
            continue;
        FcChar8* file = nullptr;
        int index = 0;
        if (fc->FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        fc->FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
        const std::string path = reinterpret_cast<const char*>(file);
        if (isRegularFile(path)) found = {path, index};
    }
    if (fonts) fc->FcFontSetDestroy(fonts);
    fc->FcCharSetDestroy(wanted);
    fc->FcPatternDestroy(pattern);
    return found;
}

Face* fallbackFace(uint32_t codepoint) {
    FaceCache& cache = faceCache();
    auto known = cache.fallbacks.find(codepoint);
    if (known != cache.fallbacks.end()) return known->second;
    // A font already in use for the same script usually has the character too; asking
    // fontconfig to rank every font for each new ideograph would be slow.
    for (Face* face : cache.fallbackFaces) {
        if (lib().FT_Get_Char_Index(face->face, codepoint) != 0) {
            cache.fallbacks[codepoint] = face;
            return face;
        }
    }
    std::pair<std::string, int> file = fontconfigFileForCharacter(codepoint);
    Face* face = file.first.empty() ? nullptr : cache.faceForFile(file.first, file.second);
    if (face && lib().FT_Get_Char_Index(face->face, codepoint) == 0) face = nullptr;
    if (face && std::find(cache.fallbackFaces.begin(), cache.fallbackFaces.end(), face) == cache.fallbackFaces.end())
        cache.fallbackFaces.push_back(face);
    cache.fallbacks[codepoint] = face;
    return face;
}

// ---- Layout -------------------------------------------------------------------------------

struct Glyph {
    Face* face;
    unsigned index;
    float x;  // pen position from the line start, pixels
    float y;  // offset above the baseline, pixels
};

struct Line {
    std::vector<Glyph> glyphs;
    float width = 0.f;
    std::string text;  // UTF-8, logical order
    bool rightToLeft = false;  // the line's paragraph runs right to left
};

// Code points of UTF-8 text; a malformed byte becomes U+FFFD. With `offsets`, also the byte
// offset at which each code point starts.
std::vector<uint32_t> decodeUtf8(const char* text, size_t length, std::vector<size_t>* offsets = nullptr) {
    std::vector<uint32_t> out;
    out.reserve(length);
    if (offsets) offsets->clear();
    size_t i = 0;
    while (i < length) {
        if (offsets) offsets->push_back(i);
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t count = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (count == 0 || i + count > length) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = count == 1 ? lead : lead & (0x7Fu >> count);
        bool valid = true;
        for (size_t k = 1; k < count; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += count;
    }
    return out;
}

FriBidiParType paragraphDirection(const std::vector<uint32_t>& codepoints) {
    if (codepoints.empty()) return FRIBIDI_PAR_LTR;
    std::vector<FriBidiCharType> types(codepoints.size());
    fribidi_get_bidi_types(codepoints.data(), static_cast<FriBidiStrIndex>(codepoints.size()), types.data());
    FriBidiParType direction = fribidi_get_par_direction(types.data(), static_cast<FriBidiStrIndex>(types.size()));
    return direction == FRIBIDI_PAR_RTL || direction == FRIBIDI_PAR_WRTL ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
}

// Embedding level of every code point of one line (odd: right to left).
std::vector<FriBidiLevel> bidiLevels(const std::vector<uint32_t>& codepoints, FriBidiParType base) {
    const auto n = static_cast<FriBidiStrIndex>(codepoints.size());
    std::vector<FriBidiLevel> levels(codepoints.size(), base == FRIBIDI_PAR_RTL ? 1 : 0);
    if (n == 0) return levels;
    std::vector<FriBidiCharType> types(codepoints.size());
    std::vector<FriBidiBracketType> brackets(codepoints.size());
    fribidi_get_bidi_types(codepoints.data(), n, types.data());
    fribidi_get_bracket_types(codepoints.data(), n, types.data(), brackets.data());
    FriBidiParType direction = base;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, levels.data()) == 0)
        std::fill(levels.begin(), levels.end(), base == FRIBIDI_PAR_RTL ? 1 : 0);
    return levels;
}

// Invisible format characters: zero width space, direction marks, embeddings and isolates,
// word joiner, byte order mark. They draw nothing, so they need no font of their own.
bool isInvisibleFormat(uint32_t cp) {
    return cp == 0x200B || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || cp == 0x2060 ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

bool isMarkOrJoiner(uint32_t cp) {
    if (cp == 0x200C || cp == 0x200D || (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF)) return true;
    if (isInvisibleFormat(cp)) return true;
    if (!fontLibrariesLoaded()) return false;
    hb_unicode_general_category_t category = lib().hb_unicode_general_category(lib().hb_unicode_funcs_get_default(), cp);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

// The face that draws `cp`: the primary font when it has the character, else a font that
// has it; marks, joiners and invisible format characters stay with the character before them.
Face* faceForCharacter(Face* primary, Face* previous, uint32_t cp) {
    if (previous && isMarkOrJoiner(cp)) return previous;
    if (isInvisibleFormat(cp)) return primary;
    if (lib().FT_Get_Char_Index(primary->face, cp) != 0) return primary;
    if (cp < 0x20 || cp == 0x7F) return primary;
    Face* fallback = fallbackFace(cp);
    return fallback ? fallback : primary;
}

struct Run {
    size_t start;
    size_t length;
    FriBidiLevel level;
    Face* face;
};

// Splits the line into runs of one embedding level and one face, in logical order.
std::vector<Run> itemize(Face* primary, const std::vector<uint32_t>& codepoints, const std::vector<FriBidiLevel>& levels) {
    std::vector<Run> runs;
    Face* previous = nullptr;
    for (size_t i = 0; i < codepoints.size(); ++i) {
        Face* face = faceForCharacter(primary, previous, codepoints[i]);
        if (runs.empty() || runs.back().level != levels[i] || runs.back().face != face)
            runs.push_back(Run{i, 0, levels[i], face});
        ++runs.back().length;
        previous = face;
    }
    return runs;
}

// Display order of the runs: from the highest level down to the lowest odd one (the lowest
// level, or the odd level above it when it is even), every maximal sequence of runs at that
// level or above is reversed.
std::vector<Run> visualOrder(std::vector<Run> runs) {
    if (runs.empty()) return runs;
    int highest = runs[0].level;
    int lowest = runs[0].level;
    for (const Run& run : runs) {
        highest = std::max(highest, static_cast<int>(run.level));
        lowest = std::min(lowest, static_cast<int>(run.level));
    }
    for (int level = highest; level >= (lowest | 1); --level) {
        size_t i = 0;
        while (i < runs.size()) {
            if (runs[i].level < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= level) ++j;
            std::reverse(runs.begin() + static_cast<long>(i), runs.begin() + static_cast<long>(j));
            i = j;
        }
    }
    return runs;
}

// Shapes one line: bidi levels (FriBidi), font runs with per-character fallback, each run
// shaped by HarfBuzz, runs placed left to right in display order. With `advances` (one per
// byte of the text), the advance of each glyph is also added at the first byte of the code
// point it was shaped from: what each piece of the text takes of the line's width.
void shape(Face& primary, const char* text, size_t length, FriBidiParType base, float size, Line* line,
           std::vector<float>* advances = nullptr) {
    line->glyphs.clear();
    line->width = 0.f;
    if (advances) advances->assign(length, 0.f);
    if (length == 0) return;
    std::vector<size_t> offsets;
    const std::vector<uint32_t> codepoints = decodeUtf8(text, length, advances ? &offsets : nullptr);
    const std::vector<FriBidiLevel> levels = bidiLevels(codepoints, base);
    const std::vector<Run> runs = visualOrder(itemize(&primary, codepoints, levels));
    line->glyphs.reserve(codepoints.size());
    float pen = 0.f;
    hb_buffer_t* buffer = lib().hb_buffer_create();
    for (const Run& run : runs) {
        if (!setFaceSize(run.face, size)) continue;
        lib().hb_buffer_clear_contents(buffer);
        lib().hb_buffer_add_codepoints(buffer, codepoints.data(), static_cast<int>(codepoints.size()),
                                 static_cast<unsigned>(run.start), static_cast<int>(run.length));
        lib().hb_buffer_set_direction(buffer, run.level % 2 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        lib().hb_buffer_guess_segment_properties(buffer);
        lib().hb_shape(run.face->font, buffer, nullptr, 0);
        unsigned count = 0;
        hb_glyph_info_t* infos = lib().hb_buffer_get_glyph_infos(buffer, &count);
        hb_glyph_position_t* positions = lib().hb_buffer_get_glyph_positions(buffer, &count);
        float penY = 0.f;
        for (unsigned i = 0; i < count; ++i) {
            line->glyphs.push_back(Glyph{run.face, infos[i].codepoint, pen + positions[i].x_offset / 64.f,
                                         penY + positions[i].y_offset / 64.f});
            if (advances && infos[i].cluster < offsets.size())
                (*advances)[offsets[infos[i].cluster]] += positions[i].x_advance / 64.f;
            pen += positions[i].x_advance / 64.f;
            penY += positions[i].y_advance / 64.f;
        }
    }
    lib().hb_buffer_destroy(buffer);
    line->width = pen;
}

// ---- Line breaking ------------------------------------------------------------------------

bool isLanguage(const std::string& language, const char* code) {
    const size_t n = std::strlen(code);
    return language.compare(0, n, code) == 0 && (language.size() == n || language[n] == '-' || language[n] == '_');
}

// Where lines may end, by the Unicode line breaking algorithm as ICU gives it. The root rules
// are the strict set (no line starts with a small kana or a prolonged-sound mark) and find
// Thai word ends with ICU's dictionary. Japanese lines also keep phrases whole where they can
// (ICU's phrase breaks); Korean lines keep words whole (no break between two letters or
// digits, as CSS's word-break: keep-all; ICU 72 has no such option); Czech and Polish lines
// do not end with a one-letter word. A phrase or word wider than the line, or a line that
// cannot be filled otherwise, falls back to the root rules. The words a language's list holds
// (setTextLanguageWords) are kept whole under both.
enum class Boundary { kLine, kRootLine, kCharacter };

// A text in UTF-16 for ICU, with the UTF-8 byte offset of each unit and of the end.
struct Utf16Text {
    std::vector<UChar> units;
    std::vector<size_t> offsets;
};

Utf16Text toUtf16(const std::string& text, size_t from, size_t to) {
    Utf16Text out;
    out.units.reserve(to - from);
    out.offsets.reserve(to - from + 1);
    size_t i = from;
    while (i < to) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t count = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        uint32_t cp = 0xFFFD;
        if (count == 0 || i + count > to) {
            count = 1;
        } else {
            cp = count == 1 ? lead : lead & (0x7Fu >> count);
            for (size_t k = 1; k < count; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                if ((next & 0xC0) != 0x80) {
                    cp = 0xFFFD;
                    count = 1;
                    break;
                }
                cp = (cp << 6) | (next & 0x3F);
            }
        }
        if (cp >= 0x10000) {
            out.units.push_back(static_cast<UChar>(0xD800 + ((cp - 0x10000) >> 10)));
            out.offsets.push_back(i);
            out.units.push_back(static_cast<UChar>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            out.offsets.push_back(i);
        } else {
            out.units.push_back(static_cast<UChar>(cp));
            out.offsets.push_back(i);
        }
        i += count;
    }
    out.offsets.push_back(to);
    return out;
}

bool s_breakIteratorsFailForTesting = false;

// One ICU iterator of each kind, opened when first needed and kept (text is laid out by one
// thread at a time); the line iterator is opened again when the language changes. When ICU
// cannot open one, that is said once and no iterator is asked for again: lines then break
// only after spaces.
class BreakIterators {
public:
    ~BreakIterators() { closeAll(); }

    void setLanguage(const std::string& language) {
        if (language == m_language) return;
        m_language = language;
        UBreakIterator*& line = m_iterators[static_cast<int>(Boundary::kLine)];
        if (line) lib().ubrk_close(line);
        line = nullptr;
        findWords();
    }
    void setWords(const std::string& language, std::vector<std::string> words) {
        // Longest first: where two listed words start at one place, the longer is the word.
        words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
        std::stable_sort(words.begin(), words.end(),
                         [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        if (words.empty())
            m_wordLists.erase(language);
        else
            m_wordLists[language] = std::move(words);
        findWords();
    }
    bool languageHasOwnBreaks() const {
        return isLanguage(m_language, "ja") || keepsWordsWhole() || keepsOneLetterWords();
    }
    bool keepsWordsWhole() const { return isLanguage(m_language, "ko"); }
    // Czech and Polish set a one-letter preposition or conjunction on the line of the word it
    // belongs to.
    bool keepsOneLetterWords() const { return isLanguage(m_language, "cs") || isLanguage(m_language, "pl"); }
    // The words of the current language's list, longest first; null when it has none.
    const std::vector<std::string>* words() const { return m_words; }

    // Null when ICU is missing or cannot open iterators.
    UBreakIterator* get(Boundary kind) {
        UBreakIterator*& slot = m_iterators[static_cast<int>(kind)];
        if (slot || m_openFailed || !icuLoaded()) return slot;
        const bool phrases = kind == Boundary::kLine && isLanguage(m_language, "ja");
        const char* locale = phrases ? "ja@lb=strict;lw=phrase" : "";
        UErrorCode status = U_ZERO_ERROR;
        if (s_breakIteratorsFailForTesting)
            status = U_MISSING_RESOURCE_ERROR;
        else
            slot = lib().ubrk_open(kind == Boundary::kCharacter ? UBRK_CHARACTER : UBRK_LINE, locale, nullptr, 0, &status);
        if (U_FAILURE(status)) {
            if (slot) lib().ubrk_close(slot);
            slot = nullptr;
            m_openFailed = true;
            engineLog("KTTextRenderer: ICU cannot open a break iterator for \"%s\" (error %d); lines break only after "
                      "spaces",
                      locale, static_cast<int>(status));
        }
        return slot;
    }

    // Closes every iterator and forgets a failure to open one.
    void reset() {
        closeAll();
        m_openFailed = false;
    }

private:
    void closeAll() {
        for (UBreakIterator*& iterator : m_iterators) {
            if (iterator) lib().ubrk_close(iterator);
            iterator = nullptr;
        }
    }

    // The list given for the current language's tag or for the tag it narrows ("th" for "th-TH").
    void findWords() {
        m_words = nullptr;
        for (const auto& list : m_wordLists)
            if (isLanguage(m_language, list.first.c_str())) m_words = &list.second;
    }

    std::string m_language;
    UBreakIterator* m_iterators[3] = {nullptr, nullptr, nullptr};
    bool m_openFailed = false;
    std::map<std::string, std::vector<std::string>> m_wordLists;
    const std::vector<std::string>* m_words = nullptr;
};

BreakIterators& breakIterators() {
    static BreakIterators iterators;
    return iterators;
}

// The code point that starts at byte `at` of `text` (U+FFFD when malformed).
uint32_t codePointAt(const std::string& text, size_t at) {
    size_t end = at + 1;
    while (end < text.size() && end < at + 4 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    const std::vector<uint32_t> decoded = decodeUtf8(text.data() + at, end - at);
    return decoded.empty() ? 0xFFFD : decoded.front();
}

bool isLetterOrDigit(uint32_t cp) {
    switch (lib().hb_unicode_general_category(lib().hb_unicode_funcs_get_default(), cp)) {
        case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER:
        case HB_UNICODE_GENERAL_CATEGORY_LETTER_NUMBER:
        case HB_UNICODE_GENERAL_CATEGORY_OTHER_NUMBER:
            return true;
        default:
            return false;
    }
}

// Whether a line may not end at byte `at` of `text` (from < at) when words are kept whole:
// the character before (past its marks) and the one after are both letters or digits.
bool insideWord(const std::string& text, size_t from, size_t at) {
    if (!fontLibrariesLoaded() || !isLetterOrDigit(codePointAt(text, at))) return false;
    size_t before = at;
    while (before > from) {
        --before;
        while (before > from && (static_cast<unsigned char>(text[before]) & 0xC0) == 0x80) --before;
        const uint32_t cp = codePointAt(text, before);
        if (!isMarkOrJoiner(cp) || isInvisibleFormat(cp)) return isLetterOrDigit(cp);
    }
    return false;
}

// The byte offset at which the code point before byte `at` of `text` starts (at > from).
size_t previousCodePoint(const std::string& text, size_t from, size_t at) {
    --at;
    while (at > from && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

// Whether a line that ends at byte `at` of `text` (from < at) ends with a one-letter word of
// Czech or Polish: the spaces before `at` follow a lone v, k, s, z, o, u, a, i or w (either
// case) that starts the text or follows something that is not a letter or digit.
bool endsWithOneLetterWord(const std::string& text, size_t from, size_t at) {
    size_t end = at;
    while (end > from && text[end - 1] == ' ') --end;
    if (end == at || end == from || std::string_view("vkszouaiwVKSZOUAIW").find(text[end - 1]) == std::string_view::npos)
        return false;
    const size_t letter = end - 1;
    if (letter == from) return true;
    const uint32_t before = codePointAt(text, previousCodePoint(text, from, letter));
    if (before < 0x80) return !std::isalnum(static_cast<int>(before));
    return fontLibrariesLoaded() && !isLetterOrDigit(before) && !isMarkOrJoiner(before);
}

// Whether the character is of a script written without spaces between words whose line breaks
// a dictionary finds (Thai, Lao, Khmer, Myanmar: line break class SA).
bool isComplexContext(uint32_t cp) {
    return lib().u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_LINE_BREAK) == U_LB_COMPLEX_CONTEXT;
}

// The places where the listed words (longest first) occur in text[from, to), as [start, end)
// byte ranges in order, none overlapping: scanning ahead, the first word that starts at a place
// (the longest of those that do) is taken, and the scan goes on after it.
std::vector<std::pair<size_t, size_t>> listedWordSpans(const std::vector<std::string>& words, const std::string& text,
                                                       size_t from, size_t to) {
    const char* const begin = text.data() + from;
    const size_t size = to - from;
    // The length of the longest word starting at each place (0: none); one search per word
    // (memmem: linear, and quick where every third byte starts a Thai letter).
    std::vector<uint32_t> longest;
    for (const std::string& word : words) {
        for (size_t at = 0; at + word.size() <= size;) {
            const void* found = memmem(begin + at, size - at, word.data(), word.size());
            if (!found) break;
            at = static_cast<size_t>(static_cast<const char*>(found) - begin);
            if (longest.empty()) longest.assign(size, 0);
            if (longest[at] == 0) longest[at] = static_cast<uint32_t>(word.size());
            ++at;
        }
    }
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t at = 0; at < longest.size(); ++at) {
        if (longest[at] == 0) continue;
        spans.emplace_back(from + at, from + at + longest[at]);
        at += longest[at] - 1;
    }
    return spans;
}

// Keeps the listed words of text[from, to) whole in `breaks` (ascending offsets): where the
// segmentation put a break inside one, those breaks move to its edges, each edge taken where
// the characters on both sides are of a dictionary-broken script and the one after is no mark
// (as the word's end in a dictionary would give); a word with no break inside gains none at its
// edges, as it may be the start of a longer word. One pass over breaks and words.
void keepListedWordsWhole(const std::vector<std::string>& words, const std::string& text, size_t from, size_t to,
                          std::vector<size_t>* breaks) {
    const std::vector<std::pair<size_t, size_t>> spans = listedWordSpans(words, text, from, to);
    if (spans.empty()) return;
    auto breaksAtEdge = [&](size_t at) {
        if (at <= from || at >= to) return false;
        const uint32_t after = codePointAt(text, at);
        size_t before = previousCodePoint(text, from, at);
        while (before > from && isMarkOrJoiner(codePointAt(text, before))) before = previousCodePoint(text, from, before);
        return isComplexContext(after) && isComplexContext(codePointAt(text, before)) && !isMarkOrJoiner(after);
    };
    std::vector<size_t> kept;
    kept.reserve(breaks->size() + 2 * spans.size());
    auto keep = [&](size_t at) {
        if (kept.empty() || kept.back() < at) kept.push_back(at);
    };
    size_t next = 0;
    for (const auto& span : spans) {
        while (next < breaks->size() && (*breaks)[next] <= span.first) keep((*breaks)[next++]);
        bool cut = false;
        for (; next < breaks->size() && (*breaks)[next] < span.second; ++next) cut = true;
        if (!cut) continue;
        if (breaksAtEdge(span.first)) keep(span.first);
        if (breaksAtEdge(span.second)) keep(span.second);
    }
    while (next < breaks->size()) keep((*breaks)[next++]);
    breaks->swap(kept);
}

// Byte offsets in (from, to] at which a line of text[from, to) may end, ascending, `to` last.
// Without ICU: after each run of spaces for lines, before every code point that is not a mark
// for characters.
std::vector<size_t> boundaries(Boundary kind, const std::string& text, size_t from, size_t to) {
    std::vector<size_t> out;
    UBreakIterator* iterator = from < to ? breakIterators().get(kind) : nullptr;
    if (iterator) {
        const Utf16Text units = toUtf16(text, from, to);
        UErrorCode status = U_ZERO_ERROR;
        lib().ubrk_setText(iterator, units.units.data(), static_cast<int32_t>(units.units.size()), &status);
        if (U_SUCCESS(status)) {
            const bool line = kind == Boundary::kLine;
            const bool wholeWords = line && breakIterators().keepsWordsWhole();
            const bool oneLetterWords = line && breakIterators().keepsOneLetterWords();
            lib().ubrk_first(iterator);
            for (int32_t at = lib().ubrk_next(iterator); at != UBRK_DONE; at = lib().ubrk_next(iterator)) {
                if (at <= 0 || static_cast<size_t>(at) >= units.units.size()) continue;
                const size_t offset = units.offsets[at];
                if (wholeWords && insideWord(text, from, offset)) continue;
                if (oneLetterWords && endsWithOneLetterWord(text, from, offset)) continue;
                out.push_back(offset);
            }
            if (kind != Boundary::kCharacter && breakIterators().words())
                keepListedWordsWhole(*breakIterators().words(), text, from, to, &out);
            out.push_back(to);
            return out;
        }
    }
    if (kind != Boundary::kCharacter) {
        for (size_t i = from + 1; i < to; ++i)
            if (text[i - 1] == ' ' && text[i] != ' ') out.push_back(i);
    } else if (!fontLibrariesLoaded()) {
        for (size_t i = from + 1; i < to; ++i)
            if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) out.push_back(i);
    } else {
        const std::vector<uint32_t> codepoints = decodeUtf8(text.data() + from, to - from);
        const Utf16Text offsets = toUtf16(text, from, to);
        size_t unit = 0;
        for (uint32_t cp : codepoints) {
            if (unit > 0 && !isMarkOrJoiner(cp)) out.push_back(offsets.offsets[unit]);
            unit += cp >= 0x10000 ? 2 : 1;
        }
    }
    out.push_back(to);
    return out;
}

// Greedy wrap of one paragraph (no "\n" inside) to maxWidth pixels: each line takes as much
// as fits up to a line break opportunity; the spaces at a wrap belong to neither line. A
// stretch between two opportunities that is wider than a whole line is broken inside: a
// Japanese phrase or a Korean word at the root rules' opportunities, anything else between
// characters (grapheme clusters), at least one character a line.
//
// A line costs about its own length however long the stretch it is taken from: a candidate
// line much longer than a line is expected to be is not shaped whole while a shorter part of
// the paragraph from the line's start (the reach) is already wider than the box; the
// opportunities inside a stretch are found once for the stretch; and the farthest of them that
// fits is looked for from the widths the reach gives each character, then checked by shaping.
void wrapParagraph(Face& face, const std::string& text, float maxWidth, float size, std::vector<Line>* lines) {
    const FriBidiParType base = paragraphDirection(decodeUtf8(text.data(), text.size()));
    auto trimmedEnd = [&](size_t from, size_t to) {
        while (to > from && text[to - 1] == ' ') --to;
        return to;
    };
    Line line;
    if (text.empty() || maxWidth >= static_cast<float>(INT_MAX)) {
        shape(face, text.data(), text.size(), base, size, &line);
        line.text = text;
        line.rightToLeft = base == FRIBIDI_PAR_RTL;
        lines->push_back(std::move(line));
        return;
    }
    const std::vector<size_t> breaks = boundaries(Boundary::kLine, text, 0, text.size());
    // The bytes a line is expected to hold at most: eight per em of the box for the first line,
    // then twice those of the line before.
    const size_t firstExpected = 16 + static_cast<size_t>(maxWidth / size * 8.f);
    size_t expected = firstExpected;
    // The opportunities inside the stretch that ends at `to`, found when its first line needed them.
    struct Inside {
        size_t to = 0;
        std::vector<size_t> at;
    };
    Inside rootInside;
    Inside characterInside;
    Line reachLine;
    std::vector<float> advances;
    std::vector<float> widthBefore;  // by byte from the line's start: the width of the reach up to there
    size_t next = 0;  // the first break after the line start
    size_t start = 0;
    while (start < text.size()) {
        while (breaks[next] <= start) ++next;
        size_t best = 0;
        Line bestLine;
        size_t reach = 0;  // [start, reach) is shaped into widthBefore; 0: not yet
        bool reachTooWide = false;
        auto measureReach = [&] {
            if (reach != 0) return;
            for (size_t length = expected;; length *= 2) {
                size_t end = std::min(text.size(), start + length);
                while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
                shape(face, text.data() + start, end - start, base, size, &reachLine, &advances);
                reach = end;
                reachTooWide = reachLine.width > maxWidth;
                if (reachTooWide || end == text.size()) break;
            }
            widthBefore.assign(advances.size() + 1, 0.f);
            for (size_t i = 0; i < advances.size(); ++i) widthBefore[i + 1] = widthBefore[i] + advances[i];
        };
        // Whether the line that ends at `pos` fits; when it might, it is shaped into `line`.
        auto fits = [&](size_t pos) {
            const size_t end = trimmedEnd(start, pos);
            if (end - start > expected) {
                measureReach();
                if (reachTooWide && end > reach) return false;
            }
            shape(face, text.data() + start, end - start, base, size, &line);
            return line.width <= maxWidth;
        };
        auto take = [&](size_t pos) {
            best = pos;
            std::swap(bestLine, line);  // `line` keeps a buffer to shape the next candidate into
        };
        for (size_t i = next; i < breaks.size() && fits(breaks[i]); ++i) take(breaks[i]);
        // The farthest of the stretch's own opportunities whose line fits; with `atLeastOne` the
        // first is taken even when it does not.
        auto inside = [&](Boundary kind, Inside* found, bool atLeastOne) {
            if (found->to != breaks[next]) {
                found->at = boundaries(kind, text, start, breaks[next]);
                found->to = breaks[next];
            }
            const auto first = std::upper_bound(found->at.begin(), found->at.end(), start);
            const auto last = found->at.end();
            if (first == last) return;
            measureReach();
            auto at = first;
            while (at != last && *at <= reach && widthBefore[trimmedEnd(start, *at) - start] <= maxWidth) ++at;
            if (at != first) --at;  // the last the reach's widths put within the box, else the first
            // Checked by shaping: onwards while the lines fit, else back until one does.
            if (fits(*at)) {
                take(*at);
                for (++at; at != last && fits(*at); ++at) take(*at);
            } else {
                while (at != first)
                    if (fits(*--at)) {
                        take(*at);
                        break;
                    }
            }
            if (best == 0 && atLeastOne) {
                shape(face, text.data() + start, trimmedEnd(start, *first) - start, base, size, &line);
                take(*first);
            }
        };
        if (best == 0 && breakIterators().languageHasOwnBreaks()) inside(Boundary::kRootLine, &rootInside, false);
        if (best == 0) inside(Boundary::kCharacter, &characterInside, true);
        bestLine.text = text.substr(start, trimmedEnd(start, best) - start);
        bestLine.rightToLeft = base == FRIBIDI_PAR_RTL;
        lines->push_back(std::move(bestLine));
        expected = std::max(firstExpected, 2 * (best - start));
        start = best;
        while (start < text.size() && text[start] == ' ') ++start;
    }
}

struct Layout {
    Face* face = nullptr;
    std::vector<Line> lines;
    float lineHeight = 0.f;
    float ascender = 0.f;
    int measuredWidth = 0;
    int measuredHeight = 0;
};

Face* faceForRequest(const KTTextRenderRequest& request) {
    FaceCache& cache = faceCache();
    auto found = cache.resolved.find(request.fontName);
    std::string path;
    if (found != cache.resolved.end()) {
        path = found->second;
    } else {
        path = exactFontFile(request.fontName);
        if (path.empty()) path = systemFontFile();
        cache.resolved[request.fontName] = path;
    }
    if (path.empty()) {
        engineLog("KTTextRenderer: no font \"%s\" and no system font", request.fontName.c_str());
        return nullptr;
    }
    return cache.faceForFile(path);
}

bool layoutText(const KTTextRenderRequest& request, Layout* layout) {
    if (!(request.fontSize > 0.f) || request.fontSize > 4096.f) {
        engineLog("KTTextRenderer: font size %g is out of range", static_cast<double>(request.fontSize));
        return false;
    }
    Face* face = faceForRequest(request);
    if (!face) return false;
    if (!setFaceSize(face, request.fontSize)) {
        engineLog("KTTextRenderer: font \"%s\" cannot be set to size %g", request.fontName.c_str(),
                  static_cast<double>(request.fontSize));
        return false;
    }
    layout->face = face;
    layout->lineHeight = face->face->size->metrics.height / 64.f;
    // The baseline at the font's own ascender, and the last line's box down to its own descender:
    // the line height is rounded to the nearest pixel (and the sized ascender up), and a box cut
    // there loses what reaches the descender (the underscore) at most sizes.
    const FT_Face ft = face->face;
    const bool scalable = FT_IS_SCALABLE(ft) && ft->units_per_EM > 0;
    const double scale = ft->size->metrics.y_scale / 65536.0 / 64.0;
    layout->ascender = scalable ? static_cast<float>(ft->ascender * scale) : ft->size->metrics.ascender / 64.f;
    const float descender = scalable ? static_cast<float>(-ft->descender * scale) : -ft->size->metrics.descender / 64.f;
    const float lastLine = std::max(layout->lineHeight, layout->ascender + descender);

    const float maxWidth = request.width > 0 ? static_cast<float>(request.width) : static_cast<float>(INT_MAX);
    const float maxHeight = request.height > 0 ? static_cast<float>(request.height) : static_cast<float>(INT_MAX);
    float widest = 0.f;
    float total = 0.f;
    size_t start = 0;
    const std::string& text = request.text;
    while (true) {
        size_t end = text.find('\n', start);
        std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::vector<Line> wrapped;
        wrapParagraph(*face, paragraph, maxWidth, request.fontSize, &wrapped);
        // Each paragraph is measured within the box height: lines below it are dropped, but
        // every paragraph keeps its first line.
        size_t keep = wrapped.size();
        if (layout->lineHeight > 0.f) {
            size_t fit = static_cast<size_t>(std::max(1.f, std::floor(maxHeight / layout->lineHeight)));
            keep = std::min(keep, fit);
        }
        for (size_t i = 0; i < keep; ++i) {
            widest = std::max(widest, wrapped[i].width);
            total += layout->lineHeight;
            layout->lines.push_back(std::move(wrapped[i]));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    layout->measuredWidth = static_cast<int>(std::ceil(widest));
    if (!layout->lines.empty()) total += lastLine - layout->lineHeight;
    layout->measuredHeight = static_cast<int>(std::ceil(total));
    return true;
}

// ---- Drawing ------------------------------------------------------------------------------

struct Coverage {
    int width;
    int height;
    std::vector<uint8_t> values;
    Coverage(int w, int h) : width(w), height(h), values(static_cast<size_t>(w) * h, 0) {}

    void add(const FT_Bitmap& bitmap, int left, int top) {
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            int y = top + static_cast<int>(row);
            if (y < 0 || y >= height) continue;
            const unsigned char* src = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            for (unsigned col = 0; col < bitmap.width; ++col) {
                int x = left + static_cast<int>(col);
                if (x < 0 || x >= width) continue;
                uint8_t& dst = values[static_cast<size_t>(y) * width + x];
                dst = std::max(dst, src[col]);
            }
        }
    }
};

// The ink of the glyphs of a text, each drawn into a bitmap of its own, kept until they are
// put together: the text's bitmap is only sized once the highest and lowest ink are known.
struct GlyphInks {
    struct Ink {
        FT_BitmapGlyph image;  // gray levels, at least one pixel
        int left;              // column of its first pixel
        int top;               // row of its first pixel (negative: above the text box)
        int firstInk;          // its first and last rows with any coverage, from `top`
        int lastInk;
    };
    std::vector<Ink> fill;
    std::vector<Ink> stroke;

    GlyphInks() = default;
    GlyphInks(const GlyphInks&) = delete;
    GlyphInks& operator=(const GlyphInks&) = delete;
    ~GlyphInks() {
        for (const std::vector<Ink>* inks : {&fill, &stroke})
            for (const Ink& ink : *inks) lib().FT_Done_Glyph(reinterpret_cast<FT_Glyph>(ink.image));
    }

    // The rows from the highest ink to the lowest, [*top, *bottom); unchanged where all the ink
    // is within them already.
    void widenRows(int* top, int* bottom) const {
        for (const std::vector<Ink>* inks : {&fill, &stroke})
            for (const Ink& ink : *inks) {
                *top = std::min(*top, ink.top + ink.firstInk);
                *bottom = std::max(*bottom, ink.top + ink.lastInk + 1);
            }
    }
};

// Renders one glyph outline (optionally stroked) with its origin at (x, y): x pixels from the
// left, y pixels down to the baseline. Into `inks` unless it has no ink.
void drawGlyph(FT_Stroker stroker, const Glyph& glyph, float x, float y, std::vector<GlyphInks::Ink>* inks) {
    FT_Face face = glyph.face->face;
    if (lib().FT_Load_Glyph(face, glyph.index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
    FT_Glyph image = nullptr;
    if (lib().FT_Get_Glyph(face->glyph, &image) != 0) return;
    float px = x + glyph.x;
    float py = y - glyph.y;
    int ix = static_cast<int>(std::floor(px));
    int iy = static_cast<int>(std::floor(py));
    FT_Vector delta{static_cast<FT_Pos>(std::lround((px - ix) * 64.f)), -static_cast<FT_Pos>(std::lround((py - iy) * 64.f))};
    lib().FT_Glyph_Transform(image, nullptr, &delta);
    if (stroker && lib().FT_Glyph_Stroke(&image, stroker, 1) != 0) {
        lib().FT_Done_Glyph(image);
        return;
    }
    if (lib().FT_Glyph_To_Bitmap(&image, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(image);
        const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
        // The outline's box, rounded out to whole pixels, may start or end with a row it covers
        // nowhere.
        int first = -1, last = -1;
        for (int row = 0; bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && row < static_cast<int>(bitmap.rows); ++row) {
            const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
            if (std::any_of(line, line + bitmap.width, [](unsigned char v) { return v != 0; })) {
                if (first < 0) first = row;
                last = row;
            }
        }
        if (first >= 0) {
            inks->push_back(GlyphInks::Ink{bitmapGlyph, ix + bitmapGlyph->left, iy - bitmapGlyph->top, first, last});
            return;
        }
    }
    lib().FT_Done_Glyph(image);
}

// Separable Gaussian blur of an alpha plane; sigma follows the usual "blur radius / 2".
std::vector<float> blurred(const std::vector<float>& alpha, int width, int height, float blur) {
    if (blur <= 0.f) return alpha;
    const float sigma = blur / 2.f;
    const int radius = static_cast<int>(std::ceil(sigma * 3.f));
    std::vector<float> kernel(static_cast<size_t>(radius) * 2 + 1);
    float sum = 0.f;
    for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = std::exp(-(i * i) / (2.f * sigma * sigma));
    for (float& k : kernel) k /= sum;
    std::vector<float> pass(alpha.size(), 0.f);
    std::vector<float> out(alpha.size(), 0.f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float v = 0.f;
            for (int i = -radius; i <= radius; ++i) {
                int sx = x + i;
                if (sx >= 0 && sx < width) v += alpha[static_cast<size_t>(y) * width + sx] * kernel[i + radius];
            }
            pass[static_cast<size_t>(y) * width + x] = v;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float v = 0.f;
            for (int i = -radius; i <= radius; ++i) {
                int sy = y + i;
                if (sy >= 0 && sy < height) v += pass[static_cast<size_t>(sy) * width + x] * kernel[i + radius];
            }
            out[static_cast<size_t>(y) * width + x] = v;
        }
    return out;
}

inline uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::min(1.f, std::max(0.f, v)) * 255.f)); }

}  // namespace

std::string resolveFontFile(const std::string& fontName) {
    std::lock_guard<std::recursive_mutex> lock(textLock());
    std::string path = exactFontFile(fontName);
    return path.empty() ? systemFontFile() : path;
}

bool fontNameResolvesExactly(const std::string& fontName) {
    std::lock_guard<std::recursive_mutex> lock(textLock());
    return !exactFontFile(fontName).empty();
}

std::string fallbackFontFileForCharacter(uint32_t codepoint) {
    std::lock_guard<std::recursive_mutex> lock(textLock());
    Face* face = fallbackFace(codepoint);
    return face ? face->path : std::string();
}

std::vector<KTTextDirectionRun> displayRuns(const std::string& line) {
    const std::vector<uint32_t> codepoints = decodeUtf8(line.data(), line.size());
    const std::vector<FriBidiLevel> levels = bidiLevels(codepoints, paragraphDirection(codepoints));
    std::vector<Run> runs;
    for (size_t i = 0; i < codepoints.size(); ++i) {
        if (runs.empty() || runs.back().level != levels[i]) runs.push_back(Run{i, 0, levels[i], nullptr});
        ++runs.back().length;
    }
    std::vector<KTTextDirectionRun> out;
    for (const Run& run : visualOrder(runs)) {
        KTTextDirectionRun piece;
        piece.rightToLeft = run.level % 2 != 0;
        for (size_t i = run.start; i < run.start + run.length; ++i) {
            const uint32_t cp = codepoints[i];
            if (cp < 0x80) {
                piece.text += static_cast<char>(cp);
            } else if (cp < 0x800) {
                piece.text += static_cast<char>(0xC0 | (cp >> 6));
                piece.text += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                piece.text += static_cast<char>(0xE0 | (cp >> 12));
                piece.text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                piece.text += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                piece.text += static_cast<char>(0xF0 | (cp >> 18));
                piece.text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                piece.text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                piece.text += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        out.push_back(std::move(piece));
    }
    return out;
}

bool measureText(const KTTextRenderRequest& request, int* width, int* height) {
    std::lock_guard<std::recursive_mutex> lock(textLock());
    Layout layout;
    if (!layoutText(request, &layout)) return false;
    *width = layout.measuredWidth;
    *height = layout.measuredHeight;
    return true;
}

std::vector<std::string> wrappedLines(const KTTextRenderRequest& request) {
    std::lock_guard<std::recursive_mutex> lock(textLock());
    Layout layout;
    std::vector<std::string> lines;
    if (!layoutText(request, &layout)) return lines;
    for (Line& line : layout.lines) lines.push_back(std::move(line.text));
    return lines;
}

std::vector<std::string> unbreakablePieces(const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(textLock());
    std::vector<std::string> pieces;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string paragraph = text.substr(start, end - start);
        size_t from = 0;
        for (size_t to : boundaries(Boundary::kLine, paragraph, 0, paragraph.size())) {
            const size_t first = paragraph.find_first_not_of(' ', from);
            const size_t last = paragraph.find_last_not_of(' ', to - 1);
            if (first != std::string::npos && first < to && last != std::string::npos && last >= first)
                pieces.push_back(paragraph.substr(first, last + 1 - first));
            from = to;
        }
        start = end + 1;
    }
    return pieces;
}

void setTextLanguage(const std::string& language) {
    std::lock_guard<std::recursive_mutex> lock(textLock());
    breakIterators().setLanguage(language);
}

void setTextLanguageWords(const std::string& language, const std::vector<std::string>& words) {
    std::lock_guard<std::recursive_mutex> lock(textLock());
    breakIterators().setWords(language, words);
}

void setBreakIteratorsFailForTesting(bool fail) {
    std::lock_guard<std::recursive_mutex> lock(textLock());
    s_breakIteratorsFailForTesting = fail;
    breakIterators().reset();
}

bool renderTextToBitmap(const KTTextRenderRequest& request, KTTextBitmap* out) {
    std::lock_guard<std::recursive_mutex> lock(textLock());
    Layout layout;
    if (!layoutText(request, &layout)) return false;

    const int vertical = (request.alignment >> 4) & 0xF;
    const int horizontal = request.alignment & 0xF;
    int startY = 0;
    if (request.height > layout.measuredHeight) {
        if (vertical == 3) startY = (request.height - layout.measuredHeight) / 2;
        else if (vertical == 2) startY = request.height - layout.measuredHeight;
    }
    const int boxWidth = request.width != 0 && request.width > layout.measuredWidth ? request.width : layout.measuredWidth;
    const int boxHeight =
        request.height != 0 && request.height > layout.measuredHeight ? request.height : layout.measuredHeight;

    const float offsetX = request.shadowEnabled ? request.shadowOffsetX : 0.f;
    const float offsetY = request.shadowEnabled ? request.shadowOffsetY : 0.f;
    int marginX = 0;
    int marginY = 0;
    if (request.strokeEnabled) marginX = marginY = static_cast<int>(std::ceil(request.strokeSize));
    if (request.shadowEnabled) {
        marginX = std::max(marginX, std::abs(static_cast<int>(offsetX)));
        marginY = std::max(marginY, std::abs(static_cast<int>(offsetY)));
    }
    const long bitmapWidth = static_cast<long>(boxWidth) + marginX;
    const long boxBitmapHeight = static_cast<long>(boxHeight) + marginY;
    if (bitmapWidth < 0 || boxBitmapHeight < 0 || bitmapWidth > kMaxBitmapDimension ||
        boxBitmapHeight > kMaxBitmapDimension) {
        engineLog("KTTextRenderer: text bitmap of %ld x %ld is out of range", bitmapWidth, boxBitmapHeight);
        return false;
    }
    const int width = static_cast<int>(bitmapWidth);

    // The text block sits right of the margin when the shadow falls left, and below the
    // margin when the shadow falls up (y offsets point up, as in the drawing space).
    const int originX = offsetX < 0.f ? marginX : 0;
    const int originY = offsetY > 0.f ? startY + marginY : startY;

    GlyphInks inks;
    FT_Stroker stroker = nullptr;
    const bool stroked = request.strokeEnabled && request.strokeSize > 0.f;
    if (stroked) {
        lib().FT_Stroker_New(layout.face->face->glyph->library, &stroker);
        if (stroker)
            lib().FT_Stroker_Set(stroker, static_cast<FT_Fixed>(std::lround(request.strokeSize * 32.f)),
                           FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
    }
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const Line& line = layout.lines[i];
        float x = static_cast<float>(originX);
        // Left alignment means the side the paragraph starts from: the right for right-to-left text.
        if (horizontal == 2 || (horizontal == 1 && line.rightToLeft)) x += boxWidth - line.width;
        else if (horizontal == 3) x += (boxWidth - line.width) / 2.f;
        const float baseline = originY + i * layout.lineHeight + layout.ascender;
        for (const Glyph& glyph : line.glyphs) {
            drawGlyph(nullptr, glyph, x, baseline, &inks.fill);
            if (stroker) drawGlyph(stroker, glyph, x, baseline, &inks.stroke);
        }
    }
    if (stroker) lib().FT_Stroker_Done(stroker);

    // The box's rows (the lines' spacing, as measured), and more above or below where ink
    // reaches past them: a fallback font's marks stacked over a letter rise above the primary
    // font's ascender. The box keeps its place in the bitmap, `inkAbove` rows down.
    int inkTop = 0;
    int inkBottom = static_cast<int>(boxBitmapHeight);
    inks.widenRows(&inkTop, &inkBottom);
    const long bitmapHeight = static_cast<long>(inkBottom) - inkTop;
    if (bitmapHeight > kMaxBitmapDimension) {
        engineLog("KTTextRenderer: text bitmap of %ld x %ld is out of range", bitmapWidth, bitmapHeight);
        return false;
    }
    const int height = static_cast<int>(bitmapHeight);
    Coverage fill(width, height);
    Coverage stroke(width, height);
    for (const GlyphInks::Ink& ink : inks.fill) fill.add(ink.image->bitmap, ink.left, ink.top - inkTop);
    for (const GlyphInks::Ink& ink : inks.stroke) stroke.add(ink.image->bitmap, ink.left, ink.top - inkTop);

    const size_t count = static_cast<size_t>(width) * height;
    out->width = width;
    out->height = height;
    out->inkAbove = -inkTop;
    out->inkBelow = inkBottom - static_cast<int>(boxBitmapHeight);
    if (!stroker && !request.shadowEnabled) {
        // The fill alone: a pixel depends only on its coverage byte, so the 256 possible pixels
        // are worked out once, with the arithmetic of the full compose below (no stroke, no
        // shadow), and each pixel is looked up.
        uint8_t pixelFor[256][4];
        for (int v = 0; v < 256; ++v) {
            const float fa = v / 255.f;
            pixelFor[v][0] = toByte(fa * request.fillR);
            pixelFor[v][1] = toByte(fa * request.fillG);
            pixelFor[v][2] = toByte(fa * request.fillB);
            pixelFor[v][3] = toByte(fa);
        }
        out->pixels.resize(count * 4);
        uint8_t* px = out->pixels.data();
        for (size_t p = 0; p < count; ++p, px += 4) std::memcpy(px, pixelFor[fill.values[p]], 4);
        return true;
    }

    // Compose: the fill, the stroke over it, then the whole text over its shadow.
    std::vector<float> red(count), green(count), blue(count), alpha(count);
    for (size_t p = 0; p < count; ++p) {
        float fa = fill.values[p] / 255.f;
        float sa = stroke.values[p] / 255.f;
        red[p] = sa * request.strokeR + (1.f - sa) * fa * request.fillR;
        green[p] = sa * request.strokeG + (1.f - sa) * fa * request.fillG;
        blue[p] = sa * request.strokeB + (1.f - sa) * fa * request.fillB;
        alpha[p] = sa + (1.f - sa) * fa;
    }
    std::vector<float> shadow;
    if (request.shadowEnabled) {
        const int dx = static_cast<int>(std::lround(offsetX));
        const int dy = -static_cast<int>(std::lround(offsetY));
        std::vector<float> shifted(count, 0.f);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int sx = x - dx;
                int sy = y - dy;
                if (sx >= 0 && sx < width && sy >= 0 && sy < height)
                    shifted[static_cast<size_t>(y) * width + x] = alpha[static_cast<size_t>(sy) * width + sx];
            }
        shadow = blurred(shifted, width, height, request.shadowBlur);
    }

    out->pixels.assign(count * 4, 0);
    for (size_t p = 0; p < count; ++p) {
        float a = alpha[p];
        if (!shadow.empty()) a += (1.f - alpha[p]) * shadow[p] * kShadowAlpha;
        uint8_t* px = out->pixels.data() + p * 4;
        px[0] = toByte(red[p]);
        px[1] = toByte(green[p]);
        px[2] = toByte(blue[p]);
        px[3] = toByte(a);
    }
    return true;
}

std::string resourceFontPath(const std::string& fontName) { return resourceFontFile(fontName); }

bool warmUpFontFile(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(textLock());
    Face* face = path.empty() ? nullptr : faceCache().faceForFile(path);
    if (!face) return false;
    // Shaping once loads the tables HarfBuzz shapes with and plans Latin text for the face.
    Line line;
    shape(*face, "Ag", 2, FRIBIDI_PAR_LTR, 16.f, &line);
    return true;
}

std::vector<uint32_t> uncoveredCharacters(const std::string& fontName, const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(textLock());
    KTTextRenderRequest request;
    request.fontName = fontName;
    Face* primary = faceForRequest(request);
    std::vector<uint32_t> missing;
    for (uint32_t cp : decodeUtf8(text.data(), text.size())) {
        if (cp < 0x20 || cp == 0x7F || isMarkOrJoiner(cp)) continue;
        if (primary && lib().FT_Get_Char_Index(primary->face, cp) != 0) continue;
        if (primary && fallbackFace(cp)) continue;
        if (std::find(missing.begin(), missing.end(), cp) == missing.end()) missing.push_back(cp);
    }
    return missing;
}

}  // namespace kite
