// Every screen and popup in every language at the game's own window (405 x 720, the smallest it
// opens): no label leaves the window or the cell it sits on, no two labels overlap, none is
// shrunk below a readable size, every dialog's and button's text stays inside its own box.
// Checked from the labels' boxes in the node tree. A right-to-left paragraph starts its lines at
// its box's right: checked from the drawn text. And their lines break where the language
// allows: checked against ICU's line and word boundaries.

#include <gtest/gtest.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTGeometry.h"
#include "base/KTString.h"
#include "extensions/KTScale9Sprite.h"
#include "extensions/KTScrollView.h"
#include "game/core/GameLayer.h"
#include "game/core/GameResult.h"
#include "game/core/LocalizedString.h"
#include "game/core/ModeKeys.h"
#include "game/screens/AboutLayer.h"
#include "game/screens/AwardLayer.h"
#include "game/screens/GameOver.h"
#include "game/screens/GameScore.h"
#include "game/screens/GameSubList.h"
#include "game/screens/LanguageLayer.h"
#include "game/screens/LoadingLayer.h"
#include "game/screens/ProfileLayer.h"
#include "game/ui/ScreenKit.h"
#include "game/screens/ShareLayer.h"
#include "game/screens/SongsPicker.h"
#include "game/screens/ThemeLayer.h"
#include "game/screens/TileMovement.h"
#include "game/settings/SettingsTest.h"
#include "platform/KTTextRenderer.h"
#include "platform/KTUserDefault.h"
#include "platform/linux/KTTextRendererLinux.h"
#include "renderer/KTTexture2D.h"
#include "scene/KTScheduler.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenuItem.h"

