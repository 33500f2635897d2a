/*
 * Runs four particle effects side by side with captions: a radius-mode spiral, a ring loaded from
 * a file, a gravity fountain and snow. init sets up the three lasting emitters and fires the first
 * ring; onEnter then starts a timer that calls fireRing again every two seconds. The ring is found
 * through its tag and replaced on each call, with the next spark picture in turn. An emitter that
 * cannot be created is left out and the rest of the screen still opens.
 */
#include "game/dev/DevParticlesScene.h"

#include "game/dev/DevScreen.h"

#include <cstdio>

#include "base/KTArray.h"
#include "base/KTLog.h"
#include "effects/KTParticleSystemQuad.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "scene/KTScheduler.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace {

constexpr const char* kParticlesFont = "SourceSansPro-Bold.ttf";
constexpr int kRingTag = 10;
// The pictures boom0.png to boom5.png are used in rotation.
constexpr int kSparks = 6;

void addParticleCaption(KTNode* layer, const char* text, const KTPoint& at) {
    if (KTLabelTTF* label = KTLabelTTF::createWithString(text, kParticlesFont, 26.0f)) {
        label->setPosition(at);
        layer->addChild(label);
    }
}

}  // namespace

void DevParticlesLayer::openAtNextFrame() { openDevScreenAtNextFrame(create()); }

bool DevParticlesLayer::init() {
    if (!initWithColor(KTColor4B{16, 18, 34, 255})) return false;
    const KTSize win = KTDirector::sharedDirector()->getWinSize();

    // Upper left: a radius-mode spiral of soft dots.
    if (KTParticleSystemQuad* spiral = KTParticleSystemQuad::createWithTotalParticles(300)) {
        // Particles start on the outer radius and move in to the centre while they circle. At 120
        // degrees a second over a life of 3 s, an average one makes a full turn on its way.
        spiral->setEmitterType(kEmitterModeRadius);
        spiral->setDuration(kParticleDurationInfinity);
        spiral->setMaxRadius(win.width * 0.22f);
        spiral->setMaxRadiusVariance(10.0f);
        spiral->setMinRadius(0.0f);
        spiral->setRotatePerSecond(120.0f);
        // 180 degrees either way lets particles start anywhere on the circle.
        spiral->setAngleVariance(180.0f);
        spiral->setParticleLifespan(3.0f);
        spiral->setParticleLifespanVariance(0.5f);
        // 90 a second living about 3 s means some 270 particles at once, within the 300 allotted
        // above. Raising the rate or the life calls for a larger total.
        spiral->setEmissionRate(90.0f);
        spiral->setStartParticleSize(26.0f);
        spiral->setFinishParticleSize(6.0f);
        spiral->setStartColor(KTColor4F{0.4f, 0.7f, 1.0f, 1.0f});
        spiral->setStartColorVariance(KTColor4F{0.1f, 0.1f, 0.0f, 0.0f});
        spiral->setFinishColor(KTColor4F{1.0f, 0.3f, 0.8f, 0.2f});
        spiral->setTexture(KTParticleSystemQuad::defaultParticleTexture());
        spiral->setBlendAdditive(true);
        spiral->setPosition(KTPoint(win.width * 0.27f, win.height * 0.72f));
        addChild(spiral);
        // The caption hangs 0.27 of the width below the centre, clear of the spiral's 0.22: in a
        // window 640 wide, 173 against a radius of about 141 plus 10 of variance.
        addParticleCaption(this, "radius", KTPoint(win.width * 0.27f, win.height * 0.72f - win.width * 0.27f));
    }

    // Upper right: the exploding ring, as the award screen fires it.
    fireRing(0.0f);
    addParticleCaption(this, "ExplodingRing.plist", KTPoint(win.width * 0.73f, win.height * 0.72f - win.width * 0.27f));

    // Lower half: a gravity fountain.
    if (KTParticleSystemQuad* fountain = KTParticleSystemQuad::createWithTotalParticles(400)) {
        fountain->setDuration(kParticleDurationInfinity);
        // Against the upward speed of 420, a pull of 300 stops a particle after 1.4 s, about 294
        // units up. With a life of 2.4 s it fades out while falling back.
        fountain->setGravity(KTPoint(0.0f, -300.0f));
        fountain->setAngle(90.0f);
        fountain->setAngleVariance(8.0f);
        fountain->setSpeed(420.0f);
        fountain->setSpeedVariance(40.0f);
        fountain->setParticleLifespan(2.4f);
        fountain->setParticleLifespanVariance(0.3f);
        // 150 a second for 2.4 s keeps about 360 particles alive, within the 400 allotted.
        fountain->setEmissionRate(150.0f);
        fountain->setStartParticleSize(22.0f);
        fountain->setStartParticleSizeVariance(6.0f);
        fountain->setFinishParticleSize(8.0f);
        fountain->setRotationStart(0.0f);
        fountain->setRotationEnd(360.0f);
        fountain->setStartColor(KTColor4F{1.0f, 0.85f, 0.3f, 1.0f});
        fountain->setFinishColor(KTColor4F{1.0f, 0.3f, 0.1f, 0.0f});
        if (KTTexture2D* spark = KTTextureCache::sharedTextureCache()->addImage("boom1.png")) {
            // Without the picture the fountain still runs, drawn with the default dot.
            fountain->setTexture(spark);
        } else {
            fountain->setTexture(KTParticleSystemQuad::defaultParticleTexture());
        }
        fountain->setBlendAdditive(true);
        fountain->setPosition(KTPoint(win.width * 0.5f, win.height * 0.08f));
        addChild(fountain);
        addParticleCaption(this, "gravity", KTPoint(win.width * 0.5f, win.height * 0.04f));
    }

    // Snow over everything.
    if (KTParticleSnow* snow = KTParticleSnow::create()) {
        snow->setEmissionRate(20.0f);
        snow->setSpeed(60.0f);
        // At a speed of 60 a flake covers about 720 units in 12 s, and 20 a second keep about 240
        // in the air, so a longer life or a higher rate needs more particles.
        snow->setParticleLifespan(12.0f);
        addChild(snow);
        addParticleCaption(this, "snow", KTPoint(win.width * 0.5f, win.height * 0.95f));
    }
    return true;
}

