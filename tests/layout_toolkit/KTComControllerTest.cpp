/*
 * Checks how a controller component ties a node to the director's services. Added to a node, it
 * receives the scheduler's updates through that node; its switches register it directly with the
 * touch dispatcher, the keypad dispatcher and the accelerometer. Those services belong to the
 * shared director, so the tests look at the dispatchers' own state and switch off what they
 * enabled.
 */
#include <gtest/gtest.h>

#include "engine/scene/SceneTestFixture.h"
#include "layout_toolkit/KTComController.h"
#include "scene/KTAccelerometer.h"
#include "scene/KTDirector.h"
#include "scene/KTKeypadDispatcher.h"
#include "scene/KTNode.h"
#include "scene/KTScheduler.h"
#include "scene/KTTouchDispatcher.h"
#include "scene/KTTouchHandler.h"
#include "base/KTArray.h"

using namespace kite;
using namespace kite::extension;

namespace {

// Counts the updates that reach the component and keeps the last time step, so a test can tell
// that the node passed both on.
class CountingController : public KTComController {
public:
    KT_CREATE_FUNC(CountingController)
    void update(float dt) override {
        ++updates;
        lastDt = dt;
    }
    int updates = 0;
    float lastDt = 0.0f;
};

class ComControllerTest : public test::SceneTest {
protected:
    KTTouchDispatcher* touches() { return KTDirector::sharedDirector()->getTouchDispatcher(); }
    KTKeypadDispatcher* keypad() { return KTDirector::sharedDirector()->getKeypadDispatcher(); }
    KTAccelerometer* accelerometer() { return KTDirector::sharedDirector()->getAccelerometer(); }
};

TEST_F(ComControllerTest, AddedToANodeItMakesTheNodeUpdateItsComponents) {
    KTNode* node = KTNode::create();
    CountingController* controller = CountingController::create();
    EXPECT_STREQ(controller->getName(), "KTComController");
    ASSERT_TRUE(node->addComponent(controller));
    // Entering the stage comes before the scheduler runs, as updates are expected only while the
    // node is on it.
    node->onEnter();
    KTScheduler* scheduler = KTDirector::sharedDirector()->getScheduler();
    scheduler->update(1.0f / 60);
    scheduler->update(1.0f / 60);
    EXPECT_EQ(controller->updates, 2);
    EXPECT_FLOAT_EQ(controller->lastDt, 1.0f / 60);
    node->onExit();
    node->removeAllComponents();
    // After the exit and the removal a further tick must leave the count at 2.
    scheduler->update(1.0f / 60);
    EXPECT_EQ(controller->updates, 2);
}

TEST_F(ComControllerTest, TouchRegistersAsTheSwitchesSay) {
    KTComController* controller = KTComController::create();
    controller->setTouchMode(kTouchesOneByOne);
    controller->setTouchPriority(-10);
    EXPECT_EQ(touches()->findHandler(controller), nullptr);  // not enabled yet
    controller->setTouchEnabled(true);
    // The cast tells the handler kinds apart: one-by-one mode must give a targeted handler, while
    // all-at-once mode further down must not.
    auto* targeted = dynamic_cast<KTTargetedTouchHandler*>(touches()->findHandler(controller));
    ASSERT_NE(targeted, nullptr);
    EXPECT_EQ(targeted->getPriority(), -10);
    EXPECT_TRUE(targeted->isSwallowsTouches());
    controller->setTouchPriority(-20);
    // Looked up again rather than through the earlier pointer, so the check holds even if a new
    // priority replaces the handler.
    ASSERT_NE(touches()->findHandler(controller), nullptr);
    EXPECT_EQ(touches()->findHandler(controller)->getPriority(), -20);
    EXPECT_TRUE(controller->onTouchBegan(nullptr, nullptr));

    // All at once: a standard delegate at priority 0 whatever the touch priority.
    controller->setTouchMode(kTouchesAllAtOnce);
    KTTouchHandler* standard = touches()->findHandler(controller);
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(dynamic_cast<KTTargetedTouchHandler*>(standard), nullptr);
    EXPECT_EQ(standard->getPriority(), 0);
    controller->setTouchEnabled(false);
    EXPECT_EQ(touches()->findHandler(controller), nullptr);
}

TEST_F(ComControllerTest, KeypadAndAccelerometerRegisterAtOnce) {
    KTComController* controller = KTComController::create();
    // The dispatcher is shared, so the counts are compared with this starting value rather than
    // with zero.
    const unsigned before = keypad()->getHandlers()->count();
    controller->setKeypadEnabled(true);
    controller->setKeypadEnabled(true);  // unchanged: no second handler
    EXPECT_EQ(keypad()->getHandlers()->count(), before + 1);
    EXPECT_TRUE(keypad()->dispatchKeypadMSG(kTypeBackClicked));
    controller->setKeypadEnabled(false);
    EXPECT_EQ(keypad()->getHandlers()->count(), before);

    controller->setAccelerometerEnabled(true);
    EXPECT_EQ(accelerometer()->getDelegate(), controller);
    KTComController* other = KTComController::create();
    other->setAccelerometerEnabled(true);
    EXPECT_EQ(accelerometer()->getDelegate(), other);
    // Disabling clears the delegate even when another receiver set it.
    controller->setAccelerometerEnabled(false);
    EXPECT_EQ(accelerometer()->getDelegate(), nullptr);
    // Its own switch is still on although the delegate is already null, so it is turned off as
    // well.
    other->setAccelerometerEnabled(false);
}

TEST_F(ComControllerTest, DestroyedWithTheAccelerometerOnItLeavesNoDanglingDelegate) {
    // Made with new, so the test owns the reference and release() below destroys the controller at
    // once.
    auto* controller = new KTComController();
    controller->setAccelerometerEnabled(true);
    EXPECT_EQ(accelerometer()->getDelegate(), controller);
    controller->release();
    EXPECT_EQ(accelerometer()->getDelegate(), nullptr);
    accelerometer()->deliver(KTAcceleration{1, 0, 0, 0});  // reaches nobody
}

}  // namespace
