#include "game/screens/MoreLayer.h"

#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "extensions/KTEaseSinExp.h"
#include "game/core/SongSequencer.h"
#include "game/screens/HomeLayer.h"
#include "game/screens/ScreenIds.h"
#include "game/screens/ScreenKit.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;

namespace {
KTActionInterval* slide(float dy) { return KTEaseSinExpOut::create(KTMoveBy::create(MoreLayer::kSlideSeconds, KTPoint(0, dy))); }
}  // namespace

MoreLayer* MoreLayer::create() {
    auto* layer = new MoreLayer();
    if (!layer->init()) {
        layer->KTObject::release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool MoreLayer::init() {
    if (!KTLayer::init()) return false;
    const KTSize size = getContentSize();
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage("whiteBlock.png");
    if (!texture) return false;
    // The screen's ground: white, with the black Back tile in the top left (the first of the
    // settings grid of two columns and six rows).
    if (KTSprite* ground = KTSprite::createWithTextureRect(texture, KTRect(0, 0, size.width, size.height))) {
        ground->setAnchorPoint(KTPoint(0, 0));
        addChildAtZ(ground, -1);
    }
    KTSprite* face = KTSprite::createWithTextureRect(texture, KTRect(0, 0, size.width / 2, size.height / 6));
    if (!face) return false;
    face->setColor(KTColor3B{0, 0, 0});
    m_back = KTMenuItemSprite::create(face, nullptr, nullptr, this, menu_selector(MoreLayer::onBack));
    if (!m_back) return false;
    m_back->setPosition(KTPoint(size.width / 4, 5.5f * size.height / 6));
    if (KTLabelTTF* caption = ScreenKit::label(ScreenKit::localized("Back"), ScreenKit::kFont, 35, KTColor3B{255, 255, 255})) {
        ScreenKit::fitLabel(caption, size.width / 2 - 50);
        caption->setPosition(KTPoint(size.width / 4, size.height / 12));
        m_back->addChildAtZWithTag(caption, 0, ScreenTag::kCaption);
    }
    m_menu = KTMenu::createWithItems(m_back, nullptr);
    if (!m_menu) return false;
    m_menu->setPosition(KTPoint(0, 0));
    addChild(m_menu);
    return true;
}

void MoreLayer::setMenuEnabled(bool enabled) {
    if (m_menu) m_menu->setEnabled(enabled);
}

void MoreLayer::showFrom(KTNode* previous) {
    if (!previous || !previous->getParent()) return;
    const float h = getContentSize().height;
    previous->runAction(KTSequence::create(slide(h), KTHide::create(), nullptr));
    setPosition(KTPoint(0, -h));
    previous->getParent()->addChildAtZWithTag(this, ScreenZ::kMore, ScreenTag::kMore);
    runAction(slide(h));
    setUserObject(previous);
}

void MoreLayer::close() {
    auto* previous = dynamic_cast<KTNode*>(getUserObject());
    if (!previous) return;
    const float h = getContentSize().height;
    runAction(KTSequence::create(slide(-h), KTRemoveSelf::create(true), nullptr));
    previous->setVisible(true);
    previous->runAction(slide(-h));
    if (auto* home = dynamic_cast<HomeLayer*>(previous)) {
        home->setButtonsEnabled(true);
        home->refreshBadges();
        home->showPromotionIcon();
    }
    setUserObject(nullptr);
}

void MoreLayer::onBack(KTObject*) {
    SongSequencer::playTapSound(false);
    close();
    setMenuEnabled(false);
}
