/*
 * Layers that receive input, and layers that draw a plain or gradient rectangle. The input setters
 * record a flag and register at once only while the layer runs; onEnter and onExit do the
 * registering and unregistering for flags set at other times. The coloured layers keep a real and
 * a displayed colour and opacity, turn the displayed ones into four vertex colours in updateColor,
 * and draw them as one quad. Vertex positions and colours share one corner order, so a change to
 * either must keep them in step.
 */
#include "scene/KTLayer.h"

#include <cmath>
#include <cstddef>

#include "base/KTArray.h"
#include "scene/KTNodeRGBA.h"
#include "base/KTMacros.h"
#include "renderer/KTGL.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTShaderCache.h"
#include "scene/KTDirector.h"
#include "scene/KTTouchDispatcher.h"

namespace kite {

// ---- KTLayer ----

KTLayer::KTLayer() {
    setAnchorIgnoredForPosition(true);
    setAnchorPoint(KTPoint(0.5f, 0.5f));
}

KTLayer::~KTLayer() { KT_SAFE_RELEASE(m_scriptTouchEntry); }

bool KTLayer::init() {
    if (!KTNode::init()) return false;
    // The size is taken once, here; this code does not follow later changes of the window size.
    setContentSize(KTDirector::sharedDirector()->getWinSize());
    m_touchEnabled = false;
    m_accelerometerEnabled = false;
    return true;
}

bool KTLayer::onTouchBegan(KTTouch* /*touch*/, KTEvent* /*event*/) { return true; }

void KTLayer::registerWithTouchDispatcher() {
    KTTouchDispatcher* dispatcher = KTDirector::sharedDirector()->getTouchDispatcher();
    // A script entry overrides m_touchMode and m_touchPriority altogether.
    if (m_scriptTouchEntry) {
        if (m_scriptTouchEntry->isMultiTouches()) {
            dispatcher->addStandardDelegate(this, 0);
        } else {
            dispatcher->addTargetedDelegate(this, m_scriptTouchEntry->priority(),
                                            m_scriptTouchEntry->swallowsTouches());
        }
        return;
    }
    if (m_touchMode == kTouchesOneByOne) {
        dispatcher->addTargetedDelegate(this, m_touchPriority, true);
    } else {
        // All-at-once registration always uses priority 0, whatever the touch priority.
        dispatcher->addStandardDelegate(this, 0);
    }
}

void KTLayer::registerScriptTouchHandler(int handler, bool allAtOnce, int priority, bool swallowsTouches) {
    // Releases the earlier entry before the pointer is overwritten. A layer already registered for
    // touches keeps its registration; the new entry is read the next time
    // registerWithTouchDispatcher runs.
    unregisterScriptTouchHandler();
    m_scriptTouchEntry = KTTouchScriptHandlerEntry::create(handler, allAtOnce, priority, swallowsTouches);
    KT_SAFE_RETAIN(m_scriptTouchEntry);
}

void KTLayer::unregisterScriptTouchHandler() { KT_SAFE_RELEASE_NULL(m_scriptTouchEntry); }

void KTLayer::setTouchEnabled(bool enabled) {
    if (m_touchEnabled == enabled) return;
    m_touchEnabled = enabled;
    // While the layer is not running the flag alone is enough, because onEnter registers from it.
    if (!m_running) return;
    if (enabled) {
        registerWithTouchDispatcher();
    } else {
        KTDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
    }
}

void KTLayer::setTouchMode(int mode) {
    if (m_touchMode == mode) return;
    m_touchMode = mode;
    if (m_touchEnabled) {
        // Off and on again makes a running layer register under the new mode. When it is not
        // running, the two calls only flip the flag and restore it.
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void KTLayer::setTouchPriority(int priority) {
    if (m_touchPriority == priority) return;
    m_touchPriority = priority;
    if (m_touchEnabled) {
        // Registers again because the dispatcher was given the old priority as an argument.
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void KTLayer::setAccelerometerEnabled(bool enabled) {
    if (m_accelerometerEnabled == enabled) return;
    m_accelerometerEnabled = enabled;
    if (!m_running) return;
    KTAccelerometer* accelerometer = KTDirector::sharedDirector()->getAccelerometer();
    if (enabled) {
        // The accelerometer has a single delegate, so this displaces whichever layer held it.
        // Switching off clears it only if it is still this layer.
        accelerometer->setDelegate(this);
    } else if (accelerometer->getDelegate() == this) {
        accelerometer->setDelegate(nullptr);
    }
}

void KTLayer::setAccelerometerInterval(double seconds) {
    // The interval is not remembered: a call made while the layer is not running, or with the
    // accelerometer off, has no effect later.
    if (m_accelerometerEnabled && m_running) {
        KTDirector::sharedDirector()->getAccelerometer()->setAccelerometerInterval(seconds);
    }
}

void KTLayer::setKeypadEnabled(bool enabled) {
    if (m_keypadEnabled == enabled) return;
    m_keypadEnabled = enabled;
    if (!m_running) return;
    KTKeypadDispatcher* keypad = KTDirector::sharedDirector()->getKeypadDispatcher();
    if (enabled) {
        keypad->addDelegate(this);
    } else {
        keypad->removeDelegate(this);
    }
}

void KTLayer::onEnter() {
    KTDirector* director = KTDirector::sharedDirector();
    if (m_touchEnabled) registerWithTouchDispatcher();
    KTNode::onEnter();
    if (m_accelerometerEnabled) director->getAccelerometer()->setDelegate(this);
    if (m_keypadEnabled) director->getKeypadDispatcher()->addDelegate(this);
}

void KTLayer::onExit() {
    KTDirector* director = KTDirector::sharedDirector();
    // The enabled flags are left set, so the layer registers again at its next onEnter.
    if (m_touchEnabled) director->getTouchDispatcher()->removeDelegate(this);
    // Another layer may have taken the accelerometer since; only clear our own registration.
    if (m_accelerometerEnabled && director->getAccelerometer()->getDelegate() == this) {
        director->getAccelerometer()->setDelegate(nullptr);
    }
    if (m_keypadEnabled) director->getKeypadDispatcher()->removeDelegate(this);
    KTNode::onExit();
}

void KTLayer::onEnterTransitionFinished() {
    // Claims the accelerometer a second time, since another layer may have made itself the
    // delegate after this one's onEnter.
    if (m_accelerometerEnabled) KTDirector::sharedDirector()->getAccelerometer()->setDelegate(this);
    KTNode::onEnterTransitionFinished();
}

// ---- KTLayerRGBA ----

KTLayerRGBA::KTLayerRGBA() = default;

bool KTLayerRGBA::init() {
    if (!KTLayer::init()) return false;
    m_displayedOpacity = m_realOpacity = 255;
    m_displayedColor = m_realColor = ktWHITE;
    m_cascadeOpacityEnabled = m_cascadeColorEnabled = false;
    return true;
}

void KTLayerRGBA::setOpacity(uint8_t opacity) {
    m_displayedOpacity = m_realOpacity = opacity;
    // Without cascading, the displayed opacity is simply the one set. With it, the value is worked
    // out again from the parent's and passed down.
    if (m_cascadeOpacityEnabled) updateDisplayedOpacity(cascadedParentOpacity(this));
}

void KTLayerRGBA::updateDisplayedOpacity(uint8_t parentOpacity) {
    m_displayedOpacity = blendedOpacity(m_realOpacity, parentOpacity);
    // This layer takes the parent's opacity into account either way; the flag decides only whether
    // its children are told. They receive the blended value, so the effect accumulates level by
    // level.
    if (!m_cascadeOpacityEnabled) return;
    const uint8_t shown = m_displayedOpacity;
    forEachRGBAChild(this, [shown](KTRGBAProtocol* child) { child->updateDisplayedOpacity(shown); });
}

void KTLayerRGBA::setColor(const KTColor3B& color) {
    m_displayedColor = m_realColor = color;
    if (m_cascadeColorEnabled) updateDisplayedColor(cascadedParentColor(this));
}

void KTLayerRGBA::updateDisplayedColor(const KTColor3B& parentColor) {
    m_displayedColor = blendedColor(m_realColor, parentColor);
    if (!m_cascadeColorEnabled) return;
    const KTColor3B shown = m_displayedColor;
    forEachRGBAChild(this, [&shown](KTRGBAProtocol* child) { child->updateDisplayedColor(shown); });
}

// ---- KTLayerColor ----

KTLayerColor::KTLayerColor() : m_blendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA} {}

bool KTLayerColor::init() {
    // The default is fully transparent black over the whole window, so the layer shows nothing
    // until it is given an opacity.
    const KTSize& size = KTDirector::sharedDirector()->getWinSize();
    return initWithColorAndSize(KTColor4B{0, 0, 0, 0}, size.width, size.height);
}

KTLayerColor* KTLayerColor::createWithColor(const KTColor4B& color) {
    auto* layer = new KTLayerColor();
    if (!layer->initWithColor(color)) {
        // Deleted directly, as the layer has not been handed to the autorelease pool yet.
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

KTLayerColor* KTLayerColor::createWithColorAndSize(const KTColor4B& color, float width, float height) {
    auto* layer = new KTLayerColor();
    if (!layer->initWithColorAndSize(color, width, height)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool KTLayerColor::initWithColorAndSize(const KTColor4B& color, float width, float height) {
    if (!KTLayer::init()) return false;
    // Replaces the constructor's premultiplied blend: the vertex colours are not multiplied by
    // alpha, so the blend has to do it. With an alpha of 51, the source counts for 0.2 and the
    // background for 0.8.
    m_blendFunc = KTBlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    m_displayedColor = m_realColor = KTColor3B{color.r, color.g, color.b};
    m_displayedOpacity = m_realOpacity = color.a;
    for (float& v : m_squareVertices) v = 0.0f;
    updateColor();
    setContentSize(KTSize(width, height));
    setShaderProgram(KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionColor));
    return true;
}

bool KTLayerColor::initWithColor(const KTColor4B& color) {
    const KTSize& size = KTDirector::sharedDirector()->getWinSize();
    return initWithColorAndSize(color, size.width, size.height);
}

void KTLayerColor::updateColor() {
    // All four corners get the same colour, scaled from bytes to the range 0 to 1; 51 becomes 0.2.
    for (int i = 0; i < 4; ++i) {
        m_squareColors[i * 4 + 0] = m_displayedColor.r / 255.0f;
        m_squareColors[i * 4 + 1] = m_displayedColor.g / 255.0f;
        m_squareColors[i * 4 + 2] = m_displayedColor.b / 255.0f;
        m_squareColors[i * 4 + 3] = m_displayedOpacity / 255.0f;
    }
}

void KTLayerColor::setContentSize(const KTSize& size) {
    // Corners in triangle strip order: (0, 0), (w, 0), (0, h), (w, h). The two triangles share the
    // edge from (w, 0) to (0, h); going round the rectangle instead would leave part of it
    // unfilled.
    m_squareVertices[0] = 0.0f;
    m_squareVertices[1] = 0.0f;
    m_squareVertices[2] = size.width;
    m_squareVertices[3] = 0.0f;
    m_squareVertices[4] = 0.0f;
    m_squareVertices[5] = size.height;
    m_squareVertices[6] = size.width;
    m_squareVertices[7] = size.height;
    KTLayerRGBA::setContentSize(size);
}

void KTLayerColor::draw() {
    if (!m_shaderProgram) return;
    m_shaderProgram->use();
    m_shaderProgram->setUniformsForBuiltins();
    glStateEnableVertexAttribs(kVertexAttribFlagPosition | kVertexAttribFlagColor);
    // Stride 0 means tightly packed values. The pointers lead straight into this object's arrays,
    // which GL reads during the draw call; this relies on no array buffer being bound, or they
    // would be taken as offsets into it.
    KT_GL(VertexAttribPointer(kVertexAttribPosition, 2, GL_FLOAT, GL_FALSE, 0, m_squareVertices));
    KT_GL(VertexAttribPointer(kVertexAttribColor, 4, GL_FLOAT, GL_FALSE, 0, m_squareColors));
    glStateBlendFunc(m_blendFunc.src, m_blendFunc.dst);
    KT_GL(DrawArrays(GL_TRIANGLE_STRIP, 0, 4));
    ++drawCallCount;
}

void KTLayerColor::setColor(const KTColor3B& color) {
    KTLayerRGBA::setColor(color);
    // Must follow the base call, which sets the displayed colour that updateColor reads.
    updateColor();
}

void KTLayerColor::setOpacity(uint8_t opacity) {
    KTLayerRGBA::setOpacity(opacity);
    updateColor();
}

// ---- KTLayerGradient ----

KTLayerGradient::KTLayerGradient() = default;

bool KTLayerGradient::init() {
    return initWithColors(KTColor4B{0, 0, 0, 255}, KTColor4B{0, 0, 0, 255});
}

KTLayerGradient* KTLayerGradient::createWithColors(const KTColor4B& start, const KTColor4B& end) {
    auto* layer = new KTLayerGradient();
    if (!layer->initWithColors(start, end)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

KTLayerGradient* KTLayerGradient::createWithColorsAndVector(const KTColor4B& start, const KTColor4B& end,
                                                            const KTPoint& vector) {
    auto* layer = new KTLayerGradient();
    if (!layer->initWithColorsAndVector(start, end, vector)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool KTLayerGradient::initWithColors(const KTColor4B& start, const KTColor4B& end) {
    // The vector points from the start colour to the end colour, so (0, -1) puts the start along
    // the top edge and the end along the bottom.
    return initWithColorsAndVector(start, end, KTPoint(0.0f, -1.0f));
}

bool KTLayerGradient::initWithColorsAndVector(const KTColor4B& start, const KTColor4B& end, const KTPoint& vector) {
    // Filled before the base init, which calls updateColor, so that an override run from there
    // finds the gradient's own fields set.
    m_endColor = KTColor3B{end.r, end.g, end.b};
    m_endOpacity = end.a;
    m_startOpacity = start.a;
    m_alongVector = vector;
    m_compressedInterpolation = true;
    // The start alpha went to m_startOpacity, so the layer's own opacity begins at 255 and acts as
    // a common factor on both ends.
    return initWithColorAndSize(KTColor4B{start.r, start.g, start.b, 255},
                                KTDirector::sharedDirector()->getWinSize().width,
                                KTDirector::sharedDirector()->getWinSize().height);
}

void KTLayerGradient::setEndColor(const KTColor3B& color) {
    m_endColor = color;
    updateColor();
}

void KTLayerGradient::setStartOpacity(uint8_t opacity) {
    m_startOpacity = opacity;
    updateColor();
}

void KTLayerGradient::setEndOpacity(uint8_t opacity) {
    m_endOpacity = opacity;
    updateColor();
}

void KTLayerGradient::setVector(const KTPoint& vector) {
    m_alongVector = vector;
    updateColor();
}

void KTLayerGradient::setCompressedInterpolation(bool compressed) {
    m_compressedInterpolation = compressed;
    updateColor();
}

void KTLayerGradient::updateColor() {
    KTLayerColor::updateColor();
    const float h = std::sqrt(m_alongVector.x * m_alongVector.x + m_alongVector.y * m_alongVector.y);
    // A zero vector has no direction and would divide by zero; the flat colours just written by
    // the base call stay.
    if (h == 0.0f) return;

    constexpr float kSqrt2 = 1.4142135f;
    float ux = m_alongVector.x / h;
    float uy = m_alongVector.y / h;
    if (m_compressedInterpolation) {
        // Stretches the direction until |ux| + |uy| equals the square root of 2, so that the
        // extreme corners get exactly the pure colours. For (0, -1), uy becomes -1.414 and the
        // shares are 0 at the bottom and 1 at the top; uncompressed they would be about 0.146 and
        // 0.854. A 45 degree diagonal already has that sum and is unchanged.
        const float k = 1.0f / (std::fabs(ux) + std::fabs(uy)) * kSqrt2;
        ux *= k;
        uy *= k;
    }
    // Layer opacity multiplies each end's own: a layer at 128 with a start opacity of 128 gives a
    // start alpha of about 0.25.
    const float o = m_displayedOpacity / 255.0f;
    const float s[4] = {m_displayedColor.r / 255.0f, m_displayedColor.g / 255.0f, m_displayedColor.b / 255.0f,
                        o * m_startOpacity / 255.0f};
    const float e[4] = {m_endColor.r / 255.0f, m_endColor.g / 255.0f, m_endColor.b / 255.0f,
                        o * m_endOpacity / 255.0f};
    // Share of the start colour at (0, 0), (w, 0), (0, h), (w, h).
    const float f[4] = {(kSqrt2 + ux + uy) / (2 * kSqrt2), (kSqrt2 - ux + uy) / (2 * kSqrt2),
                        (kSqrt2 + ux - uy) / (2 * kSqrt2), (kSqrt2 - ux - uy) / (2 * kSqrt2)};
    // Mixes each channel, alpha included, from the end colour at share 0 to the start colour at
    // share 1. For the vector (1, 1) the shares are 1, 0.5, 0.5 and 0, so (0, 0) is pure start and
    // (w, h) pure end.
    for (int v = 0; v < 4; ++v) {
        for (int c = 0; c < 4; ++c) m_squareColors[v * 4 + c] = e[c] + (s[c] - e[c]) * f[v];
    }
}

}  // namespace kite