namespace kite::test {
namespace {

struct Box {
    KTLabelTTF* label;
    KTRect rect;          // world
    KTNode* clip;         // the scroll view it is shown through, or null
};

KTRect worldBox(KTNode* node) {
    const KTSize size = node->getContentSize();
    return rectApplyAffineTransform(KTRect(0, 0, size.width, size.height), node->getNodeToWorldTransform());
}

void collect(KTNode* node, KTNode* clip, std::vector<Box>* out) {
    if (!node->isVisible()) return;
    if (dynamic_cast<extension::KTScrollView*>(node)) clip = node;
    auto* label = dynamic_cast<KTLabelTTF*>(node);
    if (label && label->getString()[0] != '\0' && label->getString() != std::string(" ")) {
        out->push_back({label, worldBox(label), clip});
    }
    KTArray* children = node->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        collect(static_cast<KTNode*>(children->objectAtIndex(i)), clip, out);
    }
}

bool isAncestor(KTNode* a, KTNode* b) {
    for (KTNode* n = b->getParent(); n; n = n->getParent()) {
        if (n == a) return true;
    }
    return false;
}

// A label's box holds the line's room above and below the glyphs as well: about a seventh of
// its height above them and a tenth below. What only that room covers is not counted.
constexpr float kRoomAbove = 0.14f;
constexpr float kLineRoom = 0.25f;  // above and below together

// The faults of one screen's labels, one line each.
std::string faults(KTNode* screen, const KTSize& window) {
    constexpr float kSlack = 1;
    std::vector<Box> boxes;
    collect(screen, nullptr, &boxes);
    std::ostringstream out;
    auto name = [](const Box& b) {
        std::ostringstream text;
        text << "\"" << b.label->getString() << "\" (" << b.rect.getMinX() << "," << b.rect.getMinY() << " - "
             << b.rect.getMaxX() << "," << b.rect.getMaxY() << ")";
        return text.str();
    };
    KTRect windowRect(-kSlack, -kSlack, window.width + 2 * kSlack, window.height + 2 * kSlack);
    std::vector<Box> inView;
    for (const Box& b : boxes) {
        KTRect area = windowRect;
        if (b.clip) {
            const KTRect view = worldBox(b.clip);
            // A row scrolled out of its view is not seen.
            if (!b.rect.intersectsRect(view)) continue;
            area = KTRect(view.origin.x - kSlack, -1e6f, view.size.width + 2 * kSlack, 2e6f);
        }
        inView.push_back(b);
        const float room = kRoomAbove * b.rect.size.height;
        if (b.rect.getMinX() < area.getMinX() || b.rect.getMaxX() > area.getMaxX() ||
            b.rect.getMinY() < area.getMinY() - room || b.rect.getMaxY() > area.getMaxY() + room) {
            out << name(b) << " leaves the window\n";
        }
        // A label on a cell, tile or row button (not a caption under an icon) stays on it.
        KTNode* parent = b.label->getParent();
        if (dynamic_cast<KTSprite*>(parent) || dynamic_cast<KTMenuItem*>(parent)) {
            const KTRect cell = worldBox(parent);
            const float middle = b.rect.getMidY();
            const bool on = cell.size.width > 0 && middle > cell.getMinY() && middle < cell.getMaxY();
            if (on && (b.rect.getMinX() < cell.getMinX() - kSlack || b.rect.getMaxX() > cell.getMaxX() + kSlack)) {
                out << name(b) << " leaves its cell\n";
            }
        }
        const float shownSize = b.label->getFontSize() * b.label->getNodeToWorldTransform().d;
        const float designSize = b.label->getFontSize() / ScreenKit::displayScale();
        if (shownSize < std::min(designSize, ScreenKit::kMinReadableSize) - 0.5f) {
            out << name(b) << " is " << shownSize << " units high\n";
        }
    }
    // Side by side a few units of box are not seen; one above the other the line's room is not.
    constexpr float kInk = 4;
    for (size_t i = 0; i < inView.size(); ++i) {
        for (size_t j = i + 1; j < inView.size(); ++j) {
            const Box &a = inView[i], &b = inView[j];
            if (a.clip != b.clip || isAncestor(a.label, b.label) || isAncestor(b.label, a.label)) continue;
            const float w = std::min(a.rect.getMaxX(), b.rect.getMaxX()) - std::max(a.rect.getMinX(), b.rect.getMinX());
            const float h = std::min(a.rect.getMaxY(), b.rect.getMaxY()) - std::max(a.rect.getMinY(), b.rect.getMinY());
            const float lineRoom = kLineRoom * std::min(a.rect.size.height, b.rect.size.height);
            if (w > kInk && h > std::max(kInk, lineRoom)) out << name(a) << " overlaps " << name(b) << "\n";
        }
    }
    return out.str();
}

// ---- Text in UTF-16, for ICU ----

// A text in UTF-16 with the UTF-16 index of each UTF-8 byte offset that starts a character.
struct Units {
    std::vector<UChar> text;
    std::vector<int32_t> at;  // by UTF-8 byte offset (and the end)
};

Units units(const std::string& utf8) {
    Units out;
    out.at.assign(utf8.size() + 1, -1);
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t count = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : 4;
        out.at[i] = static_cast<int32_t>(out.text.size());
        UChar buffer[2];
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(buffer, 2, &length, utf8.data() + i, static_cast<int32_t>(count), &status);
        out.text.insert(out.text.end(), buffer, buffer + length);
        i += count;
    }
    out.at[utf8.size()] = static_cast<int32_t>(out.text.size());
    return out;
}

// ---- Boxes ----

// The nodes that draw a box a text can sit in (a tile, a row, a dialog's panel, a button), each
// with its world rectangle; the screen's backgrounds, as wide and high as the window, left out.
void collectBoxes(KTNode* node, const KTSize& window, std::vector<std::pair<KTNode*, KTRect>>* out) {
    if (!node->isVisible()) return;
    if ((dynamic_cast<KTSprite*>(node) && !dynamic_cast<KTLabelTTF*>(node)) ||
        dynamic_cast<extension::KTScale9Sprite*>(node)) {
        const KTRect rect = worldBox(node);
        if (rect.size.width > 1 && rect.size.height > 1 &&
            !(rect.size.width >= window.width - 1 && rect.size.height >= window.height - 1))
            out->push_back({node, rect});
    }
    KTArray* children = node->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        collectBoxes(static_cast<KTNode*>(children->objectAtIndex(i)), window, out);
    }
}

