/*
 * Decides once per calendar day whether notes are due, credits them and then plays a card that
 * only displays what was already credited. checkDailyAward picks title and amount, saves both day
 * and notes, and hands them to create, which builds the card off screen. showIn then puts the
 * layer into the scene and starts a timed chain on the panel: fade in, wait, close, fly, arrived.
 * m_showing ties this chain to touch handling, and the layer has to stay in the scene until
 * arrived has run, because arrived looks up the home screen through its parent.
 */
#include "game/screens/AwardLayer.h"

#include <cstdio>
#include <utility>

#include "actions/KTActionEase.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "effects/KTParticleSystemQuad.h"
#include "extensions/KTScale9Sprite.h"
#include "game/core/GameRandom.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "game/core/WallClock.h"
#include "game/screens/PopupLayer.h"
#include "game/ui/ScreenIds.h"
#include "game/ui/ScreenKit.h"
#include "game/screens/ScreenLayout.h"
#include "game/services/MobClickCpp.h"
#include "game/screens/NewAdLayer.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"
#include "scene/KTNodeRGBA.h"
#include "scene/KTScene.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"

using namespace kite;
using kite::extension::KTScale9Sprite;

namespace {
const char kFont[] = "Arial";
const KTColor3B kInk{19, 19, 19};
const KTColor3B kAmountInk{243, 81, 81};
constexpr float kRowY = -48;
// Both widths follow from the card's 482 units: 385.6 is 0.8 of it, 241 is half. Change them
// together with the card's size in initWithTitle.
constexpr float kTitleWidth = 385.6f;
constexpr float kNotesWidth = 241;

float awardShownWidth(KTNode* node) { return node->getContentSize().width * node->getScaleX(); }

// The width of a space of the font at `size`, shown as the labels are.
float spaceWidth(float size) {
    KTLabelTTF* space = ScreenKit::label(" ", kFont, size, kInk);
    // Without a label to measure, a quarter of the font size stands in: 10 units at size 40, 8 at
    // size 32.
    return space ? awardShownWidth(space) : size / 4;
}
}  // namespace

// ---- the daily decision ----

int AwardLayer::dailyAmount(unsigned int r) {
    // Maps r linearly onto 100 to 400 and cuts off the fraction. r = 0 gives 100 and r =
    // 1073741824 gives 0.5 * 300 + 100 = 250. The largest r rounds up to 2147483648 as a float, so
    // 400 can be reached.
    int amount = static_cast<int>(static_cast<float>(r) * (1.0f / 2147483648.0f) * 300.0f + 100.0f);
    // An odd amount goes up by one: 251 becomes 252 and 399 becomes 400, so the upper limit still
    // holds.
    return amount + (amount & 1);
}

void AwardLayer::checkDailyAward(KTNode* scene) {
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    const int today = WallClock::today();
    // The default 0 stands for "no award yet"; the welcome test below relies on it.
    const int lastAward = store->getIntegerForKey(kDayKey, 0);
    if (lastAward == today) {
        if (NewAdLayer::shouldShowPopup()) NewAdLayer::create(0);
        return;
    }
    std::string title;
    int amount = 0;
    // The welcome award once: never after an award of any kind (a first run that lasts past
    // midnight gets the daily one next).
    if (store->getBoolForKey("is_new_user", false) && lastAward == 0) {
        title = ScreenKit::localized("New-User Award!");
        amount = kNewUserAmount;
    } else {
        title = ScreenKit::localized("Daily Check-in Award!");
        amount = dailyAmount(ScreenRandom::next());
    }
    // The day and the notes together, before anything is shown: an award interrupted by
    // leaving the game is neither lost nor given twice.
    store->setIntegerForKey(kDayKey, today);
    Sharer::sharedSharer()->getUserData()->addNotes(amount, true);
    AwardLayer* layer = create(title, amount);
    // If the card can't be built, the notes stay credited and only the show is dropped.
    if (!layer) return;
    layer->scheduleOnce(schedule_selector(AwardLayer::playBurst), 0.2f);
    layer->showIn(scene);
}

// ---- building ----

