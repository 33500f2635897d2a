/*
 * Exercises layers from both ends: what they register with the director's touch, keypad and
 * accelerometer objects, and what colour layers compute and draw. Most registration tests call
 * onEnter() and onExit() by hand, then look into the dispatcher's handler lists or send it events.
 * The drawing tests read vertex and colour arrays first, then real pixels. The last test sends a
 * finger through the view, so the pixel-to-design conversion is covered too. The dispatchers
 * belong to the shared director, so whatever a test registers or switches off has to be undone
 * before the next one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/KTArray.h"
#include "base/KTSet.h"
#include "renderer/KTGL.h"
#include "engine/scene/SceneTestFixture.h"
#include "engine/scene/SpriteTestSupport.h"
#include "scene/KTAccelerometer.h"
#include "scene/KTDirector.h"
#include "scene/KTKeypadDispatcher.h"
#include "scene/KTLayer.h"
#include "scene/KTScene.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchDispatcher.h"
#include "scene/KTTouchHandler.h"

using namespace kite;

namespace {

class LayerTest : public test::SceneTest {
protected:
    void SetUp() override {
        // Colour layers take their program from the shader cache, which needs a context.
        ASSERT_TRUE(test::GLTestContext::ensure()) << test::GLTestContext::error();
        // The context has to be current before the shaders load, because GL calls act on the
        // current context.
        test::GLTestContext::makeCurrent();
        KTShaderCache::sharedShaderCache()->loadDefaultShaders();
        test::SceneTest::SetUp();
    }
    KTTouchDispatcher* touchDispatcher() { return KTDirector::sharedDirector()->getTouchDispatcher(); }
    KTKeypadDispatcher* keypad() { return KTDirector::sharedDirector()->getKeypadDispatcher(); }
    void TearDown() override {
        // A failed ASSERT leaves a test before its onExit(), so layers still registered with the
        // shared dispatcher are dropped here.
        touchDispatcher()->removeAllDelegates();
        test::SceneTest::TearDown();
    }
};

// A layer that asks to be removed and re-registered at a new priority while it is served.
class ReprioritisingLayer : public KTLayer {
public:
    KT_CREATE_FUNC(ReprioritisingLayer)
    bool onTouchBegan(KTTouch*, KTEvent*) override {
        // Runs in the middle of the dispatcher's walk over its handlers, which is the case the
        // test is after.
        setTouchPriority(-42);
        return true;
    }
};

// Counts back and menu keys separately, so a test can tell which layer got which message.
class BackKeyLayer : public KTLayer {
public:
    KT_CREATE_FUNC(BackKeyLayer)
    void onBackKey() override { ++backs; }
    void onMenuKey() override { ++menus; }
    int backs = 0;
    int menus = 0;
};

class SampleLayer : public KTLayer {
public:
    KT_CREATE_FUNC(SampleLayer)
    void onAcceleration(KTAcceleration* a) override { lastX = a->x; }
    double lastX = 0;
};

// Walks one layer through its states: enabled but not entered, entered, switched to the other
// touch mode, exited, and disabled while running. Enabling alone registers nothing; the layer has
// to be running as well.
TEST_F(LayerTest, TouchRegistrationFollowsEnterExitAndEnabling) {
    KTLayer* layer = KTLayer::create();
    layer->setTouchEnabled(true);
    EXPECT_EQ(touchDispatcher()->findHandler(layer), nullptr);  // not running yet

    layer->onEnter();
    KTTouchHandler* handler = touchDispatcher()->findHandler(layer);
    ASSERT_NE(handler, nullptr);
    // All at once: a standard delegate at priority 0 whatever the touch priority.
    EXPECT_EQ(touchDispatcher()->getStandardHandlers()->count(), 1u);
    layer->setTouchPriority(-50);
    // The handler is looked up again rather than read through the earlier pointer, as a change of
    // settings may replace it.
    EXPECT_EQ(touchDispatcher()->findHandler(layer)->getPriority(), 0);

    // One by one: a swallowing targeted delegate at the touch priority.
    layer->setTouchMode(kTouchesOneByOne);
    // The cast gives null for a standard handler, so the next check proves that the kind of
    // handler changed. The priority of -50 set in the other mode was kept and counts from here on.
    auto* targeted = dynamic_cast<KTTargetedTouchHandler*>(touchDispatcher()->findHandler(layer));
    ASSERT_NE(targeted, nullptr);
    EXPECT_EQ(targeted->getPriority(), -50);
    EXPECT_TRUE(targeted->isSwallowsTouches());
    EXPECT_EQ(touchDispatcher()->getStandardHandlers()->count(), 0u);

    layer->onExit();
    EXPECT_EQ(touchDispatcher()->findHandler(layer), nullptr);
    // Enters again so that the disabling below meets a running layer. The last onExit() then runs
    // with nothing registered.
    layer->onEnter();
    layer->setTouchEnabled(false);  // running: removed at once
    EXPECT_EQ(touchDispatcher()->findHandler(layer), nullptr);
    layer->onExit();
}

// Both layers keep the default priority, so only their place in the tree can decide the order.
// Index 0 is the front of the targeted list.
TEST_F(LayerTest, ChildAtTheSamePriorityIsServedBeforeTheLayer) {
    KTScene* scene = KTScene::create();
    KTLayer* parent = KTLayer::create();
    KTLayer* child = KTLayer::create();
    for (KTLayer* l : {parent, child}) {
        l->setTouchMode(kTouchesOneByOne);
        l->setTouchEnabled(true);
    }
    parent->addChild(child);
    scene->addChild(parent);
    scene->onEnter();
    // The same list is read again after the scene's exit, where a count of 0 shows that both
    // layers left with their scene.
    KTArray* handlers = touchDispatcher()->getTargetedHandlers();
    ASSERT_EQ(handlers->count(), 2u);
    EXPECT_EQ(static_cast<KTTouchHandler*>(handlers->objectAtIndex(0))->getDelegate(), child);
    scene->onExit();
    EXPECT_EQ(handlers->count(), 0u);
}

TEST_F(LayerTest, PriorityChangeInsideADispatchTakesEffectAfterIt) {
    auto* layer = ReprioritisingLayer::create();
    layer->setTouchMode(kTouchesOneByOne);
    layer->setTouchEnabled(true);
    layer->onEnter();
    // The touch and the set are made with new, so the test releases them itself at the end.
    auto* touch = new KTTouch();
    auto* set = new KTSet();
    set->addObject(touch);
    touchDispatcher()->dispatchTouchesBegan(set, nullptr);
    KTTouchHandler* handler = touchDispatcher()->findHandler(layer);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->getPriority(), -42);
    // One handler, not two or none: the layer was neither registered twice nor lost when its
    // priority changed during the dispatch.
    EXPECT_EQ(touchDispatcher()->getTargetedHandlers()->count(), 1u);
    layer->onExit();
    set->release();
    touch->release();
}

TEST_F(LayerTest, KeypadAndAccelerometerRegisterWhileRunning) {
    auto* a = BackKeyLayer::create();
    auto* b = BackKeyLayer::create();
    a->setKeypadEnabled(true);
    b->setKeypadEnabled(true);
    a->onEnter();
    b->onEnter();
    EXPECT_EQ(keypad()->getHandlers()->count(), 2u);
    EXPECT_TRUE(keypad()->dispatchKeypadMSG(kTypeBackClicked));
    EXPECT_TRUE(keypad()->dispatchKeypadMSG(kTypeMenuClicked));
    // The back key reached both layers, once each: b still stands at 1 after the later message,
    // which leaves 1 for a here.
    EXPECT_EQ(a->backs + b->backs, 2);
    EXPECT_EQ(a->menus, 1);
    b->setKeypadEnabled(false);
    EXPECT_EQ(keypad()->getHandlers()->count(), 1u);
    keypad()->dispatchKeypadMSG(kTypeBackClicked);
    // With b disabled the second back key goes to a alone: a rises from 1 to 2 and b stays at 1.
    EXPECT_EQ(a->backs, 2);
    EXPECT_EQ(b->backs, 1);
    a->onExit();
    b->onExit();
    EXPECT_EQ(keypad()->getHandlers()->count(), 0u);

    auto* sampler = SampleLayer::create();
    KTAccelerometer* accelerometer = KTDirector::sharedDirector()->getAccelerometer();
    sampler->setAccelerometerEnabled(true);
    EXPECT_EQ(accelerometer->getDelegate(), nullptr);
    sampler->onEnter();
    // Handed over directly, so no sensor is needed; x is the first value, 0.5.
    accelerometer->deliver(KTAcceleration{0.5, 0, -1, 1});
    EXPECT_DOUBLE_EQ(sampler->lastX, 0.5);
    sampler->onExit();
    EXPECT_EQ(accelerometer->getDelegate(), nullptr);
}

TEST_F(LayerTest, ColourLayerColoursAndVertices) {
    KTLayerColor* layer = KTLayerColor::createWithColorAndSize(KTColor4B{255, 0, 0, 128}, 100, 50);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getOpacity(), 128);
    EXPECT_EQ(layer->getColor().r, 255);
    // Four floats per corner, red to alpha. Index 3 is the first corner's alpha, 128 / 255 =
    // 0.502, and index 15 (3 * 4 + 3) the last corner's. Red stays at 1.0, not scaled by alpha,
    // which fits the GL_SRC_ALPHA source factor checked below.
    const float* colours = layer->getSquareColors();
    EXPECT_FLOAT_EQ(colours[0], 1.0f);
    EXPECT_FLOAT_EQ(colours[1], 0.0f);
    EXPECT_NEAR(colours[3], 0.502f, 0.001f);
    layer->setContentSize(KTSize(20, 30));
    const float* v = layer->getSquareVertices();
    // Corners come as x, y pairs in the order (0, 0), (w, 0), (0, h), (w, h); the colour array
    // uses the same order.
    EXPECT_EQ(std::vector<float>(v, v + 8), (std::vector<float>{0, 0, 20, 0, 0, 30, 20, 30}));
    EXPECT_NEAR(layer->getSquareColors()[15], 0.502f, 0.001f);
    EXPECT_EQ(layer->getBlendFunc().src, static_cast<uint32_t>(GL_SRC_ALPHA));
}

TEST_F(LayerTest, GradientRunsFromTheStartColourAtTheTopToTheEndAtTheBottom) {
    KTLayerGradient* layer = KTLayerGradient::createWithColors(KTColor4B{255, 255, 255, 255}, KTColor4B{0, 0, 0, 255});
    ASSERT_NE(layer, nullptr);
    // This pointer is read again after each setter below, so the layer has to update its colours
    // in place.
    const float* c = layer->getSquareColors();
    EXPECT_NEAR(c[0], 0.0f, 1e-5);  // (0, 0): black
    EXPECT_NEAR(c[8], 1.0f, 1e-5);  // (0, h): white
    EXPECT_NEAR(c[12], 1.0f, 1e-5);

    // A zero vector paints everything in the start colour.
    layer->setVector(KTPoint(0, 0));
    for (int v = 0; v < 4; ++v) EXPECT_FLOAT_EQ(c[v * 4], 1.0f);
    // A half-transparent end along a horizontal vector: the right edge is the end.
    layer->setVector(KTPoint(1, 0));
    // The start is now on the left, so alpha falls from 1 at x = 0 to 0 at x = w.
    layer->setEndOpacity(0);
    EXPECT_NEAR(c[4 + 3], 0.0f, 1e-5);  // (w, 0)
    EXPECT_NEAR(c[3], 1.0f, 1e-5);      // (0, 0)
}

class LayerDrawTest : public test::SpriteGLTest {};

// Red covers the left half and half-transparent blue the lower half, so the four probes hit red
// alone, neither, both, and blue alone. Where both lie, 128 / 255 = 0.502 of blue gives 128 and
// the remaining 0.498 of red gives 127. Red has to be visited first, as the blue blends over it.
TEST_F(LayerDrawTest, ColourLayerFillsItsRectangleBlendedOverWhatIsThere) {
    KTLayerColor* red = KTLayerColor::createWithColorAndSize(KTColor4B{255, 0, 0, 255}, 128, 256);
    KTLayerColor* halfBlue = KTLayerColor::createWithColorAndSize(KTColor4B{0, 0, 255, 128}, 256, 128);
    red->visit();
    halfBlue->visit();
    EXPECT_TRUE(test::near(pixelAt(64, 200), test::kRed));
    EXPECT_TRUE(test::near(pixelAt(200, 200), test::kBlack));
    EXPECT_TRUE(test::near(pixelAt(64, 64), test::RGB{127, 0, 128}, 3));
    EXPECT_TRUE(test::near(pixelAt(200, 64), test::RGB{0, 0, 128}, 3));
}

}  // namespace

#include "engine/scene/TouchTestSupport.h"

namespace {

// Remembers where (in engine coordinates) its touches began and ended.
class TouchRecordingLayer : public KTLayer {
public:
    KT_CREATE_FUNC(TouchRecordingLayer)
    bool onTouchBegan(KTTouch* touch, KTEvent*) override {
        began = touch->getLocation();
        ++begins;
        return true;
    }
    void onTouchEnded(KTTouch* touch, KTEvent*) override {
        ended = touch->getLocation();
        // The last step of the finger, not the way from where it began; with a single move the two
        // are equal.
        delta = touch->getDelta();
    }
    KTPoint began, ended, delta;
    int begins = 0;
};

class PixelTouchTest : public LayerTest {
protected:
    // The view is installed before LayerTest::SetUp() runs, so the context is made current here
    // already.
    void SetUp() override {
        ASSERT_TRUE(test::GLTestContext::ensure()) << test::GLTestContext::error();
        test::GLTestContext::makeCurrent();
        view = test::installTouchView();
        LayerTest::SetUp();
    }
    KTEGLView* view = nullptr;
};

TEST_F(PixelTouchTest, APixelTouchReachesTheLayerAtDesignCoordinates) {
    // The way a touch takes: the view hands it to the director's dispatcher, which hands it to the
    // layer.
    EXPECT_EQ(view->getTouchDelegate(), touchDispatcher());
    auto* layer = TouchRecordingLayer::create();
    layer->setTouchMode(kTouchesOneByOne);
    layer->setTouchEnabled(true);
    layer->onEnter();

    // Pixel (80, 120) from the top left is design (160, 240) from the top, so (160, 720) up.
    // The 3-D projection's eye distance draws the z = 0 plane 0.2 % small around the centre,
    // and touches follow what is drawn: allow half a unit.
    test::fingerDown(view, 7, 80, 120);
    test::fingerUp(view, 7, 85, 120);
    EXPECT_EQ(layer->begins, 1);
    EXPECT_NEAR(layer->began.x, 160, 0.5);
    EXPECT_NEAR(layer->began.y, 720, 0.5);
    EXPECT_NEAR(layer->ended.x, 170, 0.5);
    // The bound is tighter than for positions because the offset from the centre cancels out in a
    // difference: 0.2 % of 10 units is only 0.02.
    EXPECT_NEAR(layer->delta.x, 10, 0.05);  // moved right by 5 pixels = 10 design units
    EXPECT_NEAR(layer->delta.y, 0, 0.01);

    // The director's dispatcher can be switched off.
    touchDispatcher()->setDispatchEvents(false);
    test::fingerDown(view, 8, 10, 10);
    test::fingerUp(view, 8, 10, 10);
    // Switched on again at once, since the dispatcher is shared and would stay deaf for later
    // tests. The count of 1 shows that finger 8 never reached the layer.
    touchDispatcher()->setDispatchEvents(true);
    EXPECT_EQ(layer->begins, 1);
    layer->onExit();
}

}  // namespace