// The labels whose text leaves its own box: the smallest box under the label's middle (the
// button under its caption, the dialog's panel under its title). The text must stay `kMargin`
// units inside the box's sides, and its lines inside its top and bottom (the line's room above
// and below the glyphs not counted).
std::string boxFaults(KTNode* screen, const KTSize& window) {
    constexpr float kMargin = 4;
    std::vector<Box> labels;
    collect(screen, nullptr, &labels);
    std::vector<std::pair<KTNode*, KTRect>> boxes;
    collectBoxes(screen, window, &boxes);
    std::ostringstream out;
    for (const Box& b : labels) {
        const KTPoint middle(b.rect.getMidX(), b.rect.getMidY());
        const KTRect* own = nullptr;
        for (const auto& [node, rect] : boxes) {
            if (node == b.label || isAncestor(b.label, node) || !rect.containsPoint(middle)) continue;
            if (!own || rect.size.width * rect.size.height < own->size.width * own->size.height) own = &rect;
        }
        if (!own) continue;
        const float above = kRoomAbove * b.rect.size.height / b.label->getLines().size();
        const float below = (kLineRoom - kRoomAbove) * b.rect.size.height / b.label->getLines().size();
        if (b.rect.getMinX() < own->getMinX() + kMargin || b.rect.getMaxX() > own->getMaxX() - kMargin ||
            b.rect.getMinY() + below < own->getMinY() || b.rect.getMaxY() - above > own->getMaxY()) {
            out << "\"" << b.label->getString() << "\" (" << b.rect.getMinX() << "," << b.rect.getMinY() << " - "
                << b.rect.getMaxX() << "," << b.rect.getMaxY() << ") leaves its box (" << own->getMinX() << ","
                << own->getMinY() << " - " << own->getMaxX() << "," << own->getMaxY() << ")\n";
        }
    }
    return out.str();
}

// Whether the text's paragraph runs right to left (its first strong character's direction).
bool startsRightToLeft(const std::string& text) {
    const Units u = units(text);
    return ubidi_getBaseDirection(u.text.data(), static_cast<int32_t>(u.text.size())) == UBIDI_RTL;
}

// The left-aligned right-to-left labels in a box whose lines do not start at their box's right
// (each line's ink ends within a couple of pixels of it), drawn as the label draws them.
std::string rightToLeftStartFaults(KTNode* screen) {
    std::vector<Box> boxes;
    collect(screen, nullptr, &boxes);
    std::ostringstream out;
    for (const Box& b : boxes) {
        KTLabelTTF* label = b.label;
        const std::vector<std::string> lines = label->getLines();
        const KTFontDefinition definition = label->fontDefinition();
        if (label->getHorizontalAlignment() != 0 || definition.dimensions.width <= 0 || lines.empty() ||
            !startsRightToLeft(label->getString()))
            continue;
        KTTextRenderRequest request;
        request.text = label->getString();
        request.width = static_cast<int>(definition.dimensions.width);
        request.height = static_cast<int>(definition.dimensions.height);
        request.fontName = definition.fontName;
        request.fontSize = static_cast<float>(definition.fontSize);
        request.alignment = KTTexture2D::textAlignmentCode(definition.horizontalAlignment, definition.verticalAlignment);
        KTTextBitmap bitmap;
        if (!renderTextToBitmap(request, &bitmap)) {
            out << "\"" << request.text << "\" is not drawn\n";
            continue;
        }
        const int lineHeight = bitmap.height / static_cast<int>(lines.size());
        for (size_t line = 0; line < lines.size(); ++line) {
            int right = -1;
            for (int y = static_cast<int>(line) * lineHeight; y < static_cast<int>(line + 1) * lineHeight; ++y) {
                for (int x = bitmap.width - 1; x > right; --x) {
                    if (bitmap.pixels[(static_cast<size_t>(y) * bitmap.width + x) * 4 + 3] >= 64) right = x;
                }
            }
            if (right < bitmap.width - 3)
                out << "\"" << lines[line] << "\" ends " << bitmap.width - 1 - right << " px left of its box's right\n";
        }
    }
    return out.str();
}

// ---- Line breaks ----

// Whether ICU's iterator of `kind` ("" locale: the root rules) has a boundary at `offset`.
bool isBoundary(UBreakIteratorType kind, const char* locale, const Units& text, size_t offset) {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* iterator = ubrk_open(kind, locale, text.text.data(), static_cast<int32_t>(text.text.size()), &status);
    const bool boundary = U_SUCCESS(status) && text.at[offset] >= 0 && ubrk_isBoundary(iterator, text.at[offset]);
    if (iterator) ubrk_close(iterator);
    return boundary;
}

