/*
 * Builds a white panel just below the screen inside a transparent layer, then moves the two
 * together: the panel slides up while the layer darkens, and closing plays both back before the
 * layer removes itself. show puts a finished layer into the running scene and starts the timed
 * appearance. The three choices share one path, which starts the closing and then passes on the
 * stored text and picture path. The menu item class keeps the colour of its image in step with its
 * pressed state.
 */
#include "game/screens/ShareLayer.h"

#include <algorithm>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "game/core/Sharer.h"
#include "game/ui/ScreenKit.h"
#include "game/services/Helper.h"
#include "platform/KTGLView.h"
#include "renderer/KTSpriteFrameCache.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenu.h"

using namespace kite;

namespace {
const char kWhitePicture[] = "share_white.png";
const char kShareSheet[] = "share_icons.plist";
const KTColor3B kCaptionInk{64, 64, 64};
const KTColor3B kCancelInk{40, 130, 255};
const KTColor3B kCancelPressed{232, 232, 232};
constexpr float kMenuY = 275;
constexpr float kCancelHeight = 100;
constexpr uint8_t kDimmed = 160;

// Falls back to 1 without a view or with a scale of 0, because the caller divides by the result. A
// scale of 2 makes the separator 0.5 points high.
float verticalScale() {
    KTEGLView* view = KTEGLView::sharedOpenGLView();
    return view && view->getScaleY() > 0 ? view->getScaleY() : 1.0f;
}
}  // namespace

// ---- MenuItemSprite ----

MenuItemSprite* MenuItemSprite::create(KTNode* sprite, KTObject* target, MenuSelector selector) {
    auto* item = new MenuItemSprite();
    if (!item->initWithSprites(sprite, nullptr, nullptr, target, selector)) {
        item->release();
        return nullptr;
    }
    item->autorelease();
    // Paints the released colour at once, so the item looks the same before its first press as
    // after it. A colour set on the sprite itself beforehand is replaced here.
    item->tint(item->m_normalColor);
    return item;
}

// The colour is kept in any case but painted only while the item is released; a change made during
// a press shows when unselect runs.
void MenuItemSprite::setNormalColor(const KTColor3B& color) {
    m_normalColor = color;
    if (!isSelected()) tint(color);
}

void MenuItemSprite::setSelectedColor(const KTColor3B& color) {
    m_selectedColor = color;
    if (isSelected()) tint(color);
}

void MenuItemSprite::select() {
    KTMenuItemSprite::select();
    tint(m_selectedColor);
}

void MenuItemSprite::unselect() {
    KTMenuItemSprite::unselect();
    tint(m_normalColor);
}

// The image is coloured through KTRGBAProtocol; one that does not implement it keeps its look.
void MenuItemSprite::tint(const KTColor3B& color) {
    if (auto* image = dynamic_cast<KTRGBAProtocol*>(getNormalImage())) image->setColor(color);
}

// ---- ShareLayer ----

