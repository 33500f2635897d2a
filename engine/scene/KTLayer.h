#pragma once
// Layers: window-sized nodes that take part in input. A KTLayer registers with the
// director's touch dispatcher, keypad dispatcher and accelerometer while it runs and the
// matching input is enabled. KTLayerRGBA adds colour and opacity with cascading,
// KTLayerColor fills its rectangle with one colour and KTLayerGradient with a gradient
// between two colours along a direction.
//
// Registration: a layer registers in onEnter (before its children enter, so a child at the
// same priority is served first) and leaves in onExit. The dispatchers retain the layer
// while it is registered.

#include "base/KTTypes.h"
#include "scene/KTAccelerometer.h"
#include "scene/KTBlendProtocol.h"
#include "scene/KTKeypadDispatcher.h"
#include "scene/KTNode.h"
#include "scene/KTRGBAProtocol.h"
#include "scene/KTTouchDelegate.h"

namespace kite {

class KTLayer : public KTNode,
                public KTTouchDelegate,
                public KTAccelerometerDelegate,
                public KTKeypadDelegate {
public:
    KTLayer();
    ~KTLayer() override;
    // Content size = the director's window size; touch and accelerometer off.
    bool init() override;
    KT_CREATE_FUNC(KTLayer)

    // A layer claims every touch offered to it unless a subclass decides otherwise.
    bool onTouchBegan(KTTouch* touch, KTEvent* event) override;

    // Registers this layer: one by one as a swallowing targeted delegate at the touch
    // priority, or all at once as a standard delegate at priority 0. Subclasses override it to
    // choose their own registration.
    virtual void registerWithTouchDispatcher();
    // The script entry (no script engine exists, so nothing sets one) decides the registration
    // when present.
    virtual void registerScriptTouchHandler(int handler, bool allAtOnce, int priority, bool swallowsTouches);
    virtual void unregisterScriptTouchHandler();

    virtual bool isTouchEnabled() const { return m_touchEnabled; }
    // While running, enabling registers and disabling removes the layer at once (queued when a
    // touch dispatch is running).
    virtual void setTouchEnabled(bool enabled);
    // A change re-registers an enabled layer (remove, then add).
    virtual void setTouchMode(int mode);
    virtual int getTouchMode() const { return m_touchMode; }
    virtual void setTouchPriority(int priority);
    virtual int getTouchPriority() const { return m_touchPriority; }

    virtual bool isAccelerometerEnabled() const { return m_accelerometerEnabled; }
    virtual void setAccelerometerEnabled(bool enabled);
    virtual void setAccelerometerInterval(double seconds);

    virtual bool isKeypadEnabled() const { return m_keypadEnabled; }
    virtual void setKeypadEnabled(bool enabled);

    void onEnter() override;
    void onExit() override;
    void onEnterTransitionFinished() override;

    KTTouchScriptHandlerEntry* getScriptTouchHandlerEntry() const { return m_scriptTouchEntry; }

protected:
    bool m_touchEnabled = false;
    bool m_accelerometerEnabled = false;
    bool m_keypadEnabled = false;
    KTTouchScriptHandlerEntry* m_scriptTouchEntry = nullptr;  // retained
    int m_touchPriority = 0;
    int m_touchMode = kTouchesAllAtOnce;
};

class KTLayerRGBA : public KTLayer, public KTRGBAProtocol {
public:
    KTLayerRGBA();
    // Opaque white, no cascading.
    bool init() override;
    KT_CREATE_FUNC(KTLayerRGBA)

