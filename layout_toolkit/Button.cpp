/*
 * Keeps one renderer per state as children of the widget and switches between them by visibility
 * as the press state changes. Loading an image records its name and natural size, then fit scales
 * or stretches the renderer to the widget's size and stores the scale that the press zoom later
 * starts from and returns to. The nine-slice flag decides the concrete type of all state renderers
 * at once, and the casts throughout rely on that, so changing the flag replaces every renderer and
 * reloads its image.
 */
#include "layout_toolkit/Button.h"

#include "actions/KTActionInterval.h"
#include "extensions/KTScale9Sprite.h"
#include "layout_toolkit/WidgetImages.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"

namespace kite::ui {

using extension::KTScale9Sprite;

namespace {

constexpr float kZoomDuration = 0.05f;
// Added to the fitted scale, not multiplied: a renderer fitted at 2.0 zooms to 2.1, one fitted at
// 0.5 to 0.6.
constexpr float kZoomStep = 0.1f;
const KTColor3B kPressedGrey{166, 166, 166};

}  // namespace

bool Button::init() {
    if (!Widget::init()) return false;
    setTouchEnabled(true);
    return true;
}

// The type made here must match m_scale9Enabled for as long as the renderer is in use, since other
// methods cast by that flag without checking.
KTNode* Button::makeStateRenderer() const {
    if (m_scale9Enabled) return KTScale9Sprite::createEmpty();
    return KTSprite::create();
}

void Button::initRenderer() {
    for (StateImage& state : m_states) state.renderer = makeStateRenderer();
    m_titleRenderer = KTLabelTTF::create();
    m_titleRenderer->setAnchorPoint(KTPoint(0.5f, 0.5f));
    for (StateImage& state : m_states) addRenderer(state.renderer, -2);
    addRenderer(m_titleRenderer, -1);
}

// ---- images ----

void Button::loadTextureNormal(const char* name, int type) { loadTexture(kNormal, name, type); }
void Button::loadTexturePressed(const char* name, int type) { loadTexture(kPressed, name, type); }
void Button::loadTextureDisabled(const char* name, int type) { loadTexture(kDisabled, name, type); }

void Button::loadTextures(const char* normal, const char* pressed, const char* disabled, int type) {
    loadTextureNormal(normal, type);
    loadTexturePressed(pressed, type);
    loadTextureDisabled(disabled, type);
}

// Loads an image into the existing renderer of a state and brings everything that depends on it up
// to date. The order matters: the natural size is read before fit, which divides by it, and the
// flips follow fit.
void Button::loadTexture(State index, const char* name, int type) {
    if (!name || !*name) return;
    StateImage& state = m_states[index];
    state.fileName = name;
    state.type = type;
    (void)loadImageInto(state.renderer, m_scale9Enabled, name, type);
    // Loading works on the renderer alone, so the stored insets are handed to it again.
    if (m_scale9Enabled) static_cast<KTScale9Sprite*>(state.renderer)->setCapInsets(state.capInsets);
    state.textureSize = state.renderer->getContentSize();
    fit(index);
    reapplyAnchorPoint();
    updateFlippedX();
    updateFlippedY();
    applyColorAndOpacityToRenderer(state.renderer);
    state.loaded = true;
}

// Matches a state's renderer to the widget's size, or the widget to its image. With ignore size
// on, a plain normal image sets m_size and stays at scale 1. Otherwise a plain image is scaled per
// axis: a 100 x 50 image in a 200 x 50 button gets scale (2, 1). A nine-slice renderer is given
// the preferred size instead, so its scale is left for flipping.
void Button::fit(State index) {
    StateImage& state = m_states[index];
    KTPoint scale(1.0f, 1.0f);
    if (m_ignoreSize) {
        if (m_scale9Enabled) return;
        if (index == kNormal) m_size = state.textureSize;
    } else if (m_scale9Enabled) {
        static_cast<KTScale9Sprite*>(state.renderer)->setPreferredSize(m_size);
    } else if (state.textureSize.width <= 0.0f || state.textureSize.height <= 0.0f) {
        // An image without area would cause a division by zero, so it gets scale 1 and the stored
        // scale stays as it was.
        state.renderer->setScale(1.0f);
        return;
    } else {
        scale = KTPoint(m_size.width / state.textureSize.width, m_size.height / state.textureSize.height);
    }
    if (!m_scale9Enabled) {
        state.renderer->setScaleX(scale.x);
        state.renderer->setScaleY(scale.y);
    }
    // The disabled look has no zoom to return from, so its scale is not stored.
    if (index != kDisabled) state.scale = scale;
}

void Button::onSizeChanged() {
    Widget::onSizeChanged();
    // While size is ignored, this call sets a plain button's m_size back to its normal image's
    // size, whatever size was just set.
    fit(kNormal);
    fit(kPressed);
    fit(kDisabled);
}

void Button::setScale9Enabled(bool enabled) {
    if (enabled == m_scale9Enabled) return;
    // Until a style is set again, getRenderer answers null for a bright button.
    m_brightStyle = kBrightNone;
    m_scale9Enabled = enabled;
    // All renderers are replaced before any image is loaded, because loadTexture updates the flips
    // of every state and casts each renderer by the new flag.
    for (StateImage& state : m_states) {
        removeRenderer(state.renderer);
        state.renderer = makeStateRenderer();
    }
    for (int i = kNormal; i <= kDisabled; ++i) {
        StateImage& state = m_states[i];
        // Copied because loadTexture assigns to state.fileName from the pointer it receives. An
        // empty name makes it return early, leaving the new renderer without an image.
        const std::string name = state.fileName;
        const bool loaded = state.loaded;
        loadTexture(static_cast<State>(i), name.c_str(), state.type);
        state.loaded = loaded;
    }
    for (StateImage& state : m_states) addRenderer(state.renderer, -2);
    switchIgnoreSizeForScale9(enabled, m_prevIgnoreSize);
    setCapInsetsNormal(m_states[kNormal].capInsets);
    setCapInsetsPressed(m_states[kPressed].capInsets);
    setCapInsetsDisabled(m_states[kDisabled].capInsets);
    setBright(m_bright);
}

void Button::setIgnoreSize(bool ignore) {
    // A refused call leaves m_prevIgnoreSize alone too, so the setting to restore later is not
    // lost.
    if (m_scale9Enabled && ignore) return;
    Widget::setIgnoreSize(ignore);
    m_prevIgnoreSize = ignore;
}

void Button::setCapInsets(const KTRect& capInsets) {
    setCapInsetsNormal(capInsets);
    setCapInsetsPressed(capInsets);
    setCapInsetsDisabled(capInsets);
}

void Button::setCapInsetsNormal(const KTRect& capInsets) { setCapInsetsOf(kNormal, capInsets); }
void Button::setCapInsetsPressed(const KTRect& capInsets) { setCapInsetsOf(kPressed, capInsets); }
void Button::setCapInsetsDisabled(const KTRect& capInsets) { setCapInsetsOf(kDisabled, capInsets); }

void Button::setCapInsetsOf(State index, const KTRect& capInsets) {
    m_states[index].capInsets = capInsets;
    if (m_scale9Enabled) static_cast<KTScale9Sprite*>(m_states[index].renderer)->setCapInsets(capInsets);
}

// ---- looks ----

void Button::scaleNow(KTNode* renderer, float x, float y) {
    renderer->stopAllActions();
    renderer->setScaleX(x);
    renderer->setScaleY(y);
}

// Shows the normal image and undoes what onPressStatePressed did, using the same three cases: zoom
// with a pressed image, grey tint for nine-slice, or direct zoom of the normal image.
void Button::onPressStateNormal() {
    StateImage& normal = m_states[kNormal];
    StateImage& pressed = m_states[kPressed];
    normal.renderer->setVisible(true);
    pressed.renderer->setVisible(false);
    m_states[kDisabled].renderer->setVisible(false);
    if (pressed.loaded) {
        if (!m_pressedActionEnabled) return;
        normal.renderer->stopAllActions();
        pressed.renderer->stopAllActions();
        // The press left this renderer at the zoomed scale, so the shrink starts from there: with
        // both fitted scales at 1, it runs from 1.1 to 1 in 0.05 seconds.
        normal.renderer->runAction(KTScaleTo::createXY(kZoomDuration, normal.scale.x, normal.scale.y));
        pressed.renderer->setScaleX(pressed.scale.x);
        pressed.renderer->setScaleY(pressed.scale.y);
    } else if (m_scale9Enabled) {
        // Puts the widget's own colour and opacity back over the pressed grey.
        updateRenderersRGBA();
    } else {
        scaleNow(normal.renderer, normal.scale.x, normal.scale.y);
    }
}

void Button::onPressStatePressed() {
    StateImage& normal = m_states[kNormal];
    StateImage& pressed = m_states[kPressed];
    m_states[kDisabled].renderer->setVisible(false);
    if (pressed.loaded) {
        normal.renderer->setVisible(false);
        pressed.renderer->setVisible(true);
        // Without the zoom option, swapping the visible image is the whole effect.
        if (!m_pressedActionEnabled) return;
        normal.renderer->stopAllActions();
        pressed.renderer->stopAllActions();
        pressed.renderer->runAction(
            KTScaleTo::createXY(kZoomDuration, pressed.scale.x + kZoomStep, pressed.scale.y + kZoomStep));
        // The normal renderer is hidden now but takes the zoomed scale at once, so that on release
        // it appears at the size the pressed image had and can shrink from it.
        normal.renderer->setScaleX(pressed.scale.x + kZoomStep);
        normal.renderer->setScaleY(pressed.scale.y + kZoomStep);
        return;
    }
    normal.renderer->setVisible(true);
    pressed.renderer->setVisible(true);
    if (m_scale9Enabled) {
        // The grey goes straight to the renderer and the widget's stored colour is untouched,
        // which is what lets the normal state restore it.
        if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(normal.renderer)) rgba->setColor(kPressedGrey);
    } else {
        scaleNow(normal.renderer, normal.scale.x + kZoomStep, normal.scale.y + kZoomStep);
    }
}

