/*
 * Scrolls a board of tiles downwards at a speed that grows with each fixed step, and ends the
 * round when a tappable tile slips out at the bottom. The first tap schedules the per-step
 * scrolling; a miss stops it, slides the board until the missed tile is back in view, and then
 * lets the wrong-tile handling finish the round. Before that first tap, a player with a high
 * enough best score may spend notes on a run that swaps in its own frame update, taps the rows
 * itself, brakes to a stop and hands back to normal scrolling. The over and boost-running flags
 * are tested between steps, so either change takes effect within a frame. The resume speed carries
 * the pace across a continue or a run, and normal scrolling climbs back to it.
 */
#include "game/core/GameArcade.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "actions/KTActionEase.h"
#include "base/KTArray.h"
#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "effects/KTParticleSystemQuad.h"
#include "extensions/KTButton.h"
#include "extensions/KTEaseSinExp.h"
#include "extensions/KTLabelBMF.h"
#include "extensions/KTShake.h"
#include "game/core/GameRandom.h"
#include "game/core/LocalizedString.h"
#include "game/core/ModeKeys.h"
#include "game/core/ProgressBar.h"
#include "game/core/Sharer.h"
#include "game/core/SongSequencer.h"
#include "game/core/TextFormat.h"
#include "game/core/TimeLimitedEvent.h"
#include "game/core/UserData.h"
#include "game/core/ScreensDelegate.h"
#include "game/core/AnalyticsDelegate.h"
#include "game/core/SceneIds.h"
#include "platform/KTUserDefault.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTNodeRGBA.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace {
// Indexed by offer number: 0 is the shorter, cheaper run and 1 the longer one, the same order as
// BoostOffers::rows.
const char kOfferImages[2][24] = {"head_start.png", "head_start_super.png"};
const char kNoteIcon[] = "yin1_white.png";
const char kFinger[] = "game_tile_guid_finger.png";
const char kOfferFont[] = "SourceSansPro-Bold.ttf";
const char kEventFont[] = "SourceSansPro-Bold.ttf";
constexpr int kEventSnowParticles = 15;

std::string localized(const char* key) { return Sharer::sharedSharer()->getLocalizedString()->getString(key); }
}  // namespace

// Small bests get fixed rows, larger ones a quarter and a half of the best. The limits keep the
// values from dropping where the rule changes: at 202 the second offer moves from 100 to 101, at
// 204 the first moves from 50 to 51. A best of 120 gives 50 and 100 rows; a best of 400 gives 100
// and 200.
BoostOffers BoostOffers::forBest(int best) {
    BoostOffers o;
    if (best < 204) {
        o.rows[0] = 50;
        o.rows[1] = best < 202 ? 100 : best / 2;
    } else {
        o.rows[0] = best / 4;
        o.rows[1] = best / 2;
    }
    // The longer run costs more per row, 5 notes against 3, so the second offer is dearer in both
    // respects. For a best of 400 that makes 300 and 1000 notes.
    o.cost[0] = o.rows[0] * 3;
    o.cost[1] = o.rows[1] * 5;
    return o;
}

std::string formatCount(const std::string& translated, const char* english, int value) {
    return fillFormat(translated, english, {value});
}