    uint8_t getOpacity() const override { return m_realOpacity; }
    uint8_t getDisplayedOpacity() const override { return m_displayedOpacity; }
    void setOpacity(uint8_t opacity) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    bool isCascadeOpacityEnabled() const override { return m_cascadeOpacityEnabled; }
    void setCascadeOpacityEnabled(bool enabled) override { m_cascadeOpacityEnabled = enabled; }
    const KTColor3B& getColor() const override { return m_realColor; }
    const KTColor3B& getDisplayedColor() const override { return m_displayedColor; }
    void setColor(const KTColor3B& color) override;
    void updateDisplayedColor(const KTColor3B& parentColor) override;
    bool isCascadeColorEnabled() const override { return m_cascadeColorEnabled; }
    void setCascadeColorEnabled(bool enabled) override { m_cascadeColorEnabled = enabled; }
    void setOpacityModifyRGB(bool modify) override { (void)modify; }
    bool isOpacityModifyRGB() const override { return false; }

protected:
    uint8_t m_displayedOpacity = 255;
    uint8_t m_realOpacity = 255;
    KTColor3B m_displayedColor = ktWHITE;
    KTColor3B m_realColor = ktWHITE;
    bool m_cascadeOpacityEnabled = false;
    bool m_cascadeColorEnabled = false;
};

class KTLayerColor : public KTLayerRGBA, public KTBlendProtocol {
public:
    KTLayerColor();
    // Transparent black over the window.
    bool init() override;
    KT_CREATE_FUNC(KTLayerColor)
    // Autoreleased layer of that colour over the window (null when the init fails).
    static KTLayerColor* createWithColor(const KTColor4B& color);
    static KTLayerColor* createWithColorAndSize(const KTColor4B& color, float width, float height);

    virtual bool initWithColorAndSize(const KTColor4B& color, float width, float height);
    virtual bool initWithColor(const KTColor4B& color);

    KTBlendFunc getBlendFunc() const override { return m_blendFunc; }
    void setBlendFunc(const KTBlendFunc& blendFunc) override { m_blendFunc = blendFunc; }
    // Vertex colours from the displayed colour and opacity.
    virtual void updateColor();

    void setContentSize(const KTSize& size) override;
    void draw() override;
    void setColor(const KTColor3B& color) override;
    void setOpacity(uint8_t opacity) override;

    // Corners (0, 0), (w, 0), (0, h), (w, h) as x, y pairs and their colours as r, g, b, a.
    const float* getSquareVertices() const { return m_squareVertices; }
    const float* getSquareColors() const { return m_squareColors; }

protected:
    KTBlendFunc m_blendFunc;
    float m_squareVertices[8] = {};
    float m_squareColors[16] = {};
};

class KTLayerGradient : public KTLayerColor {
public:
    KTLayerGradient();
    // Opaque black to opaque black, downwards.
    bool init() override;
    KT_CREATE_FUNC(KTLayerGradient)
    static KTLayerGradient* createWithColors(const KTColor4B& start, const KTColor4B& end);
    static KTLayerGradient* createWithColorsAndVector(const KTColor4B& start, const KTColor4B& end,
                                                      const KTPoint& vector);

    // Vector (0, -1): the start colour along the top edge, the end colour along the bottom.
    virtual bool initWithColors(const KTColor4B& start, const KTColor4B& end);
    virtual bool initWithColorsAndVector(const KTColor4B& start, const KTColor4B& end, const KTPoint& vector);

    virtual const KTColor3B& getStartColor() const { return m_realColor; }
    virtual void setStartColor(const KTColor3B& color) { setColor(color); }
    virtual const KTColor3B& getEndColor() const { return m_endColor; }
    virtual void setEndColor(const KTColor3B& color);
    virtual uint8_t getStartOpacity() const { return m_startOpacity; }
    virtual void setStartOpacity(uint8_t opacity);
    virtual uint8_t getEndOpacity() const { return m_endOpacity; }
    virtual void setEndOpacity(uint8_t opacity);
    virtual const KTPoint& getVector() const { return m_alongVector; }
    virtual void setVector(const KTPoint& vector);
    // When on, a diagonal vector still spans the whole layer from corner to corner.
    virtual void setCompressedInterpolation(bool compressed);
    virtual bool isCompressedInterpolation() const { return m_compressedInterpolation; }

    void updateColor() override;

protected:
    KTColor3B m_endColor = ktBLACK;
    uint8_t m_startOpacity = 255;
    uint8_t m_endOpacity = 255;
    KTPoint m_alongVector;
    bool m_compressedInterpolation = true;
};

}  // namespace kite