ShareLayer* ShareLayer::create(const std::string& text, const std::string& imagePath) {
    auto* layer = new ShareLayer();
    if (!layer->initWithText(text, imagePath)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool ShareLayer::initWithText(const std::string& text, const std::string& imagePath) {
    // The layer starts fully transparent; appear fades it to kDimmed.
    if (!initWithColor(KTColor4B{0, 0, 0, 0})) return false;
    m_text = text;
    m_imagePath = imagePath;
    const float w = KTDirector::sharedDirector()->getWinSize().width;

    m_panel = KTSprite::createWithFileRect(kWhitePicture, KTRect(0, 0, w, kPanelHeight));
    if (!m_panel) return false;
    m_panel->setAnchorPoint(KTPoint(0, 0));
    // With its anchor at the bottom left, the panel spans y -400 to 0 here, so its top edge
    // touches the bottom of the screen.
    m_panel->setPosition(KTPoint(0, -kPanelHeight));
    addChild(m_panel);

    // The frames must be in the cache before the icons are created from them by name.
    KTSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kShareSheet);
    // These three arrays run parallel to the Choice enum, whose values index m_choices; a new or
    // moved choice has to change in all of them.
    const char* const frames[kChoiceCount] = {"share_twitter", "share_weixin", "share_photos"};
    const char* const captions[kChoiceCount] = {"Twitter", "Wechat", "Save"};
    const MenuSelector actions[kChoiceCount] = {menu_selector(ShareLayer::onTwitter), menu_selector(ShareLayer::onWechat),
                                                menu_selector(ShareLayer::onSave)};
    m_menu = KTMenu::create();
    if (!m_menu) return false;
    for (int i = 0; i < kChoiceCount; ++i) {
        KTSprite* icon = KTSprite::createWithSpriteFrameName(frames[i]);
        KTLabelTTF* caption = KTLabelTTF::createWithString(ScreenKit::localized(captions[i]).c_str(), "Helvetica Neue", 23);
        if (!icon || !caption) return false;
        caption->setColor(kCaptionInk);
        caption->setPosition(KTPoint(icon->getContentSize().width / 2, -25));
        icon->addChild(caption);
        m_choices[i] = MenuItemSprite::create(icon, this, actions[i]);
        if (!m_choices[i]) return false;
        m_menu->addChild(m_choices[i]);
    }
    // Cancel joins the menu further down, so this spreads the three choices alone.
    m_menu->alignItemsHorizontallyWithPadding(65);
    m_menu->setPosition(KTPoint(w / 2 + 2, kMenuY));
    m_panel->addChildAtZWithTag(m_menu, 0, kMenuTag);
    // This shift has to follow the alignment, which would otherwise overwrite it.
    m_choices[kWechat]->setPositionX(m_choices[kWechat]->getPositionX() + 4);

    // A line one screen pixel high between the choices and Cancel.
    if (KTSprite* line = KTSprite::createWithFileRect(kWhitePicture, KTRect(0, 0, w, 1 / verticalScale()))) {
        line->setColor(KTColor3B{0, 0, 0});
        line->setOpacity(128);
        line->setAnchorPoint(KTPoint(0, 0));
        line->setPosition(KTPoint(0, kCancelHeight));
        m_panel->addChildAtZ(line, 1);
    }

    KTSprite* row = KTSprite::createWithFileRect(kWhitePicture, KTRect(0, 0, w, kCancelHeight));
    KTLabelTTF* cancel = KTLabelTTF::createWithString(ScreenKit::localized("Cancel").c_str(), "Helvetica", 35);
    if (!row || !cancel) return false;
    cancel->setColor(kCancelInk);
    cancel->setPosition(KTPoint(w / 2, kCancelHeight / 2));
    row->addChild(cancel);
    m_cancel = MenuItemSprite::create(row, this, menu_selector(ShareLayer::closeItem));
    if (!m_cancel) return false;
    m_cancel->setSelectedColor(kCancelPressed);
    m_cancel->setAnchorPoint(KTPoint(0, 0));
    // The position counts from the menu, which stands at y 275 in the panel, so -275 brings the
    // row down to the panel's bottom edge.
    m_cancel->setPosition(KTPoint(-w / 2, -kMenuY));
    m_menu->addChild(m_cancel);

    setTouchMode(kTouchesOneByOne);
    setTouchPriority(TouchPriority::kSharePanel);
    setTouchEnabled(true);
    return true;
}

void ShareLayer::show(float delay) {
    KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
    if (!scene) return;
    scene->addChildAtZ(this, kZOrder);
    // The layer is in the scene during the wait already, so it claims touches before anything is
    // visible. A delay of 2 waits 1.5 seconds, one of 0.3 does not wait.
    runAction(KTSequence::create(KTDelayTime::create(std::max(delay - 0.5f, 0.0f)),
                                 KTCallFunc::create(this, callfunc_selector(ShareLayer::appear)), nullptr));
}

void ShareLayer::appear() {
    // Fade and slide have the same length and easing, so the dimming is complete when the panel
    // comes to rest.
    runAction(KTEaseSineOut::create(KTFadeTo::create(kSlideSeconds, kDimmed)));
    m_panel->runAction(KTEaseSineOut::create(KTMoveTo::create(kSlideSeconds, KTPoint(0, 0))));
}

void ShareLayer::close() {
    // Keeps a second choice from being tapped while the panel slides down.
    m_menu->setEnabled(false);
    stopAllActions();  // a close during the delay or the slide wins
    m_panel->stopAllActions();
    m_panel->runAction(KTEaseSineOut::create(KTMoveTo::create(kSlideSeconds, KTPoint(0, -kPanelHeight))));
    // The removal comes last because it takes the panel out of the scene too. Fade and slide aim
    // at fixed end values, so closing halfway up continues from there.
    runAction(KTSequence::create(KTEaseSineOut::create(KTFadeTo::create(kSlideSeconds, 0)), KTRemoveSelf::create(true),
                                 nullptr));
}

void ShareLayer::onTwitter(KTObject*) { choose(Helper::kShareTwitter); }
void ShareLayer::onWechat(KTObject*) { choose(Helper::kShareWechat); }
void ShareLayer::onSave(KTObject*) { choose(Helper::kShareSave); }

void ShareLayer::choose(int type) {
    // close only starts the actions, so the layer still holds the text and the path while shareTo
    // runs.
    close();
    Sharer::sharedSharer()->getHelper()->shareTo(type, m_text, m_imagePath);
}

// The dimmer claims every touch: while the panel is up nothing under it reacts.
bool ShareLayer::onTouchBegan(KTTouch*, KTEvent*) { return true; }
