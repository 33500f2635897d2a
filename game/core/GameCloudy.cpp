/*
 * Adds a moving cloud band to an arcade board. initCloudy builds the sprite and one repeating
 * action; the base class then drives them through resetCycle, restartCycle and stopCycle as the
 * round starts, pauses, resumes and ends. The action object is used again for each run, so it must
 * be stopped before it is started.
 */
#include "game/core/GameCloudy.h"

#include "actions/KTActionInterval.h"
#include "extensions/KTMoveByExt.h"
#include "renderer/KTGL.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"

using namespace kite;

const char* const GameCloudy::kCloudImage = "cloud.png";

namespace {
constexpr float kCloudImageHeight = 256;
const KTColor3B kCloudColour{208, 208, 208};
}  // namespace

GameCloudy* GameCloudy::create() {
    auto* layer = new GameCloudy();
    if (!layer->initCloudy()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

GameCloudy::~GameCloudy() { KTTextureCache::sharedTextureCache()->removeTextureForKey(kCloudImage); }

bool GameCloudy::initCloudy() {
    // Level 8 picks none of the arcade's own speed sets: the default speeds.
    if (!initArcade(8, 5)) return false;
    // initArcade gets level 8, but the round counts as variant 9, the level createGameLayer uses
    // for this class.
    m_subMode = 9;
    const KTSize size = getContentSize();
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage(kCloudImage);
    if (!texture) return false;
    // The picture repeats across the width of the layer, whatever it is.
    texture->setTexParameters(KTTextureParams{GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE});
    m_cloud = KTSprite::createWithTextureRect(texture, KTRect(0, 0, size.width, kCloudImageHeight));
    if (!m_cloud) return false;
    m_cloud->setAnchorPoint(KTPoint(0, 0));
    m_cloud->setPosition(KTPoint(0, size.height));
    // Squeezes the picture to one tile: a tile 240 high gives a scale of 240 / 256 = 0.9375.
    m_cloud->setScaleY(m_tileHeight / kCloudImageHeight);
    m_cloud->setColor(kCloudColour);
    addChild(m_cloud);  // after the board container: above the board
    // The anchor is at the band's bottom, so at its lowest it covers the second row and leaves the
    // bottom row in view.
    auto* down = KTMoveToY::create(kLegSeconds, m_tileHeight);
    auto* up = KTMoveToY::create(kLegSeconds, size.height);
    m_cloudAction = KTRepeatForever::create(KTSequence::create(down, up, nullptr));
    if (!m_cloudAction) return false;
    m_cloud->setUserObject(m_cloudAction);
    return true;
}

void GameCloudy::stopCycle() { m_cloud->stopAction(m_cloudAction); }

void GameCloudy::restartCycle() {
    m_cloud->stopAction(m_cloudAction);
    m_cloud->runAction(m_cloudAction);
}

void GameCloudy::resetCycle() { m_cloud->setPositionY(getContentSize().height); }