AwardLayer* AwardLayer::create(const std::string& title, int amount) {
    auto* layer = new AwardLayer();
    if (!layer->initWithTitle(title, amount)) {
        // Gives up the reference from new, which runs the destructor. Its texture array is still
        // all null here, since every failure return in initWithTitle comes before the loading
        // loop.
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

AwardLayer::~AwardLayer() {
    for (KTTexture2D* texture : m_burstTextures) {
        if (texture) texture->release();
    }
}

bool AwardLayer::initWithTitle(const std::string& title, int amount) {
    // Starts fully transparent; showIn fades the dimming up to 128.
    if (!initWithColor(KTColor4B{0, 0, 0, 0})) return false;
    m_title = title;
    m_amount = amount;
    const KTSize size = getContentSize();

    m_panel = KTNodeRGBA::create();
    if (!m_panel) return false;
    m_panel->setAnchorPoint(KTPoint(0.5f, 0.5f));
    // With no size of its own, the panel has its origin at the screen centre. Child positions are
    // therefore offsets from the centre, and the whole card scales around that point.
    m_panel->setContentSize(KTSize(0, 0));
    m_panel->setPosition(KTPoint(size.width / 2, size.height / 2));
    m_panel->setCascadeOpacityEnabled(true);
    addChild(m_panel);

    m_card = KTScale9Sprite::create("white_circle.png");
    if (!m_card) return false;
    m_card->setPreferredSize(KTSize(255, 20));
    m_card->setContentSize(KTSize(482, 248));
    m_card->setAnchorPoint(KTPoint(0.5f, 0.5f));
    m_card->setPosition(KTPoint(0, 0));
    m_card->setCascadeOpacityEnabled(true);
    m_panel->addChild(m_card);

    m_titleLabel = ScreenKit::label(title, kFont, 40, kInk);
    if (!m_titleLabel) return false;
    ScreenKit::fitLabel(m_titleLabel, kTitleWidth);
    m_titleLabel->setPosition(KTPoint(0, 50));
    m_panel->addChildAtZ(m_titleLabel, 1);

    // The bottom row, left to right: "+", the amount, "Lucky Notes", the note icon. The amount
    // and the words are set a space apart outside their labels: a space inside a label would end
    // up at the far side of a right-to-left text.
    char amountText[16];
    // An int needs at most 11 characters and the terminator, so 16 are enough.
    std::snprintf(amountText, sizeof amountText, "%d", amount);
    KTLabelTTF* plus = ScreenKit::label("+", kFont, 32, kInk);
    m_amountLabel = ScreenKit::label(amountText, kFont, 40, kAmountInk);
    m_notesLabel = ScreenKit::label(ScreenKit::localized("Lucky Notes"), kFont, 32, kInk);
    KTNodeRGBA* iconGroup = KTNodeRGBA::create();
    KTSprite* icon = KTSprite::createWithFile("yin1_white.png");
    if (!plus || !m_amountLabel || !m_notesLabel || !iconGroup || !icon) return false;
    const float gapBeforeAmount = spaceWidth(40), gapBeforeNotes = spaceWidth(32);
    // The gap is taken out of the limit first, so gap and words together stay within 241 units.
    ScreenKit::fitLabel(m_notesLabel, kNotesWidth - gapBeforeNotes);
    icon->setScale(0.6f);
    icon->setAnchorPoint(KTPoint(0, 0.5f));
    iconGroup->addChild(icon);
    // After the icon is in: the group passes its colour on when it is set.
    iconGroup->setCascadeOpacityEnabled(true);
    iconGroup->setCascadeColorEnabled(true);
    iconGroup->setColor(KTColor3B{0, 0, 0});
    iconGroup->setOpacity(255);

    const float p = awardShownWidth(plus), a = awardShownWidth(m_amountLabel), l = awardShownWidth(m_notesLabel);
    const float i = icon->getContentSize().width;
    // Half the row's width to the left of centre. With p = 20, a = 80, l = 200, gaps of 10 and 8
    // and i = 50 the sum is 20 + 10 + 80 + 8 + 200 + 20 + 10 = 348, so x starts at -174. The
    // amount then begins at -144, the words at -56 and the icon group at 154.
    float x = -(p + gapBeforeAmount + a + gapBeforeNotes + l + 0.4f * i + 10) / 2;
    const std::pair<KTNode*, float> parts[] = {
        {plus, 0}, {m_amountLabel, gapBeforeAmount}, {m_notesLabel, gapBeforeNotes}};
    for (const auto& [part, gap] : parts) {
        x += gap;
        // The left edge is the anchor, so x can run along the row as a plain cursor.
        part->setAnchorPoint(KTPoint(0, 0.5f));
        part->setPosition(KTPoint(x, kRowY));
        m_panel->addChildAtZ(part, 1);
        x += awardShownWidth(part);
    }
    iconGroup->setAnchorPoint(KTPoint(0, 0.5f));
    iconGroup->setPosition(KTPoint(x + 10, kRowY));
    m_panel->addChildAtZ(iconGroup, 1);

    for (int b = 0; b < kBurstCount; ++b) {
        char name[16];
        std::snprintf(name, sizeof name, "boom%d.png", b);
        m_burstTextures[b] = KTTextureCache::sharedTextureCache()->addImage(name);
        // Held by the layer because playBurst uses the textures later, from a timer. A missing
        // picture leaves null, and playBurst skips that ring.
        if (m_burstTextures[b]) m_burstTextures[b]->retain();
    }

    setTouchMode(kTouchesOneByOne);
    setTouchPriority(TouchPriority::kMenu);
    setTouchEnabled(true);
    return true;
}

// ---- the show ----

void AwardLayer::showIn(KTNode* scene) {
    if (!scene) return;
    scene->addChildAtZWithTag(this, ScreenZ::kPopup, kTag);
    // The layer's own fade dims the screen, while the panel runs a separate sequence. The 0.25 s
    // entrance plus the 2.0 s wait make up kShowSeconds, so a change to either needs the constant
    // changed too.
    runAction(KTFadeTo::create(0.25f, 128));
    m_panel->setOpacity(64);
    m_panel->runAction(KTSequence::create(
        KTEaseSineOut::create(KTSpawn::create(KTScaleTo::create(0.25f, 1.0f), KTFadeIn::create(0.25f), nullptr)),
        KTDelayTime::create(2.0f), KTCallFunc::create(this, callfunc_selector(AwardLayer::close)), nullptr));
}

void AwardLayer::playBurst(float) {
    const KTSize size = getContentSize();
    for (KTTexture2D* texture : m_burstTextures) {
        if (!texture) continue;
        KTParticleSystemQuad* ring = KTParticleSystemQuad::createWithFile("ExplodingRing.plist");
        if (!ring) continue;
        ring->setTexture(texture);
        const KTColor4F white{1, 1, 1, 1}, none{0, 0, 0, 0};
        ring->setStartColor(white);
        // Zero variance at both ends keeps the particles white throughout, so a ring shows the
        // colours of its own texture.
        ring->setStartColorVariance(none);
        ring->setFinishColor(white);
        ring->setFinishColorVariance(none);
        ring->setStartParticleSize(20);
        ring->setFinishParticleSize(20);
        ring->setRotationStart(0);
        ring->setRotationEnd(90);
        ring->setRotationEndVariance(360);
        ring->setPosition(KTPoint(size.width / 2, size.height / 2));
        addChild(ring);
    }
}

void AwardLayer::close() {
    // Cleared first: from here on onTouchBegan declines touches, and the game can be used while
    // the card is still flying.
    m_showing = false;
    // The layer lives 2.5 s longer, well past the 0.5 s flight. Removing it earlier would stop the
    // panel's sequence before arrived could run.
    runAction(KTSequence::create(KTFadeTo::create(0.5f, 0), KTDelayTime::create(2.0f), KTRemoveSelf::create(true),
                                 nullptr));
    const KTSize visible = KTDirector::sharedDirector()->getVisibleSize();
    // Half the visible size leads from the centre to the top-right corner: in a 640 by 960 area
    // the card moves by (320, 480) while it shrinks to nothing.
    m_panel->runAction(KTSequence::create(
        KTEaseSineOut::create(KTSpawn::create(KTMoveBy::create(kFlightSeconds, KTPoint(visible.width / 2, visible.height / 2)),
                                              KTScaleTo::create(kFlightSeconds, 0), KTFadeOut::create(kFlightSeconds),
                                              nullptr)),
        KTCallFunc::create(this, callfunc_selector(AwardLayer::arrived)), nullptr));
}

// The notes were credited at the decision; the card's arrival reports and refreshes.
void AwardLayer::arrived() {
    MobClickCpp::event("notes_user", {}, Sharer::sharedSharer()->getUserData()->getNotes());
    KTNode* scene = getParent();
    // The home screen is looked up only now, as it may have gone during the show. A missing node
    // or one that is no DimissDelegate gives null and is passed over.
    if (auto* home = scene ? dynamic_cast<DimissDelegate*>(scene->getChildByTag(ScreenTag::kHome)) : nullptr) {
        home->onDismiss();
    }
    KTScene* running = KTDirector::sharedDirector()->getRunningScene();
    KTNode* panel = running ? running->getChildByTag(ScreenTag::kPostGamePanel) : nullptr;
    if (panel && panel->isVisible()) showAbTestTable(panel);
}

// Returning true claims the touch, which keeps it from listeners behind this one.
bool AwardLayer::onTouchBegan(KTTouch*, KTEvent*) { return m_showing; }
