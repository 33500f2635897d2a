/*
 * Makes the shadow a child of the bar, so it moves and fades with it, and on each percentage
 * change recrops both and recolours the bar.
 */
#include "game/core/ProgressBar.h"

#include "scene/KTSprite.h"

using namespace kite;

ProgressBar* ProgressBar::create(KTTexture2D* texture, const KTRect& rect) {
    auto* bar = new ProgressBar();
    if (!bar->initWithTextureRect(texture, rect)) {
        delete bar;
        return nullptr;
    }
    bar->setCascadeColorEnabled(true);
    bar->setCascadeOpacityEnabled(true);
    bar->autorelease();

    KTSprite* shadow = KTSprite::createWithTextureRect(texture, rect);
    if (shadow) {
        shadow->setColor(KTColor3B{0, 0, 0});
        shadow->setOpacity(64);
        shadow->setAnchorPoint(KTPoint(0.0f, 0.0f));
        shadow->setPositionY(-5.0f);
        bar->addChildAtZ(shadow, -1);
        bar->shadowSprite = shadow;
    }
    return bar;
}

// The base call comes first: it stores the percentage and crops the bar, and the shadow's rect and
// the colour are read back from that.
void ProgressBar::setPercentage(float percentage) {
    KTProgressBar::setPercentage(percentage);
    if (shadowSprite) shadowSprite->setTextureRect(getTextureRect());

    // From the stored value: a percentage outside 0..1 must not wrap the colour bytes.
    const float p = getPercentage();
    // Both branches meet at yellow: 0.75 gives (127, 255, 0) and 0.25 gives (255, 127, 0).
    if (p > 0.5f) {
        setColor(KTColor3B{static_cast<uint8_t>(static_cast<int>((1.0f - 2.0f * (p - 0.5f)) * 255.0f)), 255, 0});
    } else {
        setColor(KTColor3B{255, static_cast<uint8_t>(static_cast<int>(p * 510.0f)), 0});
    }
}