// Whether a Korean line that starts at `offset` splits a word: a letter or digit on either side.
bool splitsKoreanWord(const Units& text, size_t offset) {
    int32_t at = text.at[offset];
    if (at <= 0 || at >= static_cast<int32_t>(text.text.size())) return false;
    UChar32 after = 0;
    U16_GET(text.text.data(), 0, at, static_cast<int32_t>(text.text.size()), after);
    UChar32 before = 0;
    U16_PREV(text.text.data(), 0, at, before);
    return u_isalnum(before) && u_isalnum(after);
}

// The width of `text` in the label's font, in the pixels its lines are broken to.
int widthIn(KTLabelTTF* label, const std::string& text) {
    const KTFontDefinition definition = label->fontDefinition();
    KTTextRenderRequest request;
    request.text = text;
    request.fontName = definition.fontName;
    request.fontSize = static_cast<float>(definition.fontSize);
    int width = 0, height = 0;
    return measureText(request, &width, &height) ? width : 0;
}

// The words the game has lines of a language (by code) keep whole, from its resource (read once).
const std::vector<std::string>& listedWords(const std::string& language) {
    static std::map<std::string, std::vector<std::string>> known;
    auto found = known.find(language);
    if (found != known.end()) return found->second;
    std::vector<std::string>& words = known[language];
    KTDictionary* lists = KTDictionary::createWithContentsOfFile("whole_words.plist");
    auto* list = lists ? dynamic_cast<KTArray*>(lists->objectForKey(language)) : nullptr;
    for (uint32_t i = 0; list && i < list->count(); ++i)
        words.push_back(static_cast<KTString*>(list->objectAtIndex(i))->getString());
    return words;
}

// Whether byte `at` of `text` is where one of the words begins or ends.
bool atWordEdge(const std::string& text, size_t at, const std::vector<std::string>& words) {
    for (const std::string& word : words) {
        if (text.compare(at, word.size(), word) == 0) return true;
        if (at >= word.size() && text.compare(at - word.size(), word.size(), word) == 0) return true;
    }
    return false;
}

// Whether a Czech or Polish line ends with a one-letter word (it belongs on the next line).
bool endsWithOneLetterWord(const std::string& line) {
    const size_t n = line.size();
    return n >= 1 && std::string("vkszouaiwVKSZOUAIW").find(line[n - 1]) != std::string::npos &&
           (n == 1 || line[n - 2] == ' ');
}

// The line faults of one screen's labels, one line each: a line that starts or ends where the
// line breaking rules do not allow it, a Thai line that starts inside a word (its dictionary's
// or the game's list's; a listed word's edge is a word's end), a Korean line that starts inside
// a word that would fit on a line, a Czech or Polish line that ends with a one-letter word,
// lines that are not the label's text.
std::string lineFaults(KTNode* screen, const std::string& language) {
    const bool thai = language == "th";
    const bool korean = language == "ko";
    const bool oneLetterWords = language == "cs" || language == "pl";
    const std::vector<std::string>& words = listedWords(language);
    std::vector<Box> boxes;
    collect(screen, nullptr, &boxes);
    std::ostringstream out;
    for (const Box& box : boxes) {
        const std::string text = box.label->getString();
        const std::vector<std::string> lines = box.label->getLines();
        size_t line = 0;
        size_t start = 0;
        while (start <= text.size() && line < lines.size()) {
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string paragraph = text.substr(start, end - start);
            const Units paragraphUnits = units(paragraph);
            size_t at = 0;
            do {
                const std::string& shown = lines[line++];
                if (paragraph.compare(at, shown.size(), shown) != 0) {
                    out << "\"" << text << "\": line \"" << shown << "\" is not its text\n";
                    return out.str();
                }
                at += shown.size();
                while (at < paragraph.size() && paragraph[at] == ' ') ++at;
                if (at == paragraph.size()) break;
                if (oneLetterWords && endsWithOneLetterWord(shown))
                    out << "\"" << text << "\": the line \"" << shown << "\" ends with a one-letter word\n";
                if (thai && atWordEdge(paragraph, at, words)) continue;
                if (!isBoundary(UBRK_LINE, "", paragraphUnits, at))
                    out << "\"" << text << "\": a line may not start at \"" << paragraph.substr(at) << "\"\n";
                else if (thai && !isBoundary(UBRK_WORD, "th", paragraphUnits, at))
                    out << "\"" << text << "\": a word is split before \"" << paragraph.substr(at) << "\"\n";
                else if (korean && splitsKoreanWord(paragraphUnits, at)) {
                    const size_t space = paragraph.rfind(' ', at);
                    const size_t from = space == std::string::npos ? 0 : space + 1;
                    const std::string word = paragraph.substr(from, paragraph.find(' ', at) - from);
                    if (widthIn(box.label, word) <= static_cast<int>(box.label->fontDefinition().dimensions.width))
                        out << "\"" << text << "\": the word \"" << word << "\" is split before \""
                            << paragraph.substr(at) << "\"\n";
                }
            } while (line < lines.size());
            start = end + 1;
        }
    }
    return out.str();
}

