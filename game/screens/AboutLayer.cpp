/*
 * Builds the about screen and the credits screen that slides over it. A row's tag decides what a
 * tap does: init() gives link rows their link() index and the others a named tag, and
 * onButtonClicked() turns the tag back into an action. Opening the credits switches the about
 * screen's buttons off, and CreditsLayer hands them back in two steps, the back button in close()
 * and the rows in onSlidOut(). The icon sheet must be in the frame cache before the link rows are
 * built, and it leaves the shared caches again with the about screen.
 */
#include "game/screens/AboutLayer.h"

#include <cmath>

#include "extensions/KTScrollViewExt.h"
#include "game/core/GameConfig.h"
#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "game/core/UserData.h"
#include "game/ui/ScreenKit.h"
#include "game/services/Helper.h"
#include "platform/KTFileUtils.h"
#include "renderer/KTSpriteFrame.h"
#include "renderer/KTSpriteFrameCache.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"

using namespace kite;
using namespace kite::extension;

namespace {
const KTColor3B kGrey{128, 128, 128};
const KTColor3B kSubInk{64, 64, 64};
const KTColor3B kUpdateTint{255, 255, 127};
const char kSheet[] = "share_icons.plist";
const char kSheetTexture[] = "share_icons.png";
// The update row has the same tag as the rate row, so a tap on either ends in rateGame(). The tag
// therefore cannot tell the two apart; init() goes by position instead.
constexpr int kUpdateTag = AboutLayer::kRateTag;
// The least room between a row's label and its value.
constexpr float kRowGap = 20;

std::string handle(const char* service) { return std::string("@") + GameConfig::kProductName + "_" + service; }

// Shared by the whole process and read when creditsText() runs, so a credits screen that is
// already built keeps its text.
std::string thanksOverride;
bool hasThanksOverride = false;
}  // namespace

// The index is also the tag of the link's row, and onButtonClicked() accepts 0 to 4. A new link
// needs a case here, a wider range there and a place in linksFor(). An unknown index gives empty
// strings, not null pointers, so the fields can still be turned into std::string.
AboutLayer::Link AboutLayer::link(int index) {
    switch (index) {
        case 0:
            return {"share_mail", "E-mail", GameConfig::kFeedbackAddress,
                    std::string("mailto:") + GameConfig::kFeedbackAddress + "?subject=Feedback"};
        case 1: return {"share_facebook", "Facebook", handle("facebook"), GameConfig::kFacebookPageUrl};
        case 2: return {"share_twitter", "Twitter", handle("twitter"), GameConfig::kTwitterPageUrl};
        case 3: return {"share_weixin", "Wechat", handle("wechat"), GameConfig::kWechatPageUrl};
        case 4: return {"share_weibo", "Weibo", handle("weibo"), GameConfig::kWeiboPageUrl};
        default: return {"", "", "", ""};
    }
}

// The order of the indices is the order of the rows from top to bottom.
std::vector<int> AboutLayer::linksFor(int language) {
    return language == 1 ? std::vector<int>{0, 3, 4} : std::vector<int>{0, 1, 2};
}