void Button::onPressStateDisabled() {
    StateImage& normal = m_states[kNormal];
    StateImage& pressed = m_states[kPressed];
    normal.renderer->setVisible(false);
    pressed.renderer->setVisible(false);
    m_states[kDisabled].renderer->setVisible(true);
    // A press may have left these renderers zoomed, so both return to their fitted scales while
    // hidden.
    normal.renderer->setScaleX(normal.scale.x);
    normal.renderer->setScaleY(normal.scale.y);
    pressed.renderer->setScaleX(pressed.scale.x);
    pressed.renderer->setScaleY(pressed.scale.y);
}

KTNode* Button::getRenderer() {
    if (!m_bright) return m_states[kDisabled].renderer;
    if (m_brightStyle == kBrightNormal) return m_states[kNormal].renderer;
    if (m_brightStyle == kBrightHighlight) return m_states[kPressed].renderer;
    return nullptr;
}

void Button::updateRenderersColor() {
    for (StateImage& state : m_states) applyColorToRenderer(state.renderer);
}

void Button::updateRenderersOpacity() {
    for (StateImage& state : m_states) applyOpacityToRenderer(state.renderer);
}

void Button::updateRenderersRGBA() {
    for (StateImage& state : m_states) applyColorAndOpacityToRenderer(state.renderer);
}