// The text as it reads on the screen, left to right (direction controls left out).
std::string visualText(const std::string& line) {
    std::string out;
    for (const KTTextDirectionRun& run : displayRuns(line)) {
        std::vector<std::string> characters;
        for (size_t i = 0; i < run.text.size();) {
            size_t next = i + 1;
            while (next < run.text.size() && (static_cast<unsigned char>(run.text[next]) & 0xC0) == 0x80) ++next;
            const std::string character = run.text.substr(i, next - i);
            if (character < "\u2066" || character > "\u2069") characters.push_back(character);
            i = next;
        }
        if (run.rightToLeft) std::reverse(characters.begin(), characters.end());
        for (const std::string& character : characters) out += character;
    }
    return out;
}

class ScreenTextFitTest : public SettingsTest {
protected:
    ScreenTextFitTest() {
        m_windowWidth = 405;
        m_windowHeight = 720;
    }

    using Checker = std::function<std::string(KTNode* screen)>;

    // A screen in the running scene, left to finish its entrance, checked and removed.
    std::string check(const char* what, KTNode* screen, const Checker& faultsOf, float settle = 0) {
        if (!screen) return std::string(what) + ": not built\n";
        if (!screen->getParent()) scene()->addChildAtZ(screen, ScreenZ::kPopup);
        // The entrance runs on the timers alone: nothing needs drawing to be measured.
        for (float t = 0; t < settle; t += 1.0f / 30) KTDirector::sharedDirector()->getScheduler()->update(1.0f / 30);
        std::string found = faultsOf(screen);
        screen->removeFromParentWithCleanup(true);
        return found.empty() ? "" : std::string(what) + ":\n" + found;
    }
    PopupLayer* popup(const char* title, const char* message, const char* first, const char* second) {
        auto text = [](const char* key) { return key ? ScreenKit::localized(key) : std::string(); };
        const std::string t = text(title), m = text(message), f = text(first), s = text(second);
        return PopupLayer::create(title ? t.c_str() : nullptr, message ? m.c_str() : nullptr, nullptr, f.c_str(),
                                  second ? s.c_str() : nullptr);
    }

    GameResult roundResult(int bestKind) {
        GameResult result;
        result.mode = 0;
        result.score = 25123;
        result.taps = 25;
        result.bestKind = bestKind;
        result.playOnCost = 40;
        result.canContinue = true;
        result.failedTileColour = KTColor3B{252, 62, 57};
        const KTSize window = KTDirector::sharedDirector()->getWinSize();
        result.failPosition = KTPoint(window.width / 2, window.height / 2);
        return result;
    }