// A failed init() may leave the screen half built. Releasing the one reference from new runs the
// destructor, which copes because m_framesLoaded records whether the sheet was added.
AboutLayer* AboutLayer::create() {
    auto* layer = new AboutLayer();
    if (!layer->init()) {
        layer->KTObject::release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// Without the flag, a screen whose init() failed early would remove a sheet it had not added.
AboutLayer::~AboutLayer() {
    if (!m_framesLoaded) return;
    KTSpriteFrameCache::sharedSpriteFrameCache()->removeSpriteFramesFromFile(kSheet);
    KTTextureCache::sharedTextureCache()->removeTextureForKey(kSheetTexture);
}

// `top` is the y of the row's upper edge, and the row's parts are centred half a row height below
// it. The icon may be null and is then left out, while a missing label or arrow makes the method
// return null before anything is added. The button lies at z 0 under its icon, text and arrow,
// which are children of the screen and not of the button.
KTButton* AboutLayer::addRow(float top, int tag, KTNode* icon, const std::string& text, KTLabelTTF** labelOut) {
    const float w = getContentSize().width;
    KTLabelTTF* label = ScreenKit::label(text, nullptr, 32, ktBLACK);
    if (labelOut) *labelOut = label;
    KTSprite* arrow = KTSprite::createWithFile("details.png");
    if (!label || !arrow) return nullptr;
    KTButton* row = rowButton(w, top, tag);
    row->setDelegate(this);
    addChildAtZ(row, 0);
    const float centre = top - kRowHeight / 2;
    if (icon) {
        icon->setPosition(KTPoint(64, centre));
        addChildAtZ(icon, 1);
    }
    label->setAnchorPoint(KTPoint(0, 0.5f));
    label->setPosition(KTPoint(128, std::floor(centre)));
    addChildAtZ(label, 1);
    arrow->setAnchorPoint(KTPoint(1, 0.5f));
    arrow->setPosition(KTPoint(w - 30, centre));
    // The arrow has to be the last child added here: init() finds it at the end of the child list
    // to measure its width.
    addChildAtZWithTag(arrow, 1, -1);
    m_rows.push_back(row);
    return row;
}

bool AboutLayer::init() {
    if (!KTLayer::init() || !buildFrame("About", menu_selector(AboutLayer::onBack))) return false;
    const KTSize size = getContentSize();
    const float w = size.width;
    KTSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kSheet);
    // Set right after loading, so that a failure further down still lets the destructor unload the
    // sheet.
    m_framesLoaded = true;

    // Grey lines: the top and bottom of a group at full width, between its rows from x = 128.
    auto lines = [&](float top, int rows) {
        // A group of n rows takes n + 1 lines. With 3 rows, i = 0 and i = 3 are the full-width
        // edges, and i = 1 and 2 start at x = 128, where the labels start.
        for (int i = 0; i <= rows; ++i) {
            const bool edge = i == 0 || i == rows;
            if (KTSprite* grey = line(edge ? w : w - 128)) {
                grey->setPosition(KTPoint(edge ? 0 : 128, top - kRowHeight * i));
                addChildAtZ(grey, 2);
            }
        }
    };

    struct First {
        const char* icon;
        const char* key;
        int tag;
    };
    std::vector<First> first = {{"credits.png", "Thanks", kThanksTag}, {"rate.png", "Rate", kRateTag}};
    UserData* data = Sharer::sharedSharer()->getUserData();
    // Strictly greater: with kBuildVersion at 19, a known version 20 adds the row and 19 does not.
    if (data->getNewVersion() > kBuildVersion) first.push_back({"update.png", "Update", kUpdateTag});
    const float firstTop = size.height - 130;
    for (size_t i = 0; i < first.size(); ++i) {
        KTButton* row = addRow(firstTop - kRowHeight * static_cast<float>(i), first[i].tag,
                               KTSprite::createWithFile(first[i].icon), ScreenKit::localized(first[i].key));
        if (!row) return false;
        // Index 2 exists just when the update row was pushed, so this tints that row and no other.
        // Another row in the first group would shift this index.
        if (i == 2) row->setColor(kUpdateTint);
    }
    m_firstGroup = static_cast<int>(first.size());
    lines(firstTop, m_firstGroup);

    // The second group starts 30 units below the first, so it moves down by one row height when
    // the update row is there.
    const float secondTop = firstTop - kRowHeight * static_cast<float>(first.size()) - 30;
    const std::vector<int> links = linksFor(Sharer::sharedSharer()->getLocalizedString()->getLanguage());
    for (size_t j = 0; j < links.size(); ++j) {
        const Link l = link(links[j]);
        KTSprite* icon = KTSprite::createWithSpriteFrameName(l.frame);
        if (icon) icon->setScale(0.45f);
        const float top = secondTop - kRowHeight * static_cast<float>(j);
        KTLabelTTF* label = nullptr;
        KTButton* row = addRow(top, links[j], icon, ScreenKit::localized(l.key), &label);
        KTLabelTTF* sub = ScreenKit::label(ScreenKit::localized(l.handle.c_str()), nullptr, 30, kSubInk);
        // A row that is not null also vouches for `label`, because addRow() fails without one; the
        // call to fitRow() below relies on that.
        if (!row || !sub) return false;
        // addRow() does not return its arrow. At this point it is still the newest child, since
        // the value label is added further down; adding that label first would measure the wrong
        // node.
        KTNode* arrow = getChildren() ? dynamic_cast<KTNode*>(getChildren()->lastObject()) : nullptr;
        const float arrowWidth = arrow ? arrow->getContentSize().width : 0;
        sub->setAnchorPoint(KTPoint(1, 0.5f));
        // The value ends 10 units left of the arrow. With a width of 640 and an arrow 20 wide, its
        // right edge is at 640 - 30 - 20 - 10 = 580.
        sub->setPosition(KTPoint(w - 30 - arrowWidth - 10, top - kRowHeight / 2));
        ScreenKit::fitRow(label, sub, kRowGap);
        addChildAtZ(sub, 1);
    }
    lines(secondTop, static_cast<int>(links.size()));

    const float s = ScreenKit::displayScale();
    const std::string follow = ScreenKit::localized("Follow us to get latest news of our games.");
    // The text is laid out at s times its size and scaled back by 1 / s below, so the glyphs are
    // drawn at the display's resolution. With s = 2 the font is 58 and shows as 29.
    KTLabelTTF* hint = KTLabelTTF::createWithStringInBox(follow.c_str(), nullptr, 29 * s, KTSize(w * s - 80, 0), 0);
    const std::string versionText = std::string(GameConfig::kPlatformName) + " v" + GameConfig::kVersion;
    KTLabelTTF* version = ScreenKit::label(versionText, nullptr, 30, kGrey);
    if (!hint || !version) return false;
    hint->setScale(1 / s);
    hint->setColor(kGrey);
    hint->setAnchorPoint(KTPoint(0.5f, 1));
    // Anchored at its top edge, the hint grows downwards when it wraps and does not run into the
    // last row.
    hint->setPosition(KTPoint(w / 2, secondTop - kRowHeight * static_cast<float>(links.size()) - 20));
    addChildAtZ(hint, 1);
    version->setAnchorPoint(KTPoint(1, 0));
    version->setPosition(KTPoint(w - 20, 20));
    addChildAtZ(version, 1);
    return true;
}

// Taps are dropped while the screen slides or closes, so a link or a second screen cannot open
// halfway through. The tap sound follows for each tap that gets past this check.
void AboutLayer::onButtonClicked(KTButton* button) {
    if (!button || isSliding() || isClosing()) return;
    Helper* helper = Sharer::sharedSharer()->getHelper();
    const int tag = button->getTag();
    if (tag >= 0 && tag <= 4) {
        helper->openLink(link(tag).address);
    } else if (tag == kRateTag) {
        helper->rateGame();
    } else if (tag == kThanksTag) {
        // The buttons go off only once the credits exist. Only the credits screen switches them on
        // again, so disabling them after a failed create() would leave this screen stuck.
        if (CreditsLayer* credits = CreditsLayer::create()) {
            setButtonsEnabled(false);
            credits->showFrom(this);
        }
        button->setColor(ktWHITE);
    }
    SongSequencer::playTapSound(false);
}

void AboutLayer::setButtonsEnabled(bool enabled) {
    for (KTButton* row : m_rows) row->setEnabled(enabled);
    if (m_back) m_back->setEnabled(enabled);
}

void AboutLayer::onBack(KTObject* sender) { leaveBy(sender); }

// ---- CreditsLayer ----

void CreditsLayer::setTextForTesting(const std::string& text) {
    thanksOverride = text;
    hasThanksOverride = !text.empty();
}

// The file's bytes are copied by length, so they need no terminator, and the buffer is freed here.
// Missing data leaves just the two line breaks. Line ends at the end of the text are cut, since
// they would add empty height to the list: "A\nB\n\n" becomes "\n\nA\nB".
std::string CreditsLayer::creditsText() {
    std::string names = thanksOverride;
    if (!hasThanksOverride) {
        unsigned long size = 0;
        unsigned char* data = KTFileUtils::sharedFileUtils()->getFileData("thanks.txt", "rb", &size);
        if (data) names.assign(reinterpret_cast<const char*>(data), size);
        delete[] data;
    }
    while (!names.empty() && (names.back() == '\n' || names.back() == '\r')) names.pop_back();
    return "\n\n" + names;
}

CreditsLayer* CreditsLayer::create() {
    auto* layer = new CreditsLayer();
    if (!layer->init()) {
        layer->KTObject::release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// The layout grows from the bottom up: engine line, publisher, "A game designed by", and then the
// list in whatever height is left under the title bar. Each step needs the final size of the one
// below, so a label is fitted before it is measured.
bool CreditsLayer::init() {
    if (!KTLayer::init() || !buildFrame("Thanks", menu_selector(CreditsLayer::onBack))) return false;
    const KTSize size = getContentSize();
    const float w = size.width, h = size.height;
    KTLabelTTF* engine = ScreenKit::label("Powered by kite", nullptr, 20, kSubInk);
    KTLabelTTF* publisher = ScreenKit::label(ScreenKit::localized("Brightsweep's Game"), ScreenKit::kFont, 60, ktBLACK);
    KTLabelTTF* designed = ScreenKit::label(ScreenKit::localized("A game designed by"), ScreenKit::kFont, 60, ktBLACK);
    if (!engine || !publisher || !designed) return false;
    engine->setPosition(KTPoint(w / 2, 20));
    addChildAtZ(engine, 1);
    ScreenKit::fitLabel(publisher, w - 40);
    publisher->setAnchorPoint(KTPoint(0.5f, 0));
    // getContentSize() ignores the node's scale, so the height is multiplied by it here and for
    // the labels below.
    const float engineHeight = engine->getContentSize().height * engine->getScaleY();
    publisher->setPosition(KTPoint(w / 2, 20 + engineHeight + 100));
    addChildAtZ(publisher, 1);
    ScreenKit::fitLabel(designed, w - 40);
    designed->setAnchorPoint(KTPoint(0.5f, 0));
    const float publisherHeight = publisher->getContentSize().height * publisher->getScaleY();
    // Only 0.8 of the publisher's height is added, which lets the two text boxes overlap. A
    // publisher line at y = 140 and 70 high puts this one at 196.
    designed->setPosition(KTPoint(w / 2, publisher->getPositionY() + 0.8f * publisherHeight));
    addChildAtZ(designed, 1);

    const float top = designed->getPositionY() + designed->getContentSize().height * designed->getScaleY();
    const KTSize view(w, (h - kTitleBarHeight) - top - 10);
    // Each name on its line; a line longer than the window wraps.
    const float s = ScreenKit::displayScale();
    m_namesLabel = KTLabelTTF::createWithStringInBox(creditsText().c_str(), nullptr, 35 * s, KTSize((w - 40) * s, 0), 1);
    if (m_namesLabel) {
        m_namesLabel->setScale(1 / s);
        m_namesLabel->setColor(kSubInk);
    }
    m_names = KTScrollViewExt::create(view, nullptr);
    if (!m_namesLabel || !m_names) return false;
    m_names->setDirection(KTScrollView::kVertical);
    m_names->setPosition(KTPoint(0, top));
    // The label is still scaled by 1 / s, so its size is converted to screen units before it is
    // compared with the view.
    const KTSize shown(m_namesLabel->getContentSize().width * m_namesLabel->getScaleX(),
                       m_namesLabel->getContentSize().height * m_namesLabel->getScaleY());
    m_names->getContainer()->addChild(m_namesLabel);
    // A text that fits gets a container as large as the view and is centred in it.
    if (shown.height <= view.height) {
        m_names->setContentSize(view);
        m_namesLabel->setPosition(KTPoint(w / 2, view.height / 2));
    } else {
        // The container is exactly as high as the text, so a text 900 high sits with its centre at
        // 450. This size has to be set before the offset below, which is derived from it.
        m_names->setContentSize(KTSize(w, shown.height));
        m_namesLabel->setPosition(KTPoint(w / 2, shown.height / 2));
        // The list starts at its first line.
        m_names->setContentOffset(m_names->minContainerOffset(), false);
    }
    addChildAtZ(m_names, 0);
    return true;
}

void CreditsLayer::onBack(KTObject* sender) { leaveBy(sender); }

// isClosing() is asked first to ignore a repeated close, and again after SubScreen::close() to
// give the back button back only if the closing has really begun.
void CreditsLayer::close() {
    if (isClosing()) return;
    SubScreen::close();
    // The about screen is shown again from now on: its back button answers at once (Escape
    // while the credits slide out included), its rows when the slide is over.
    auto* about = isClosing() ? dynamic_cast<AboutLayer*>(getPrevious()) : nullptr;
    if (auto* back = about ? dynamic_cast<KTButton*>(about->getChildByTag(kBackTag)) : nullptr) back->setEnabled(true);
}

// Counterpart of the setButtonsEnabled(false) in AboutLayer::onButtonClicked(); without it the
// rows would stay dead after the credits are gone.
void CreditsLayer::onSlidOut() {
    if (auto* about = dynamic_cast<AboutLayer*>(getPrevious())) about->setButtonsEnabled(true);
}