// The new layer starts with one reference owned here. A failed init gives it up at once and
// returns null; success passes it to the autorelease pool, so a caller that wants to keep the
// layer must retain it or add it to a parent.
GameArcade* GameArcade::create(int level, int arcadeKind) {
    auto* layer = new GameArcade();
    if (!layer->initArcade(level, arcadeKind)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// Gives back the retains that the decoration map and the three lists hold. A node present in both
// holds one retain for each, so both loops are needed.
GameArcade::~GameArcade() {
    for (auto& entry : m_eventDecorations) entry.second->release();
    for (auto& list : m_decorationLists) {
        for (KTNode* node : list) node->release();
    }
}

// The kind is stored before the virtual initWithLevel runs, so an override can already read it.
bool GameArcade::initArcade(int level, int arcadeKind) {
    m_arcadeKind = arcadeKind;
    return initWithLevel(level);
}

// Speeds are board units per step, and the step value is added to the speed after each one. Level
// 0 climbs from 15 to 25 by 0.005, which takes 2000 steps, about 33 seconds of play; level 1 needs
// 1000 steps. Returns false, with the speeds untouched, when the base init fails.
bool GameArcade::initWithLevel(int level) {
    if (!GameLayer::initWithLevel(level)) return false;
    switch (level) {
        case 0: m_startSpeed = 15, m_maxSpeed = 25, m_speedStep = 0.005f; break;
        case 1: m_startSpeed = 20, m_maxSpeed = 30, m_speedStep = 0.01f; break;
        case 2:
            m_startSpeed = 15, m_maxSpeed = 25, m_speedStep = 0.0025f;
            m_boardContainer->setRotation(180);
            m_startLabel->setRotation(180);
            break;
        case 3:
        case 4: m_startSpeed = 16.5f, m_maxSpeed = 27.5f, m_speedStep = 0.005f; break;
        default: m_startSpeed = 15, m_maxSpeed = 25, m_speedStep = 0.005f; break;
    }
    // The speeds suit a tile 284 units high. On shorter tiles they shrink in proportion, so a row
    // takes the same number of steps to pass: at a height of 142 a start speed of 15 becomes 7.5.
    // Taller tiles keep the unscaled values.
    if (m_tileHeight < 284) {
        const float k = m_tileHeight / 284;
        m_startSpeed *= k;
        m_maxSpeed *= k;
        m_speedStep *= k;
    }
    m_progressBar->setVisible(false);
    m_maxColumnRepeats = 2;
    return true;
}

// Callers treat the result as the tile's vertical centre: they add or subtract half a tile height
// to reach its edges.
float GameArcade::boardY(KTSprite* tile) const { return tile->getPositionY() + m_boardNode->getPositionY(); }

// Zero is the idle value of these fields: a m_scoreStep of 0 switches score interpolation off, and
// a m_resumeSpeed of 0 switches off the catch-up in scrollStep. It does not unschedule the run's
// frame update.
void GameArcade::clearBoostState() {
    m_boostRunning = false;
    m_runAcceleration = m_runSpeed = m_runTopSpeed = m_brakePoint = 0;
    m_scoreStep = m_scoreSum = 0;
    m_accelerationRows = m_targetRows = 0;
    m_resumeSpeed = 0;
}

void GameArcade::startGame() {
    GameLayer::startGame();
    setScoreText("00");
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    if (m_arcadeKind == 1 && m_subMode == 0 && store->getBoolForKey("new_red_dot_show", true)) {
        store->setBoolForKey("new_red_dot_show", false);
        store->flush();
    }
    clearBoostState();
    m_currentSpeed = 0;
    m_missedTile = nullptr;
    // Old offers are hidden before the best is looked at, so a round that doesn't qualify shows
    // none; showBoostStart brings the same nodes back when it does.
    removeBoostOffers();
    int best = store->getIntegerForKey(ModeKeys::bestKey(modeIndex()).c_str(), 0);
    if (best > 50 && !m_holidayStart) showBoostStart(best);
    removeEventLabel();
    const TimeLimitEvent* event = TimeLimitEvent::sharedEvent();
    if (event && event->appliesTo(m_arcadeKind, m_subMode)) {
        const std::string text = event->getText();
        const float s = viewScaleX();
        m_eventLabel = KTLabelTTF::createWithStringInBox(text.c_str(), kEventFont, 30 * s,
                                                         KTSize(4 * m_tileWidth, m_tileHeight), 0);
        if (m_eventLabel) {
            m_eventLabel->setColor(KTColor3B{0, 0, 0});
            m_eventLabel->setPosition(KTPoint(2 * m_tileWidth, 0.4f * m_tileHeight));
            m_boardNode->addChild(m_eventLabel);  // scrolls with the board
        }
    }
}

bool GameArcade::eventApplies() const {
    const TimeLimitEvent* event = TimeLimitEvent::sharedEvent();
    return event && event->appliesTo(m_arcadeKind, m_subMode);
}

// The board node owns the label, so the pointer must be cleared together with the removal or it
// would dangle.
void GameArcade::removeEventLabel() {
    if (!m_eventLabel) return;
    m_eventLabel->removeFromParentWithCleanup(true);
    m_eventLabel = nullptr;
}

// Acts while a started game is paused. It takes the first dark tile in board order and, if its
// centre is lower than one and a half tiles, lifts the board at once, without an action. With
// tiles 284 high and a centre at 100, the board rises by 326 and the tile ends at 426.
void GameArcade::ensureNextTileVisible() {
    if (!m_started || !m_paused || m_over) return;
    for (KTSprite* tile : m_board) {
        if (tile->getTag() != kTileDark) continue;
        float y = boardY(tile);
        if (y < 1.5f * m_tileHeight) m_boardNode->setPositionY(m_boardNode->getPositionY() + 1.5f * m_tileHeight - y);
        break;
    }
}

// During a boost run the frame update is already scheduled by startBoostRun, so the normal start
// is skipped. Otherwise the step counter is reset first, so that time left over from an earlier
// round doesn't move the board.
void GameArcade::onFirstTap() {
    if (!m_boostRunning) {
        GameLayer::onFirstTap();
        m_steps.reset();
        schedule(schedule_selector(GameArcade::scrollFrame));
        m_currentSpeed = m_startSpeed;
        AnalyticsDelegate::shared()->event("may_boost_start_show", {{"click_type", "normal_click"}}, 0);
        removeBoostOffers();
    }
    if (m_taps == 1 && eventApplies()) AnalyticsDelegate::shared()->event("is_time_limit_start");
    ScreensDelegate::shared()->hideTileGuide();
}

void GameArcade::fillResult(GameResult& result) {
    result.dressMode = Sharer::sharedSharer()->getUserData()->isLoaded() && m_holidayStart;
    result.timeLimitedGame = eventApplies();
    const float h = getContentSize().height;
    // Turns units per step into window heights per second, taking a step as 0.016 seconds. A speed
    // of 16 in a window 1000 high gives 16 / 0.016 / 1000 = 1. A window without height gives 0
    // instead of a division by zero.
    result.finalSpeed = h > 0 ? m_currentSpeed / 0.016f / h : 0;
}

// Can run twice for one tile. A tile that isn't light and lies too low is first slid into view,
// and missedSlideDone calls back here; by then its centre is just above one and a half tiles, so
// the first test fails and a tappable tile goes on to failAt. Other tiles are left to the base
// class. A null tile is ignored.
void GameArcade::onWrongTile(KTSprite* tile) {
    if (!tile) return;
    if (tile->getTag() != kTileLight && boardY(tile) < 1.5f * m_tileHeight) {
        unscheduleAllSelectors();
        setTouchEnabled(false);
        showMissedTile(tile);
    } else if (isTappable(tile)) {
        failAt(tile->getPosition(), m_missedTileColour);
    } else {
        GameLayer::onWrongTile(tile);
    }
    ScreensDelegate::shared()->hideTileGuide();
}

// The speed is saved before the base class runs, so nothing it resets can lose it. onFirstTap
// later restarts from the start speed and scrollStep climbs back to the saved one.
void GameArcade::continueGame(KTNode* node) {
    m_resumeSpeed = m_currentSpeed;
    GameLayer::continueGame(node);
    showTileToTap();
    clearDecorations();
}

void GameArcade::showTileToTap() {
    // A round can end far from the slide-back line (a trap high on the board, a light tile of a
    // row the window's edge cuts), and the board stays still until the next tap: the tile to tap,
    // and the "Start" label the continue put on it, must be in sight or the player has nothing
    // to tap.
    KTSprite* tile = getTappableTile(0);
    if (!tile) return;
    const float h = getContentSize().height;
    const float y = boardY(tile);
    const float half = 0.5f * m_tileHeight;
    float shift = 0;
    if (y - half < -kWholeTolerance) {
        shift = 1.5f * m_tileHeight - y + 1;  // up to where a missed tile is shown
    } else if (y + half > h + kWholeTolerance) {
        // Down only until its top edge meets the window's: the rows above it keep the top covered.
        shift = h - (y + half);
    }
    if (shift == 0) return;
    m_boardNode->runAction(KTEaseSineOut::create(KTMoveBy::create(kMissedSlideTime, KTPoint(0, shift))));
}

// The number shown is the tap count with at least two digits, so 7 reads "07". During a run
// boostAutoTap writes the text itself, after it has corrected the count.
void GameArcade::onTileTapped(KTSprite* tile) {
    GameLayer::onTileTapped(tile);
    if (m_boostRunning) return;  // the run keeps its own score
    char text[16];
    std::snprintf(text, sizeof text, "%02d", m_taps);
    setScoreText(text);
}

void GameArcade::afterTap(KTSprite* tile) { handleDecoration(tile); }

// ---------------------------------------------------------------------------------------------
// Event decorations

void GameArcade::handleDecoration(KTSprite* tile) {
    // The map entry goes first, so a decoration is used once, while its retain is kept until the
    // last line because the button is still changed in between. Most taps find no entry and leave
    // here.
    auto found = m_eventDecorations.find(tile);
    if (found == m_eventDecorations.end()) return;
    KTButton* decoration = found->second;
    m_eventDecorations.erase(found);
    switch (decoration->getTag()) {
        case kDecorationBell:
        case kDecorationSnow:
            playDecorationEffect(decoration->getTag() == kDecorationBell ? "game_tag_show_bell.png"
                                                                         : "game_tag_show_snow.png");
            // Without touch and target the used button can no longer take a tap meant for the
            // board or call its handler.
            decoration->setTouchEnabled(false);
            decoration->clearTarget();
            decoration->setScaleX(m_tileScaleX);
            decoration->setScaleY(m_tileScaleY);
            break;
        case kDecorationGift:
            playDecorationEffect("game_tag_show_gift.png");
            decoration->setTouchEnabled(false);
            decoration->clearTarget();
            break;
        default: break;
    }
    decoration->setTag(kDecorationUsed);
    decoration->release();
}

// Adds two snow emitters of 15 particles each. Each is created with one reference: a failed init
// releases it and the loop goes on, otherwise the pool takes it and this layer keeps it as a
// child. A missing image means no effect, and the tap carries on.
void GameArcade::playDecorationEffect(const char* image) {
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage(image);
    if (!texture) return;
    for (int i = 0; i < 2; ++i) {
        auto* snow = new KTParticleSnow();
        if (!snow->initWithMaxParticles(kEventSnowParticles)) {
            snow->release();
            continue;
        }
        snow->autorelease();
        snow->setTexture(texture);
        addChild(snow);
    }
}

// The map's retains are dropped first, then each listed node leaves its parent. A list's own
// retain keeps its node alive through the removal and setVisible, so release has to come last.
void GameArcade::clearDecorations() {
    for (auto& entry : m_eventDecorations) entry.second->release();
    m_eventDecorations.clear();
    for (auto& list : m_decorationLists) {
        for (KTNode* node : list) {
            node->removeFromParentWithCleanup(true);
            node->setVisible(false);
            node->release();
        }
        list.clear();
    }
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void GameArcade::recycleLowRows() {
    while (!m_board.empty() && boardY(m_board.front()) + 2.5f * m_tileHeight < 0) GameLayer::removeBottomRow();
}

// Adds rows until the last row's top edge reaches the window's top. The guard stops after 64
// additions, so the loop ends even if addRow doesn't raise the top of the board.
void GameArcade::addRowsAtTop() {
    const float h = getContentSize().height;
    int guard = 64;
    while (!m_board.empty() && boardY(m_board.back()) + 0.5f * m_tileHeight < h && guard-- > 0) addRow();
}

// Looks at one row per call, the latest to have left the window. With rows 100 apart, a bottom row
// at -60 has its top edge at -10 and is checked itself; at -160 the row above it is at -60 and is
// checked instead. Rows are recycled once lower than -250, and scrollStep does that first, so the
// row to check is the first or second of the board. The first tappable tile found ends the search.
void GameArcade::checkMissedTile() {
    const size_t columns = m_boardColumns;
    if (m_board.empty()) return;
    size_t start = 0;
    if (boardY(m_board.front()) + 1.5f * m_tileHeight < 0) start = columns;
    if (start >= m_board.size()) return;
    if (boardY(m_board[start]) + 0.5f * m_tileHeight >= 0) return;
    const size_t end = std::min(m_board.size(), start + columns);
    for (size_t i = start; i < end; ++i) {
        if (isTappable(m_board[i])) {
            onMissedTile(m_board[i]);
            return;
        }
    }
}

// For example, frames of 0.02 seconds hold 1.2 steps each: the first two run one step and carry
// 0.2, then 0.4, and the third reaches 1.6, runs two and carries -0.4. take() has already deducted
// its steps, so those cut off by the loop's conditions are dropped.
void GameArcade::scrollFrame(float dt) {
    // A step that missed a tile ends the round; a boost run takes over from its own frame.
    for (int n = m_steps.take(dt); n > 0 && !m_over && !m_boostRunning; --n) scrollStep(kStepTime);
}

void GameArcade::boostRunFrame(float dt) {
    for (int n = m_steps.take(dt); n > 0 && m_boostRunning && !m_over; --n) boostRunStep(kStepTime);
}

// The board moves at the current speed before that speed is raised, so the increase shows from the
// next step on.
void GameArcade::scrollStep(float) {
    m_boardNode->setPositionY(m_boardNode->getPositionY() - m_currentSpeed);
    m_currentSpeed = std::min(m_currentSpeed + m_speedStep, m_maxSpeed);
    // Catching up after a continue or a boost run: five more steps per frame until the speed
    // before it is back.
    if (m_resumeSpeed > 0 && m_currentSpeed > m_startSpeed) {
        if (m_currentSpeed < m_resumeSpeed) m_currentSpeed = std::min(m_currentSpeed + 5 * m_speedStep, m_maxSpeed);
        // Zero ends the catch-up. The test against the maximum is needed because a resume speed
        // above it could never be reached. At level 0, going from 15 back to 20 takes about 167
        // steps at 0.03 a step, against 1000 at the normal 0.005.
        if (m_currentSpeed >= m_resumeSpeed || m_currentSpeed >= m_maxSpeed) m_resumeSpeed = 0;
    }
    // Recycling comes before the miss check, which expects the row that just left to be among the
    // lowest two. A miss sets m_over, and no rows are added to a finished round.
    recycleLowRows();
    checkMissedTile();
    if (m_over) return;
    addRowsAtTop();
}

void GameArcade::onMissedTile(KTSprite* tile) {
    SongSequencer::playErrorSound();
    // Read before the flash starts, because the tint changes the tile's colour; the flash returns
    // to this value, and onWrongTile hands it to failAt after the slide.
    m_missedTileColour = tile->getColor();
    const KTColor3B c = m_missedTileColour;
    // Builds a fresh action on each call, since one action object can't take three places in a
    // sequence. Three flashes of 0.2 seconds last 0.6 seconds, longer than the 0.15 second slide.
    auto flash = [&]() {
        return KTSequence::create(KTEaseExponentialOut::create(KTTintTo::create(0.1f, 255, 255, 255)),
                                  KTEaseExponentialOut::create(KTTintTo::create(0.1f, c.r, c.g, c.b)), nullptr);
    };
    tile->stopAllActions();
    tile->setVisible(true);
    tile->runAction(KTSequence::create(flash(), flash(), flash(), nullptr));
    showMissedTile(tile);
    unscheduleAllSelectors();
    setTouchEnabled(false);
}

// Slides the board so that the tile's centre ends one unit above one and a half tiles. That extra
// unit matters: onWrongTile tests for lower than that line, and without it the tile could be sent
// round the slide again.
void GameArcade::showMissedTile(KTSprite* tile) {
    const float y = boardY(tile);
    m_missedTile = tile;
    auto* slide = KTEaseSineOut::create(KTMoveBy::create(kMissedSlideTime, KTPoint(0, 1.5f * m_tileHeight - y + 1)));
    // An earlier slide, such as the one from showTileToTap, would add its own movement to this one
    // and spoil the landing point.
    m_boardNode->stopAllActions();
    m_boardNode->runAction(
        KTSequence::create(slide, KTCallFunc::create(this, callfunc_selector(GameArcade::missedSlideDone)), nullptr));
    // Set while the slide is still running, so the step loops stop at once and don't move the
    // board against it.
    m_over = true;
}

// The tile is kept as a plain pointer, so it is looked up in the board before use: one that has
// gone from the board in the meantime is dropped without a call. The field is cleared first, ready
// for another miss.
void GameArcade::missedSlideDone() {
    KTSprite* tile = m_missedTile;
    m_missedTile = nullptr;
    if (tile && std::find(m_board.begin(), m_board.end(), tile) != m_board.end()) onWrongTile(tile);
}

// ---------------------------------------------------------------------------------------------
// Boost start

void GameArcade::hideNode(KTNode* node) {
    // Stopping the node's actions also ends an endless pulse. The fade leaves the opacity at zero,
    // which is why placeBoostOffer sets it to 255 when it shows an offer again.
    if (!node) return;
    node->stopAllActions();
    node->runAction(KTSequence::create(KTEaseSinExpOut::create(KTFadeOut::create(0.25f)), KTHide::create(), nullptr));
}

// Hides the offers but leaves them as children of the board node, so the next round reuses them.
// Testing the container is enough, because showBoostStart stores it together with its button.
void GameArcade::removeBoostOffers() {
    for (int i = 0; i < 2; ++i) {
        if (!m_boostContainers[i]) continue;
        m_boostButtons[i]->stopAllActions();
        m_boostButtons[i]->setEnabled(false);
        m_boostContainers[i]->stopAllActions();
        m_boostContainers[i]->setVisible(false);
    }
}

void GameArcade::showBoostStart(int best) {
    AnalyticsDelegate::shared()->event(
        "is_flahs_show", {{"mode", m_holidayStart ? "HappyNewYear-Normal" : ModeKeys::modeLabel(sceneMode(), m_subMode)}},
        0);
    const BoostOffers offers = BoostOffers::forBest(best);
    const float s = viewScaleX();
    for (int i = 0; i < 2; ++i) {
        // The nodes are built once and reused in later rounds. What changes from round to round,
        // such as rows, cost and position, is set by placeBoostOffer on each call.
        if (m_boostContainers[i]) continue;
        KTButton* button = KTButton::create(kOfferImages[i], nullptr, nullptr);
        auto* container = KTNodeRGBA::create();
        auto* costGroup = KTNodeRGBA::create();
        KTSprite* icon = KTSprite::createWithFile(kNoteIcon);
        KTLabelTTF* rowsLabel = KTLabelTTF::createWithString("0", kOfferFont, 20 * s);
        KTLabelTTF* tips = KTLabelTTF::createWithString("", kOfferFont, 30 * s);
        KTLabelTTF* cost = KTLabelTTF::createWithString("0", kOfferFont, 30 * s);
        // Leaves before an offer is placed and before this pair is stored, so the fields stay null
        // for it and a later call tries again.
        if (!button || !container || !costGroup || !icon || !rowsLabel || !tips || !cost) return;
        button->setTarget(this, menu_selector(GameArcade::boostOfferClicked));
        button->setCascadeOpacityEnabled(true);
        const KTSize size = button->getContentSize();
        // The font is created s times larger and scaled back by the same factor, so the text is
        // drawn at screen resolution yet keeps its size in layout units.
        rowsLabel->setScale(1 / s);
        rowsLabel->setPosition(KTPoint(size.width, size.height));
        // Follows the start label, which initWithLevel turns by 180 degrees together with the
        // board at level 2.
        rowsLabel->setRotation(m_startLabel->getRotation());
        button->addChildAtZWithTag(rowsLabel, 1, kRowsLabelTag);
        tips->setScale(1 / s);
        tips->setColor(TileColors[0]);
        tips->setVisible(false);
        tips->setPosition(i == 0 ? KTPoint(size.width - 20, size.height + 80)
                                 : KTPoint(size.width + 2 * size.width, size.height - 1.8f * size.height));
        button->addChildAtZWithTag(tips, 1, kTipsLabelTag);
        container->setCascadeOpacityEnabled(true);
        container->addChild(button);
        costGroup->setCascadeOpacityEnabled(true);
        costGroup->setContentSize(KTSize(0, 40));
        costGroup->setRotation(m_startLabel->getRotation());
        icon->setScale(0.6f);
        costGroup->addChild(icon);
        cost->setScale(1 / s);
        // Shares its tag with the rows label. Lookup by tag goes through the parent, and the two
        // labels have different ones: this one is in the cost group, the other in the button.
        costGroup->addChildAtZWithTag(cost, 0, kRowsLabelTag);
        container->addChildAtZWithTag(costGroup, 1, kCostGroupTag);
        m_boardNode->addChildAtZ(container, 1);
        // Not retained here: the board node keeps the container, and the container keeps the
        // button.
        m_boostButtons[i] = button;
        m_boostContainers[i] = container;
    }
    for (int i = 0; i < 2; ++i) placeBoostOffer(i, offers.rows[i], offers.cost[i]);

    const int notes = Sharer::sharedSharer()->getUserData()->getNotes();
    KTUserDefault* store = KTUserDefault::sharedUserDefault();
    // Takes the scale the node has now as its base, so it must run after placeBoostOffer has set
    // that scale. One cycle lasts a second and swells the node by a tenth.
    auto pulse = [](KTNode* node) {
        const float k = node->getScale();
        auto* up = KTEaseSineInOut::create(KTScaleTo::create(0.5f, k * 1.1f));
        auto* down = KTEaseSineInOut::create(KTScaleTo::create(0.5f, k));
        node->runAction(KTRepeatForever::create(KTSequence::create(up, down, nullptr)));
    };
    if (store->getBoolForKey("is_first_use_boost_start", true)) {
        // The cheaper offer is tried first. With costs of 150 and 500 and 160 notes, the first is
        // featured and the second hidden. With 100 notes neither fits, and both stay on the board
        // without a hint or a pulse.
        int chosen = notes >= m_boostCost[0] ? 0 : notes >= m_boostCost[1] ? 1 : -1;
        if (chosen < 0) return;
        m_boostContainers[1 - chosen]->setVisible(false);
        KTButton* button = m_boostButtons[chosen];
        auto* tips = static_cast<KTLabelTTF*>(button->getChildByTag(kTipsLabelTag));
        std::string text = formatCount(localized("BoostStartTips"), "Try a %d-row boost start!", offers.rows[chosen]);
        tips->setString(text.c_str());
        tips->setVisible(true);
        // The button outlives the round, so the finger may still be there from the last one. Its
        // presence also tells onBoostStartTapped that the guide was showing.
        if (!button->getChildByTag(kFingerTag)) {
            if (KTSprite* finger = KTSprite::createWithFile(kFinger)) {
                const KTSize size = button->getContentSize();
                finger->setPosition(KTPoint(size.width - m_tileWidth / 3, size.height + 2 * finger->getContentSize().height));
                button->addChildAtZWithTag(finger, 2, kFingerTag);
            }
        }
        pulse(button);
        ScreensDelegate::shared()->showTileGuide(m_boardNode);
        return;
    }
    for (int i = 0; i < 2; ++i) {
        KTButton* button = m_boostButtons[i];
        // Once the first-use hint is over, the tips and finger left on the reused button are taken
        // off. Both offers stay tappable, but the pulse marks those the player can pay for.
        button->removeChildByTagWithCleanup(kTipsLabelTag, true);
        button->removeChildByTagWithCleanup(kFingerTag, true);
        if (notes >= m_boostCost[i]) pulse(button);
    }
}

// Prepares one offer for a round: makes its cell dark, then undoes what hiding, pulsing and flying
// off did to the nodes in an earlier round. The nodes must exist already.
void GameArcade::placeBoostOffer(int i, int rows, int cost) {
    KTNodeRGBA* container = m_boostContainers[i];
    KTButton* button = m_boostButtons[i];
    container->setVisible(true);
    container->setOpacity(255);
    // Cells of the second and third dark rows: the third column of the first and the first
    // column of the second, above the start rows.
    const size_t c = m_boardColumns;
    const size_t startRows = static_cast<size_t>(m_startRows);
    const size_t index = i == 0 ? (startRows + 1) * c + 2 : (startRows + 2) * c;
    KTSprite* target = index < m_board.size() ? m_board[index] : nullptr;
    KTSprite* dark = getTappableTile(i + 1);
    // The two tiles trade roles through tag and colour; neither node moves. When the target was
    // light, the number of dark tiles stays the same. Their actions are stopped first, since a
    // running tint could overwrite the new colour.
    if (target && dark && target != dark) {
        target->stopAllActions();
        target->setTag(kTileDark);
        target->setColor(TileColors[kTileDark]);
        dark->stopAllActions();
        dark->setTag(kTileLight);
        dark->setColor(TileColors[kTileLight]);
    }
    if (target) container->setPosition(target->getPosition());
    const float k = m_tileHeight / 284;
    button->stopAllActions();
    button->setScale(k);
    // The tag carries the number of rows: onBoostStartTapped reads it back and passes it to
    // startBoostRun.
    button->setTag(rows);
    button->setColor(TileColors[0]);
    button->setOpacity(255);
    button->setEnabled(true);
    button->setVisible(true);
    char text[16];
    std::snprintf(text, sizeof text, "%d", rows);
    static_cast<KTLabelTTF*>(button->getChildByTag(kRowsLabelTag))->setString(text);
    // Kept for the tap, so the price charged is the one shown on the label.
    m_boostCost[i] = cost;
    auto* group = static_cast<KTNodeRGBA*>(container->getChildByTag(kCostGroupTag));
    group->stopAllActions();
    group->setVisible(true);
    group->setOpacity(255);
    auto* costLabel = static_cast<KTLabelTTF*>(group->getChildByTag(kRowsLabelTag));
    std::snprintf(text, sizeof text, "%d", cost);
    costLabel->setString(text);
    // Icon and cost side by side, 10 units apart, scaled down to fit the tile.
    float width = 0;
    KTArray* children = group->getChildren();
    std::vector<KTNode*> parts;
    for (unsigned int j = 0; children && j < children->count(); ++j) parts.push_back(static_cast<KTNode*>(children->objectAtIndex(j)));
    for (KTNode* part : parts) width += part->getContentSize().width * part->getScale();
    width += 10.0f * static_cast<float>(parts.size() > 1 ? parts.size() - 1 : 0);
    float x = -width / 2;
    // Lays the parts out from the left end of a strip centred on zero. With parts 60 and 50 wide
    // the strip is 120: it starts at -60, the first centre falls at -30 and the second at 35.
    for (KTNode* part : parts) {
        float w = part->getContentSize().width * part->getScale();
        part->setPosition(KTPoint(x + w / 2, 20));
        x += w + 10;
    }
    // Shrinks a strip that would come closer than 10 units to either side of the tile and never
    // enlarges one. On a tile 160 wide, a strip of 200 gets a scale of 140 / 200 = 0.7.
    group->setScale(width > m_tileWidth - 20 && width > 0 ? (m_tileWidth - 20) / width : 1);
    // Button above the cost group.
    const float gap = 25 * k;
    const float buttonHeight = button->getContentSize().height * k;
    // Centres the stack of button, gap and 40-unit cost group on the container. With k at 1 and a
    // button 200 high the stack is 265, which puts the button at 32.5 and the group at -112.5.
    button->setPosition(KTPoint(0, (40 + gap) / 2));
    group->setPosition(KTPoint(0, -(buttonHeight + gap) / 2));
}

void GameArcade::boostOfferClicked(KTObject* sender) { onBoostStartTapped(static_cast<KTButton*>(sender)); }

void GameArcade::onBoostStartTapped(KTButton* button) {
    // An offer counts on a board that hasn't started. This also stops a second tap from paying
    // twice once a run is on.
    if (m_started || m_boostRunning || !button) return;
    const int i = button == m_boostButtons[0] ? 0 : button == m_boostButtons[1] ? 1 : -1;
    if (i < 0) return;
    const std::string label = ModeKeys::modeLabel(sceneMode(), m_subMode);
    AnalyticsDelegate::shared()->event("is_flash_on", {{"mode", label}}, 0);
    UserData* data = Sharer::sharedSharer()->getUserData();
    const int cost = m_boostCost[i];
    // Payment decides the rest. If it fails, a notice shows the balance, with the singular text
    // for 0 or 1 note, and the offers stay as they were, so the player can choose again.
    if (!data->spendNotes(cost, true)) {
        const int notes = data->getNotes();
        std::string message = notes <= 1 ? formatCount(localized("You have %d note now."), "You have %d note now.", notes)
                                         : formatCount(localized("You have %d notes now."), "You have %d notes now.", notes);
        message += "\n" + localized("Play more rounds to collect more notes");
        std::string title = localized("Not enough notes");
        std::string ok = localized("OK");
        ScreensDelegate::shared()->showNotice(title, message, ok, ScreenTag::kNoticePopup);
        return;
    }
    hideNode(m_startLabel);
    // Ends the endless pulses before the fly-off and fade below are started on the same buttons.
    for (KTButton* b : m_boostButtons) b->stopAllActions();
    const char* kind = i == 0 ? "click_short_boost_start" : "click_long_boost_start";
    if (button->getChildByTag(kFingerTag)) ScreensDelegate::shared()->logTileGuideEvent(kind);
    else AnalyticsDelegate::shared()->event("may_boost_start_show", {{"click_type", kind}}, 0);
    startBoostRun(button->getTag());
    const float h = getContentSize().height;
    button->runAction(KTSpawn::create(
        KTTintTo::create(0.1f, GameRandom::below(255), GameRandom::below(255), GameRandom::below(255)),
        KTSequence::create(KTEaseSineIn::create(KTMoveBy::create(0.25f, KTPoint(0, h))), KTHide::create(), nullptr),
        nullptr));
    hideNode(m_boostButtons[1 - i]);
    for (KTNodeRGBA* container : m_boostContainers) hideNode(container->getChildByTag(kCostGroupTag));
    for (KTButton* b : m_boostButtons) b->setEnabled(false);
}

// Plans the whole run in advance: speed up evenly from the start speed, brake at the same rate,
// and stop after the bought distance. With tiles 284 high and a start speed of 15, the top speed
// is 142 a step and the acceleration 0.213.
void GameArcade::startBoostRun(int rows) {
    if (m_boostRunning) return;
    m_boostRunning = true;
    const float d = m_tileHeight * 0.5f, e = m_startSpeed, f = d * 0.15f / 100;
    m_runTopSpeed = d;
    m_runSpeed = e;
    m_runAcceleration = f;
    m_scoreStep = 0;
    m_scoreSum = 0;
    m_targetRows = rows;
    // The distance travelled is capped at m_boostMaxRows. For a longer purchase boostAutoTap makes
    // the score run ahead of the rows instead.
    const float g = static_cast<float>(std::min(rows, m_boostMaxRows)) * m_tileHeight;
    // The braking distance from the start speed to zero; then the steps needed to reach top speed,
    // and the distance they cover. With the numbers above these are about 528 units, 596 steps and
    // 46805 units.
    const float m = e * e / (2 * f);
    const float o = (d - e) / f;
    const float r = e * o + f / 2 * o * o;
    // A long run reaches top speed and must start braking m + r before its end: 500 rows are
    // 142000 units, so it brakes at about 94667. A short one never gets there; speeding up over x
    // and braking over x + m must fill g, so x is (g - m) / 2. For 100 rows, 28400 units, that is
    // about 13936.
    m_brakePoint = g >= m + 2 * r ? g - m - r : (g - m) / 2;
    m_accelerationRows = static_cast<int>(std::ceil(r / m_tileHeight));
    // The pace to climb back to after the run grows with its length and is capped at the maximum.
    // For 100 rows at level 0 it is 15 + 28400 / 46805 * 10, about 21.
    m_resumeSpeed = e + std::min(g / r, 1.0f) * (m_maxSpeed - e);
    m_boostStartY = m_boardNode->getPositionY();
    m_steps.reset();
    schedule(schedule_selector(GameArcade::boostRunFrame));
}

// The speed update may end the run, and then the remaining work is left out, so the rows still
// ahead are the player's. The score is advanced before the taps, because boostAutoTap builds on
// the interpolated count.
void GameArcade::boostRunStep(float) {
    m_boardNode->setPositionY(m_boardNode->getPositionY() - m_runSpeed);
    updateBoostSpeed();
    if (!m_boostRunning) return;
    updateBoostScore();
    recycleLowRows();
    boostAutoTap();
    addRowsAtTop();
}

void GameArcade::boostAutoTap() {
    const size_t columns = m_boardColumns;
    for (size_t start = 0; start < m_board.size(); start += columns) {
        // Rows are stored from the bottom up, so the first one whose centre is at or above one and
        // a half tiles ends the work. Tiles are thus tapped while still on the screen, before they
        // can be missed.
        if (boardY(m_board[start]) >= 1.5f * m_tileHeight) break;
        const size_t end = std::min(m_board.size(), start + columns);
        // A copy, so the loop doesn't depend on what the virtual tap handler does to m_board.
        std::vector<KTSprite*> row(m_board.begin() + static_cast<long>(start), m_board.begin() + static_cast<long>(end));
        int tappedInRow = 0;
        for (KTSprite* tile : row) {
            if (!isTappable(tile)) continue;
            if (tappedInRow++ > 0) m_taps -= 1;  // a row counts once
            const int before = m_taps;
            onTileTapped(tile);
            const int t = m_taps;
            // Score during the run.
            if (m_targetRows > m_boostMaxRows) {
                // A purchase beyond the row cap is scored in three parts: row by row while
                // speeding up, interpolated in the middle, and row by row again at the end. This
                // branch starts the last part. With 1000 rows bought and 165 acceleration rows, a
                // count above 835 is set to 836 and normal counting resumes.
                if (m_scoreStep > 0 && m_targetRows - before < m_accelerationRows) {
                    m_taps = m_targetRows - m_accelerationRows + 1;
                    m_scoreStep = 0;
                } else if (m_scoreStep > 0) {
                    m_taps = before;  // the interpolation counts
                } else if (t > m_accelerationRows && m_targetRows - before >= m_accelerationRows) {
                    // Starts the middle part: spreads the missing score over the steps the middle
                    // rows will take. With the same numbers and t at 166, 500 - 331 = 169 rows
                    // remain, which is 338 steps at 142 a step, and 669 points must fit in them,
                    // about 1.98 a step. With no rows left the interpolation doesn't start.
                    const float remainingRows = static_cast<float>(m_boostMaxRows - (m_accelerationRows + t));
                    const float frames = remainingRows * m_tileHeight / std::max(m_runSpeed, 0.001f);
                    if (frames > 0) {
                        m_scoreStep = static_cast<float>(m_targetRows - (m_accelerationRows + t)) / frames;
                        m_scoreSum = static_cast<float>(t);
                    }
                }
            }
            char text[16];
            std::snprintf(text, sizeof text, "%02d", m_taps);
            setScoreText(text);
        }
    }
}

// The exact sum is kept as a float and the shown count is cut down from it, so fractions aren't
// lost: from 166 at 1.98 a step, three steps give 171.94 and show 171.
void GameArcade::updateBoostScore() {
    if (m_scoreStep <= 0) return;
    m_scoreSum += m_scoreStep;
    m_taps = static_cast<int>(m_scoreSum);
    char text[16];
    std::snprintf(text, sizeof text, "%02d", m_taps);
    setScoreText(text);
}

// Compares the distance covered since the run began with the planned brake point, then changes the
// speed by one fixed amount. Clamping at zero gives an exact stop to test for, and checking the
// previous speed makes endBoostRun fire on the step that reaches it.
void GameArcade::updateBoostSpeed() {
    const float previous = m_runSpeed;
    const float travelled = m_boostStartY - m_boardNode->getPositionY();
    if (travelled <= m_brakePoint) {
        m_runSpeed = std::min(m_runSpeed + m_runAcceleration, m_runTopSpeed);
    } else {
        m_runSpeed = std::max(m_runSpeed - m_runAcceleration, 0.0f);
    }
    updateSpeedShake(previous);
    if (previous > 0 && m_runSpeed <= 0) endBoostRun();
}

// Hands the board back to scrollFrame at standstill, with a fresh step counter so no part of a run
// step carries over. m_resumeSpeed is left as startBoostRun set it, for scrollStep to climb to,
// and clearing m_boostRunning lets touches through again.
void GameArcade::endBoostRun() {
    m_currentSpeed = 0;
    unschedule(schedule_selector(GameArcade::boostRunFrame));
    m_steps.reset();
    schedule(schedule_selector(GameArcade::scrollFrame));
    m_boostRunning = false;
    m_scoreStep = 0;
    showStartLabel();
}

// Shakes the score's parent node harder as the run gets faster. It acts when the speed crosses a
// tenth of the top speed, so the action isn't rebuilt on every step. The shake starts on rising
// past 0.2, with an offset of 10 times the fraction: about 2 units there and 5 at half speed.
void GameArcade::updateSpeedShake(float previousSpeed) {
    if (m_runTopSpeed <= 0) return;
    const float before = previousSpeed / m_runTopSpeed, now = m_runSpeed / m_runTopSpeed;
    const int tenthBefore = static_cast<int>(before * 10), tenthNow = static_cast<int>(now * 10);
    if (tenthBefore == tenthNow) return;
    KTNode* batch = m_scoreLabel->getParent();
    if (!batch) return;
    auto* shake = dynamic_cast<KTAction*>(batch->getUserObject());
    if (!shake && now > before && now >= 0.2f && before < 0.2f) {
        shake = KTRepeatForever::create(KTShake::create(0.25f, KTPoint(10 * now, -10 * now), false));
        // The node's user object remembers the current shake, so a later call can stop that action
        // without touching others on the node.
        batch->setUserObject(shake);
        batch->runAction(shake);
        return;
    }
    if (!shake) return;
    batch->stopAction(shake);
    // Stopping a shake midway can leave the node off its place, so it is put back before the next
    // strength starts or the shaking ends below 0.2.
    batch->setPosition(KTPoint(0, 0));
    if (now < before && now < 0.2f) {
        batch->setUserObject(nullptr);
        return;
    }
    shake = KTRepeatForever::create(KTShake::create(0.25f, KTPoint(10 * now, -10 * now), false));
    batch->setUserObject(shake);
    batch->runAction(shake);
}