    // Every screen and popup in `language`, each checked by `faultsOf(screen, language)`; the
    // faults found.
    std::string everyScreen(int language, const GameResult& result,
                            const std::function<std::string(KTNode*, int)>& faultsOf) {
        LocalizedString* strings = Sharer::sharedSharer()->getLocalizedString();
        const KTSize window = KTDirector::sharedDirector()->getWinSize();
        std::string all;
        {
            if (!strings->isLanguageAvailable(language)) return all;
            strings->saveLanguage(language);
            strings->loadStrings();
            const Checker checker = [&](KTNode* screen) { return faultsOf(screen, language); };
            std::string found;
            found += check("home", HomeLayer::create(), checker);
            for (int mode = 0; mode < 6; ++mode) {
                found += check("level list", GameSubList::create(KTSize(window.width / 2, window.height / 4), mode),
                               checker);
            }
            found += check("settings", MoreLayer::create(), checker);
            found += check("songs", SongsPicker::create(), checker);
            found += check("tile movement", TileMovement::create(), checker);
            found += check("theme", ThemeLayer::create(), checker);
            found += check("language", LanguageLayer::create(), checker);
            found += check("profile", ProfileLayer::create(), checker);
            found += check("statistics", ProfileDetail::create(1, strings->getString("Games Played")), checker);
            found += check("best scores", ProfileDetail::create(0, strings->getString("Best Score")), checker);
            found += check("about", AboutLayer::create(), checker);
            found += check("credits", CreditsLayer::create(), checker);
            found += check("ad options", AdOptions::create(), checker);
            found += check("result", GameOver::createWithResult(result), checker, 3);
            found += check("continue", GameScore::create(result), checker, 1.5f);
            found += check("award", AwardLayer::create(strings->getString("Daily Check-in Award!"), 300), checker, 0.5f);
            found += check("new player's award", AwardLayer::create(strings->getString("New-User Award!"), 1000), checker,
                           0.5f);
            ShareLayer* share = ShareLayer::create("text", "");
            if (share) share->show(0);
            found += check("share", share, checker, 1);
            found += check("social question", popup("Like us on Facebook.", nullptr, "Like", "No"), checker);
            found += check("rating question", popup("Rate 5 if you like the game.", nullptr, "toRate", "Later"), checker);
            found += check("update question", popup("Rate 5 for new update.", nullptr, "toRate", "Never Show Again"),
                           checker);
            found += check("reset question", popup("Are you sure to erase all saved data?", nullptr, "OK", "Cancel"),
                           checker);
            found += check("ad options notice", popup("Ad Options", "About Ad iOS", "OK", "Never Show Again"), checker);
            if (!found.empty()) all += std::string("[") + LocalizedString::languageCode(language) + "]\n" + found;
        }
        return all;
    }
};

// The languages in four cases, so that the test program's shards share them out (a case each
// would repeat the screens' set-up 22 times).
constexpr int kLanguageGroups = 4;

class ScreenTextFitInLanguage : public ScreenTextFitTest, public ::testing::WithParamInterface<int> {
protected:
    // everyScreen for each language of this case's group, the faults of all of them.
    std::string everyScreenOfTheGroup(const GameResult& result,
                                      const std::function<std::string(KTNode*, int)>& faultsOf) {
        std::string found;
        for (int language = GetParam(); language < LocalizedString::kLanguageCount; language += kLanguageGroups) {
            found += everyScreen(language, result, faultsOf);
        }
        return found;
    }
};

INSTANTIATE_TEST_SUITE_P(Languages, ScreenTextFitInLanguage, ::testing::Range(0, kLanguageGroups),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name;
                             for (int language = info.param; language < LocalizedString::kLanguageCount;
                                  language += kLanguageGroups) {
                                 name += (name.empty() ? "" : "_") + std::string(LocalizedString::languageCode(language));
                             }
                             return name;
                         });

TEST_P(ScreenTextFitInLanguage, EveryScreenAndPopupFits) {
    SCREEN_OR_SKIP();
    const KTSize window = KTDirector::sharedDirector()->getWinSize();
    EXPECT_EQ(everyScreenOfTheGroup(roundResult(1), [&](KTNode* screen, int language) {
                  // Every dialog's and button's text stays inside its own box; a right-to-left
                  // paragraph set left starts its lines at its box's right.
                  return faults(screen, window) + boxFaults(screen, window) +
                         (std::string(LocalizedString::languageCode(language)) == "ar" ? rightToLeftStartFaults(screen)
                                                                                      : "");
              }),
              "");
}

// The "Start" label on the first dark tile of a round leaves a few units of the tile at each side.
TEST_F(ScreenTextFitTest, TheStartLabelStaysInsideItsTileInEveryLanguage) {
    SCREEN_OR_SKIP();
    LocalizedString* strings = Sharer::sharedSharer()->getLocalizedString();
    std::string found;
    for (int language = 0; language < LocalizedString::kLanguageCount; ++language) {
        if (!strings->isLanguageAvailable(language)) continue;
        strings->saveLanguage(language);
        strings->loadStrings();
        // The round's layer alone, as the home screen starts it (Classic's first level).
        GameLayer* game = createGameLayer(0, 0);
        ASSERT_NE(game, nullptr);
        scene()->addChildAtZWithTag(game, ScreenZ::kGameLayer, ScreenTag::kGameLayer);
        frames(1);
        KTSprite* tile = game->getTappableTile(0);
        KTLabelTTF* label = game->getStartLabel();
        ASSERT_NE(tile, nullptr);
        ASSERT_TRUE(label->isVisible());
        const KTRect text = worldBox(label), box = worldBox(tile);
        if (text.getMinX() < box.getMinX() + 4 || text.getMaxX() > box.getMaxX() - 4) {
            found += std::string("[") + LocalizedString::languageCode(language) + "] \"" + label->getString() + "\" (" +
                     std::to_string(text.getMinX()) + " - " + std::to_string(text.getMaxX()) + ") on its tile (" +
                     std::to_string(box.getMinX()) + " - " + std::to_string(box.getMaxX()) + ")\n";
        }
        game->removeFromParentWithCleanup(true);
    }
    EXPECT_EQ(found, "");
}

