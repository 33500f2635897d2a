/*
 * Darkens the arcade board in a repeating cycle. The init builds one black cover and one endless
 * action for it, and the cycle hooks then show, hide, clear, stop or rerun that same pair. The
 * hooks use both pointers directly, so they need a successful init.
 */
#include "game/core/GameLightning.h"

#include "actions/KTActionEase.h"
#include "actions/KTActionInterval.h"
#include "scene/KTSprite.h"
#include "scene/KTSpriteBatchNode.h"

using namespace kite;

GameLightning* GameLightning::create() {
    auto* layer = new GameLightning();
    if (!layer->initLightning()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

GameLightning::~GameLightning() {
    // Null when the init gave up before the action was made and create() released the layer.
    if (m_coverAction) m_coverAction->release();
}

bool GameLightning::initLightning() {
    if (!initArcade(0, 5)) return false;
    // Design units per frame, scaled like the arcade's own on short tiles: tops out at 20, not 25.
    m_startSpeed = 15, m_maxSpeed = 20, m_speedStep = 0.005f;
    if (m_tileHeight < 284) {
        // A 142-unit tile gives k = 0.5: start 7.5, top 10 and step 0.0025, the same share of a
        // tile per frame as at 284.
        const float k = m_tileHeight / 284;
        m_startSpeed *= k;
        m_maxSpeed *= k;
        m_speedStep *= k;
    }
    m_subMode = 1;
    const KTSize size = getContentSize();
    m_cover = KTSprite::createWithTextureRect(m_tileBatch->getTexture(), KTRect(0, 0, size.width, size.height));
    if (!m_cover) return false;
    m_cover->setPosition(KTPoint(size.width / 2, size.height / 2));
    m_cover->setVisible(false);
    m_cover->setColor(KTColor3B{0, 0, 0});
    m_cover->setOpacity(0);
    m_boardContainer->addChildAtZ(m_cover, 1);  // above the board node
    auto* cycle = KTSequence::create(KTDelayTime::create(kClearSeconds),
                                     KTEaseSineOut::create(KTFadeTo::create(kFadeInSeconds, 255)),
                                     KTBlink::create(kBlinkSeconds, kBlinks),
                                     KTEaseSineOut::create(KTFadeOut::create(kFadeOutSeconds)), nullptr);
    m_coverAction = KTRepeatForever::create(cycle);
    if (!m_coverAction) return false;
    // The layer's own reference keeps the action alive while it is stopped.
    m_coverAction->retain();
    return true;
}

void GameLightning::stopCycle() {
    m_cover->setVisible(false);
    m_cover->stopAction(m_coverAction);
}

void GameLightning::restartCycle() {
    m_cover->stopAction(m_coverAction);
    m_cover->setColor(KTColor3B{0, 0, 0});
    // The stop may fall in a hidden phase of the blink or follow stopCycle(), so the cover has to
    // be made visible again; the fade-in then starts from zero opacity.
    m_cover->setVisible(true);
    m_cover->setOpacity(0);
    m_cover->runAction(m_coverAction);
}

void GameLightning::resetCycle() {
    m_cover->setColor(KTColor3B{0, 0, 0});
    m_cover->setOpacity(0);
}