// The renderers share the widget's anchor, but the title is centred on its own and has to be moved
// to the button's middle. For a 100 x 40 button, anchor (0, 0) puts it at (50, 20) and anchor
// (0.5, 0.5) at (0, 0). The null checks allow a call before the renderers exist.
void Button::setAnchorPoint(const KTPoint& anchor) {
    Widget::setAnchorPoint(anchor);
    for (StateImage& state : m_states) {
        if (state.renderer) state.renderer->setAnchorPoint(anchor);
    }
    if (m_titleRenderer) {
        m_titleRenderer->setPosition(
            KTPoint(m_size.width * (0.5f - anchor.x), m_size.height * (0.5f - anchor.y)));
    }
}

// A plain sprite has its own flip flag, which leaves the fitted scale intact. A nine-slice
// renderer is mirrored by a negative scale instead; its size comes from the preferred size, so a
// magnitude of 1 is right.
void Button::updateFlippedX() {
    m_titleRenderer->setFlipX(m_flipX);
    for (StateImage& state : m_states) {
        if (m_scale9Enabled) {
            state.renderer->setScaleX(m_flipX ? -1.0f : 1.0f);
        } else {
            static_cast<KTSprite*>(state.renderer)->setFlipX(m_flipX);
        }
    }
}

void Button::updateFlippedY() {
    m_titleRenderer->setFlipY(m_flipY);
    for (StateImage& state : m_states) {
        if (m_scale9Enabled) {
            state.renderer->setScaleY(m_flipY ? -1.0f : 1.0f);
        } else {
            static_cast<KTSprite*>(state.renderer)->setFlipY(m_flipY);
        }
    }
}

// ---- title ----

void Button::setTitleText(const char* text) { m_titleRenderer->setString(text ? text : ""); }
const char* Button::getTitleText() const { return m_titleRenderer->getString(); }

void Button::setTitleColor(const KTColor3B& color) {
    // Stored separately because the colour is only pushed to the label as a displayed colour;
    // clones copy it from here.
    m_titleColor = color;
    m_titleRenderer->updateDisplayedColor(color);
}

void Button::setTitleFontSize(float size) { m_titleRenderer->setFontSize(size); }
float Button::getTitleFontSize() const { return m_titleRenderer->getFontSize(); }
void Button::setTitleFontName(const char* name) { m_titleRenderer->setFontName(name ? name : ""); }
const char* Button::getTitleFontName() const { return m_titleRenderer->getFontName(); }

// ---- clone ----

Widget* Button::createCloneInstance() { return Button::create(); }

// Copies the model's look in an order that matters: the remembered ignore-size setting first, as
// setScale9Enabled passes it on, then the nine-slice flag, which replaces the renderers, and only
// then images and insets. A model that is not a button changes nothing.
void Button::copySpecialProperties(Widget* model) {
    auto* button = dynamic_cast<Button*>(model);
    if (!button) return;
    m_prevIgnoreSize = button->m_prevIgnoreSize;
    setScale9Enabled(button->m_scale9Enabled);
    for (int i = kNormal; i <= kDisabled; ++i) {
        // States without an image have an empty name, which loadTexture skips, so they stay
        // unloaded in the clone as well.
        loadTexture(static_cast<State>(i), button->m_states[i].fileName.c_str(), button->m_states[i].type);
    }
    setCapInsetsNormal(button->m_states[kNormal].capInsets);
    setCapInsetsPressed(button->m_states[kPressed].capInsets);
    setCapInsetsDisabled(button->m_states[kDisabled].capInsets);
    setTitleText(button->getTitleText());
    setTitleFontName(button->getTitleFontName());
    setTitleFontSize(button->getTitleFontSize());
    setTitleColor(button->m_titleColor);
    m_pressedActionEnabled = button->m_pressedActionEnabled;
}

}  // namespace kite::ui