// Lines start and end only where the line breaking rules allow (no line starts with closing
// punctuation, a full stop, a small kana or a prolonged-sound mark, none ends with an opening
// bracket; no Thai word is split, no Korean word unless it alone is wider than its line, no
// Czech or Polish line ends with a one-letter word),
// addresses are shown whole, and a best time keeps its seconds sign right of its digits in
// right-to-left languages as in the others.
TEST_P(ScreenTextFitInLanguage, LinesBreakWhereTheLanguageAllowsAndValuesStayWhole) {
    SCREEN_OR_SKIP();
    // A saved best, so that the round screens show the best time.
    KTUserDefault::sharedUserDefault()->setFloatForKey(ModeKeys::bestKey(ModeKeys::modeIndex(0, 0)).c_str(), 12.345f);
    const std::string bestTime = formatPlayTime(12.345f);
    ASSERT_EQ(bestTime, "12.345\"");
    const std::string found = everyScreenOfTheGroup(roundResult(0), [&](KTNode* screen, int language) {
        const std::string code = LocalizedString::languageCode(language);
        std::string faults = lineFaults(screen, code);
        std::vector<Box> boxes;
        collect(screen, nullptr, &boxes);
        std::vector<std::string> shown;  // the labels' texts without the break points an address gets
        for (const Box& box : boxes) {
            const std::string text = box.label->getString();
            std::string plain = text;
            for (size_t at; (at = plain.find("\u200B")) != std::string::npos;) plain.erase(at, 3);
            shown.push_back(plain);
            // Words that fit on a line are kept whole, also those the dictionaries do not know
            // (the texts are as written; the game lists these for the renderer): the continue
            // strip's, "show or not" and "pop-up" in the ad notice, the Thai loanwords of the
            // mode names and settings, "game" ("more games"), the Japanese verb phrases.
            const struct {
                const char* language;
                const char* word;
            } wholeWords[] = {
                {"jp", "コンティニュー"}, {"jp", "表示するか"}, {"jp", "表示しない"}, {"jp", "評価する"},
                {"jp", "ください"},     {"jp", "保存しました"},
                {"th", "ป๊อปอัป"},      {"th", "แบนเนอร์"},    {"th", "เกม"},        {"th", "คลาสสิก"},
                {"th", "อาร์เคด"},      {"th", "สปีด"},        {"th", "เดรส"},       {"th", "ซูเปอร์แมน"},
                {"th", "เช็กอิน"},      {"th", "เปียโน"},
            };
            for (const auto& whole : wholeWords) {
                if (code != whole.language || text.find(whole.word) == std::string::npos) continue;
                const std::vector<std::string> lines = box.label->getLines();
                if (std::none_of(lines.begin(), lines.end(), [&](const std::string& line) {
                        return line.find(whole.word) != std::string::npos;
                    }))
                    faults += "\"" + text + "\" splits " + whole.word + "\n";
            }
            if (text.find(ScreenKit::localized("BEST")) == 0 && text.find('"') != std::string::npos) {
                for (const std::string& line : box.label->getLines()) {
                    if (line.find('"') != std::string::npos && visualText(line).find(bestTime) == std::string::npos)
                        faults += "\"" + line + "\" reads \"" + visualText(line) + "\"\n";
                }
            }
        }
        if (dynamic_cast<AboutLayer*>(screen)) {
            for (int link : AboutLayer::linksFor(language)) {
                const std::string address = ScreenKit::localized(AboutLayer::link(link).handle.c_str());
                if (std::find(shown.begin(), shown.end(), address) == shown.end())
                    faults += "the address " + address + " is not shown whole\n";
            }
        }
        return faults;
    });
    EXPECT_EQ(found, "");
}

}  // namespace
}  // namespace kite::test
