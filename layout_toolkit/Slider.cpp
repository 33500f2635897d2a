/*
 * Draws a horizontal slider from a bar, a progress strip over it and a ball on top, and keeps its
 * value as a whole percent from 0 to 100. Touches are converted to a position along the bar, then
 * to a percent, and setPercent places the ball and trims the strip to match. The listener is told
 * from the touch handlers only. Image names are remembered so that switching to nine-patch
 * drawing, or cloning, can load them again. Fitting the bar sets m_barLength, which the strip and
 * ball rely on, so the bar is fitted first.
 */
#include "layout_toolkit/Slider.h"

#include <algorithm>

#include "extensions/KTScale9Sprite.h"
#include "layout_toolkit/WidgetImages.h"
#include "scene/KTSprite.h"
#include "scene/KTTouch.h"

namespace kite::ui {

using extension::KTScale9Sprite;

bool Slider::init() {
    if (!Widget::init()) return false;
    setTouchEnabled(true);
    return true;
}

void Slider::initRenderer() {
    m_barRenderer = KTSprite::create();
    m_progressBarRenderer = KTSprite::create();
    m_progressBarRenderer->setAnchorPoint(KTPoint(0.0f, 0.5f));
    addRenderer(m_barRenderer, -3);
    addRenderer(m_progressBarRenderer, -2);
    // The three ball images share one parent node, so a single setPosition moves whichever of them
    // is showing.
    m_slidBallRenderer = KTNode::create();
    for (KTSprite*& ball : m_balls) {
        ball = KTSprite::create();
        m_slidBallRenderer->addChild(ball);
    }
    m_balls[1]->setVisible(false);
    m_balls[2]->setVisible(false);
    addRenderer(m_slidBallRenderer, -1);
}

// This is the bar renderer's own size before scaling, so a plain bar stretched to m_size still
// reports its image's size here.
const KTSize& Slider::getContentSize() const { return m_barRenderer->getContentSize(); }

KTSprite* Slider::getBallImage(int state) const { return state >= 0 && state < 3 ? m_balls[state] : nullptr; }

// ---- images ----

void Slider::loadBarTexture(const char* name, int type) {
    // A null or empty name keeps the current image. setScale9Enabled and copySpecialProperties
    // rely on this for images that were never loaded.
    if (!name || !*name) return;
    m_images[kBar] = {name, type};
    (void)loadImageInto(m_barRenderer, m_scale9Enabled, name, type);
    applyColorAndOpacityToRenderer(m_barRenderer);
    barRendererScaleChangedWithSize();
    progressBarRendererScaleChangedWithSize();
}

void Slider::loadProgressBarTexture(const char* name, int type) {
    if (!name || !*name) return;
    m_images[kProgress] = {name, type};
    (void)loadImageInto(m_progressBarRenderer, m_scale9Enabled, name, type);
    applyColorAndOpacityToRenderer(m_progressBarRenderer);
    // A renderer newly made by setScale9Enabled gets its left-middle anchor here; the strip must
    // grow rightwards from the bar's left end.
    m_progressBarRenderer->setAnchorPoint(KTPoint(0.0f, 0.5f));
    // The full size has to be taken before the fitting below, because setPercent crops a plain
    // sprite and its content size then shrinks.
    m_progressBarTextureSize = m_progressBarRenderer->getContentSize();
    progressBarRendererScaleChangedWithSize();
}

void Slider::loadBallTextureNormal(const char* name, int type) { loadBallTexture(0, name, type); }
void Slider::loadBallTexturePressed(const char* name, int type) { loadBallTexture(1, name, type); }
void Slider::loadBallTextureDisabled(const char* name, int type) { loadBallTexture(2, name, type); }

void Slider::loadBallTextures(const char* normal, const char* pressed, const char* disabled, int type) {
    loadBallTextureNormal(normal, type);
    loadBallTexturePressed(pressed, type);
    loadBallTextureDisabled(disabled, type);
}

// `which` is 0 to 2 and is also added to kBallNormal, so the ball entries of m_images must stay in
// the order normal, pressed, disabled. Balls are plain sprites in both drawing modes.
void Slider::loadBallTexture(int which, const char* name, int type) {
    if (!name || !*name) return;
    m_images[kBallNormal + which] = {name, type};
    (void)loadImageInto(m_balls[which], false, name, type);
    applyColorAndOpacityToRenderer(m_balls[which]);
}

void Slider::setScale9Enabled(bool enabled) {
    if (enabled == m_scale9Enabled) return;
    // The flag and both renderers have to change before any image is loaded: the fitting code and
    // setPercent choose their casts by this flag, and loading the bar already touches the progress
    // renderer.
    m_scale9Enabled = enabled;
    removeRenderer(m_barRenderer);
    removeRenderer(m_progressBarRenderer);
    if (enabled) {
        m_barRenderer = KTScale9Sprite::createEmpty();
        m_progressBarRenderer = KTScale9Sprite::createEmpty();
    } else {
        m_barRenderer = KTSprite::create();
        m_progressBarRenderer = KTSprite::create();
    }
    // Copies are needed because the load functions overwrite the m_images entry and go on using
    // the name pointer, which would otherwise point into the replaced string.
    const Image bar = m_images[kBar];
    const Image progress = m_images[kProgress];
    loadBarTexture(bar.fileName.c_str(), bar.type);
    loadProgressBarTexture(progress.fileName.c_str(), progress.type);
    addRenderer(m_barRenderer, -3);
    addRenderer(m_progressBarRenderer, -2);
    switchIgnoreSizeForScale9(enabled, m_prevIgnoreSize);
    // The new renderers know nothing of the stored cap insets, so they are applied again.
    setCapInsetsBar(m_capInsetsBarRenderer);
    setCapInsetsProgressBar(m_capInsetsProgressBarRenderer);
}

void Slider::setIgnoreSize(bool ignore) {
    // Nine-patch drawing needs an explicit size, so a request to ignore the size is dropped while
    // it is on and m_prevIgnoreSize keeps its value.
    if (m_scale9Enabled && ignore) return;
    Widget::setIgnoreSize(ignore);
    m_prevIgnoreSize = ignore;
}

void Slider::setCapInsetsBar(const KTRect& capInsets) {
    m_capInsetsBarRenderer = capInsets;
    if (m_scale9Enabled) static_cast<KTScale9Sprite*>(m_barRenderer)->setCapInsets(capInsets);
}

void Slider::setCapInsetsProgressBar(const KTRect& capInsets) {
    m_capInsetsProgressBarRenderer = capInsets;
    if (m_scale9Enabled) static_cast<KTScale9Sprite*>(m_progressBarRenderer)->setCapInsets(capInsets);
}

// ---- fitting and percent ----

void Slider::barRendererScaleChangedWithSize() {
    // When the size is ignored, the bar image dictates m_size; otherwise the bar is stretched to
    // m_size. A 50 x 10 image in a 200 x 20 slider gets scales 4 and 2.
    if (m_ignoreSize) {
        m_barRenderer->setScale(1.0f);
        m_size = m_barRenderer->getContentSize();
        m_barLength = m_size.width;
    } else {
        m_barLength = m_size.width;
        if (m_scale9Enabled) {
            static_cast<KTScale9Sprite*>(m_barRenderer)->setPreferredSize(m_size);
        } else {
            const KTSize content = m_barRenderer->getContentSize();
            // An image without area would cause a division by zero below.
            if (content.width <= 0.0f || content.height <= 0.0f) {
                m_barRenderer->setScale(1.0f);
                return;
            }
            m_barRenderer->setScaleX(m_size.width / content.width);
            m_barRenderer->setScaleY(m_size.height / content.height);
        }
    }
    // The same percent lies elsewhere on a bar of another length, so the ball and strip are placed
    // again.
    setPercent(m_percent);
}

void Slider::progressBarRendererScaleChangedWithSize() {
    const KTSize& texture = m_progressBarTextureSize;
    const bool empty = texture.width <= 0.0f || texture.height <= 0.0f;
    if (m_ignoreSize) {
        if (!m_scale9Enabled && !empty) {
            m_progressBarRenderer->setScaleX(m_size.width / texture.width);
            m_progressBarRenderer->setScaleY(m_size.height / texture.height);
        }
    } else if (m_scale9Enabled) {
        static_cast<KTScale9Sprite*>(m_progressBarRenderer)->setPreferredSize(m_size);
        // setPercent takes the strip's height from this field, so it must follow the new preferred
        // size.
        m_progressBarTextureSize = m_progressBarRenderer->getContentSize();
    } else if (empty) {
        m_progressBarRenderer->setScale(1.0f);
        return;
    } else {
        m_progressBarRenderer->setScaleX(m_size.width / texture.width);
        m_progressBarRenderer->setScaleY(m_size.height / texture.height);
    }
    // The bar is centred on the origin, so its left end is at minus half its length.
    m_progressBarRenderer->setPosition(KTPoint(-m_barLength * 0.5f, 0.0f));
    setPercent(m_percent);
}

void Slider::onSizeChanged() {
    Widget::onSizeChanged();
    barRendererScaleChangedWithSize();
    progressBarRendererScaleChangedWithSize();
}

// Out-of-range values are clamped. With a bar 200 long, 25 percent puts the ball at -100 + 50 =
// -50. No event is sent from here.
void Slider::setPercent(int percent) {
    m_percent = std::clamp(percent, 0, 100);
    const float ratio = static_cast<float>(m_percent) / 100.0f;
    m_slidBallRenderer->setPosition(KTPoint(-m_barLength * 0.5f + ratio * m_barLength, 0.0f));
    if (m_scale9Enabled) {
        static_cast<KTScale9Sprite*>(m_progressBarRenderer)
            ->setPreferredSize(KTSize(ratio * m_barLength, m_progressBarTextureSize.height));
        return;
    }
    auto* sprite = static_cast<KTSprite*>(m_progressBarRenderer);
    KTRect rect = sprite->getTextureRect();
    // The crop is measured in texture units and the sprite's scale does the rest: a 100-wide
    // texture on a 200-long bar has scale 2, so 25 percent keeps 25 units and shows 50.
    rect.size.width = m_progressBarTextureSize.width * ratio;
    sprite->setTextureRectRotated(rect, sprite->isTextureRectRotated(), rect.size);
}

int Slider::percentFromNodeX(float x) const {
    // A slider without length has no position along it: 0 percent.
    if (!(m_barLength > 0.0f)) return 0;
    // This inverts setPercent's placement: x = -49 on a 200-long bar gives 25.5, cut to 25. The
    // limits are tested before the cast, since converting an out-of-range double to int is
    // undefined; the negated test also turns NaN into 0.
    const double percent = (static_cast<double>(x) + m_barLength * 0.5) / m_barLength * 100.0;
    if (percent >= 100.0) return 100;
    if (!(percent > 0.0)) return 0;
    return static_cast<int>(percent);
}

// Replaces the previous listener; a null target or selector turns the events off.
void Slider::addEventListenerSlider(KTObject* target, SliderEventSelector selector) {
    m_sliderEventTarget = target;
    m_sliderEventSelector = selector;
}

void Slider::sendPercentChanged() {
    if (m_sliderEventTarget && m_sliderEventSelector) {
        (m_sliderEventTarget->*m_sliderEventSelector)(this, kSliderPercentChanged);
    }
}

// ---- touches ----

bool Slider::onTouchBegan(KTTouch* touch) {
    // The base class goes first, because m_hit and m_touchStartPos are read after it. A hit makes
    // the ball jump to the finger at once.
    const bool taken = Widget::onTouchBegan(touch);
    if (m_hit) {
        const KTPoint local = convertToNodeSpace(m_touchStartPos);
        setPercent(percentFromNodeX(local.x));
        sendPercentChanged();
    }
    return taken;
}

void Slider::onTouchMoved(KTTouch* touch) {
    m_touchMovePos = touch->getLocation();
    const KTPoint local = convertToNodeSpace(m_touchMovePos);
    m_slidBallRenderer->setPosition(KTPoint(local.x, 0.0f));
    // setPercent has the last word on the ball's position, so it moves in whole-percent steps and
    // stops at the bar's ends however far the finger goes. An event follows each move, even if the
    // percent stayed the same.
    setPercent(percentFromNodeX(local.x));
    sendPercentChanged();
}

// ---- looks ----

void Slider::onPressStateNormal() {
    m_balls[0]->setVisible(true);
    m_balls[1]->setVisible(false);
    m_balls[2]->setVisible(false);
}

void Slider::onPressStatePressed() {
    m_balls[0]->setVisible(false);
    m_balls[1]->setVisible(true);
    m_balls[2]->setVisible(false);
}

void Slider::onPressStateDisabled() {
    m_balls[0]->setVisible(false);
    m_balls[1]->setVisible(false);
    m_balls[2]->setVisible(true);
}

void Slider::forEachRenderer(void (Widget::*apply)(KTNode*)) {
    (this->*apply)(m_barRenderer);
    (this->*apply)(m_progressBarRenderer);
    // Hidden balls are included, so a later change of press state shows the right colour and
    // opacity.
    for (KTSprite* ball : m_balls) (this->*apply)(ball);
}

void Slider::updateRenderersColor() { forEachRenderer(&Slider::applyColorToRenderer); }
void Slider::updateRenderersOpacity() { forEachRenderer(&Slider::applyOpacityToRenderer); }
void Slider::updateRenderersRGBA() { forEachRenderer(&Slider::applyColorAndOpacityToRenderer); }

Widget* Slider::createCloneInstance() { return Slider::create(); }

void Slider::copySpecialProperties(Widget* model) {
    auto* slider = dynamic_cast<Slider*>(model);
    if (!slider) return;
    // Must be set before setScale9Enabled, which passes it on when the mode changes.
    m_prevIgnoreSize = slider->m_prevIgnoreSize;
    // The mode is switched before the images are loaded so that they go into renderers of the
    // right kind.
    setScale9Enabled(slider->m_scale9Enabled);
    loadBarTexture(slider->m_images[kBar].fileName.c_str(), slider->m_images[kBar].type);
    loadProgressBarTexture(slider->m_images[kProgress].fileName.c_str(), slider->m_images[kProgress].type);
    loadBallTextureNormal(slider->m_images[kBallNormal].fileName.c_str(), slider->m_images[kBallNormal].type);
    loadBallTexturePressed(slider->m_images[kBallPressed].fileName.c_str(), slider->m_images[kBallPressed].type);
    loadBallTextureDisabled(slider->m_images[kBallDisabled].fileName.c_str(), slider->m_images[kBallDisabled].type);
    setPercent(slider->m_percent);
}

}  // namespace kite::ui