// init has already fired one ring, so the timer's first one follows about two seconds after entry.
void DevParticlesLayer::onEnter() {
    KTLayerColor::onEnter();
    // Scheduled once running: a timer made before would hold this layer's entry paused.
    scheduleWithInterval(schedule_selector(DevParticlesLayer::fireRing), 2.0f);
}

void DevParticlesLayer::fireRing(float) {
    // Removing the earlier ring first keeps a single one on the layer; if the file then fails to
    // load, none is shown until a later call succeeds.
    if (KTNode* old = getChildByTag(kRingTag)) removeChildWithCleanup(old, true);
    KTParticleSystemQuad* ring = KTParticleSystemQuad::createWithFile("ExplodingRing.plist");
    if (!ring) {
        engineLog("DevParticlesLayer: ExplodingRing.plist cannot be loaded");
        return;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "boom%d.png", m_nextSpark);
    // Wraps from 5 back to 0. The step is taken even if the picture turns out to be missing, so
    // one bad file does not stop the rotation.
    m_nextSpark = (m_nextSpark + 1) % kSparks;
    // If the picture is missing, the ring keeps the texture it got from its file.
    if (KTTexture2D* spark = KTTextureCache::sharedTextureCache()->addImage(name)) ring->setTexture(spark);
    // These values replace the file's own, so they must come after loading. White at both ends
    // leaves the picture's colours untinted.
    ring->setStartColor(KTColor4F{1, 1, 1, 1});
    ring->setFinishColor(KTColor4F{1, 1, 1, 1});
    ring->setStartParticleSize(20.0f);
    ring->setFinishParticleSize(20.0f);
    ring->setRotationStart(0.0f);
    ring->setRotationEnd(90.0f);
    // Added to the end angle of 90, this spreads the final rotation from -270 to 450 degrees, so
    // sparks turn both ways and at different rates.
    ring->setRotationEndVariance(360.0f);
    const KTSize win = KTDirector::sharedDirector()->getWinSize();
    ring->setPosition(KTPoint(win.width * 0.73f, win.height * 0.72f));
    // Without the tag the next call could not find this ring, and rings would pile up.
    ring->setTag(kRingTag);
    addChild(ring);
}
