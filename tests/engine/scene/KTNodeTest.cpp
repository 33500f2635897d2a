/*
 * Exercises the scene node: its transforms, drawing order, child list, life cycle and its use of
 * the scheduler and action manager. RecNode writes draws, updates and timer calls into the
 * fixture's log and counts enter, exit and cleanup, so tests compare whole sequences as well as
 * totals. Time moves only when a test calls update on a scheduler, which also steps the running
 * actions. A timer's first update only starts its clock, so tests that expect silence from a
 * zero-interval timer run two updates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actions/KTAction.h"
#include "actions/KTActionManager.h"
#include "base/KTArray.h"
#include "renderer/KTMatrixStack.h"
#include "scene/KTDirector.h"
#include "scene/KTNode.h"
#include "scene/KTScheduler.h"
#include "scene/KTTouch.h"
#include "SceneTestFixture.h"

namespace kite {
namespace {

// Records draws, life-cycle calls, updates and timer calls into a shared log.
class RecNode : public KTNode {
public:
    // The node comes back autoreleased, so a caller that doesn't add it to a parent or retain it
    // holds no reference of its own. The log is borrowed and must outlive the node.
    static RecNode* create(std::vector<std::string>* log, const std::string& name) {
        auto* node = new RecNode();
        node->m_log = log;
        node->m_name = name;
        node->autorelease();
        return node;
    }
    void draw() override { m_log->push_back(m_name); }
    void onEnter() override {
        ++enterCount;
        KTNode::onEnter();
    }
    void onExit() override {
        ++exitCount;
        KTNode::onExit();
        // Runs after the base exit, so this node has already left the running state when the
        // sibling goes. The removal happens inside the parent's own removal loop, which is the
        // case RemoveAllChildrenSurvivesCallbacksThatRemoveSiblings needs.
        if (removeOnExit) removeOnExit->removeFromParent();
    }
    void cleanup() override {
        ++cleanupCount;
        KTNode::cleanup();
    }
    void update(float dt) override {
        // The suffix keeps updates apart from draws, which log the bare name.
        m_log->push_back(m_name + ":update");
        KTNode::update(dt);
    }
    void tick(float) { m_log->push_back(m_name + ":tick"); }

    std::vector<std::string>* m_log = nullptr;
    std::string m_name;
    int enterCount = 0;
    int exitCount = 0;
    int cleanupCount = 0;
    KTNode* removeOnExit = nullptr;  // not retained
};

// An action that never finishes, so it stays in the manager until removed.
class EndlessAction : public KTAction {
public:
    static EndlessAction* create() {
        auto* action = new EndlessAction();
        action->autorelease();
        return action;
    }
    bool isDone() const override { return false; }
    // Counts calls and ignores the time step, so the total equals the number of frames in which
    // the action was not paused.
    void step(float) override { ++steps; }
    int steps = 0;
};

class KTNodeTest : public test::SceneTest {
protected:
    // The director's shared scheduler, which new nodes register with; updating it by hand stands
    // in for a frame.
    KTScheduler* scheduler() { return KTDirector::sharedDirector()->getScheduler(); }
    RecNode* node(const std::string& name) { return RecNode::create(&log, name); }

    std::vector<std::string> log;
};

// Allows 1e-4 of rounding from the sines and cosines. Each failure message adds the other
// coordinate, so one failed check still shows the whole point.
void expectPoint(const KTPoint& actual, float x, float y) {
    EXPECT_NEAR(actual.x, x, 1e-4) << "y=" << actual.y;
    EXPECT_NEAR(actual.y, y, 1e-4) << "x=" << actual.x;
}

TEST_F(KTNodeTest, AnchorInPointsFollowsAnchorAndContentSize) {
    KTNode* n = KTNode::create();
    n->setContentSize(KTSize(100, 50));
    n->setAnchorPoint(KTPoint(0.5f, 0.5f));
    expectPoint(n->getAnchorPointInPoints(), 50, 25);
    // Only the size changes here, so the anchor in points must be worked out again from the kept
    // fraction: 0.5 * 10 is 5 and 0.5 * 20 is 10.
    n->setContentSize(KTSize(10, 20));
    expectPoint(n->getAnchorPointInPoints(), 5, 10);
}

TEST_F(KTNodeTest, NodeToParentTransformMapsTheAnchorOntoThePosition) {
    struct Case {
        const char* what;
        float rotationX, rotationY, scaleX, scaleY, skewX, skewY;
        KTPoint anchor;
    };
    // The anchors are mostly off centre and the x and y values often differ, so a swapped axis or
    // a wrongly ordered step shows up instead of cancelling out.
    const Case cases[] = {
        {"plain", 0, 0, 1, 1, 0, 0, {0.5f, 0.5f}},
        {"rotation with anchor y off the origin", 30, 30, 1, 1, 0, 0, {0.0f, 1.0f}},
        {"rotation and uneven scale", 30, 30, 2, 3, 0, 0, {0.25f, 0.75f}},
        {"different x and y rotation", 20, 70, 1.5f, 0.5f, 0, 0, {0.3f, 0.6f}},
        {"skew", 0, 0, 2, 1, 20, 10, {0.25f, 0.75f}},
        {"skew with rotation", 45, 45, 1, 2, 15, 0, {1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KTNode* n = KTNode::create();
        n->setContentSize(KTSize(100, 40));
        n->setAnchorPoint(c.anchor);
        n->setPositionXY(7, -3);
        n->setRotationX(c.rotationX);
        n->setRotationY(c.rotationY);
        n->setScaleXY(c.scaleX, c.scaleY);
        n->setSkewX(c.skewX);
        n->setSkewY(c.skewY);
        // Rotation, scale and skew all pivot on the anchor, so it must land on the position
        // whatever their values. With anchor (0.25, 0.75) and size 100 by 40, the point (25, 30)
        // maps to (7, -3).
        expectPoint(pointApplyAffineTransform(n->getAnchorPointInPoints(), n->getNodeToParentTransform()), 7, -3);
        // And the inverse takes the position back to the anchor.
        KTPoint back = pointApplyAffineTransform(KTPoint(7, -3), n->getParentToNodeTransform());
        expectPoint(back, n->getAnchorPointInPoints().x, n->getAnchorPointInPoints().y);
    }
}

// A node turned and moved again and again must give, each time, exactly the transform of a
// new node set up the same way (the sine and cosine of an angle are kept between transforms).
TEST_F(KTNodeTest, EachTurnAndMoveGivesTheTransformOfAFreshNode) {
    struct Step {
        float rotationX, rotationY, x;
    };
    // The order covers the ways a kept sine or cosine could go stale: a move with the angles
    // unchanged, both angles changing, x and y angles parting, a return to an earlier angle, and
    // zero after a turn.
    const Step steps[] = {{30, 30, 0}, {30, 30, 5},  {75, 75, 5},  {20, 70, 5}, {20, 70, 9},
                          {30, 30, 9}, {0, 45, 9},   {0, 0, 9},    {-90, -90, 1}, {30, 30, 1}};
    auto setUp = [](KTNode* n, const Step& s) {
        n->setPositionXY(s.x, -3);
        n->setRotationX(s.rotationX);
        n->setRotationY(s.rotationY);
    };
    // This one node lives through all the steps and carries state from one to the next, while the
    // node it is compared with is built anew in each step.
    KTNode* turned = KTNode::create();
    turned->setContentSize(KTSize(100, 40));
    turned->setAnchorPoint(KTPoint(0.25f, 0.75f));
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.rotationX << "/" << s.rotationY << " at x " << s.x);
        setUp(turned, s);
        KTNode* fresh = KTNode::create();
        fresh->setContentSize(KTSize(100, 40));
        fresh->setAnchorPoint(KTPoint(0.25f, 0.75f));
        setUp(fresh, s);
        const KTAffineTransform got = turned->getNodeToParentTransform();
        const KTAffineTransform want = fresh->getNodeToParentTransform();
        // Compares bytes, not values within a tolerance, so even a last-bit difference or a zero
        // of the other sign fails.
        EXPECT_EQ(0, std::memcmp(&got, &want, sizeof(got)))
            << got.a << " " << got.b << " " << got.c << " " << got.d << " vs " << want.a << " " << want.b << " "
            << want.c << " " << want.d;
    }
}

TEST_F(KTNodeTest, TransformOfKnownPoints) {
    KTNode* n = KTNode::create();
    n->setContentSize(KTSize(100, 50));
    n->setAnchorPoint(KTPoint(0.5f, 0.5f));
    n->setPositionXY(10, 20);
    // The anchor is at (50, 25) and sits on (10, 20), so the node's origin lands at (10 - 50, 20 -
    // 25) = (-40, -5).
    expectPoint(pointApplyAffineTransform(KTPoint(0, 0), n->getNodeToParentTransform()), -40, -5);
    // With the anchor ignored for placement, the origin itself sits on the position.
    n->setAnchorIgnoredForPosition(true);
    expectPoint(pointApplyAffineTransform(KTPoint(0, 0), n->getNodeToParentTransform()), 10, 20);

    // Clockwise rotation: one unit right of the anchor ends up one unit below the position.
    KTNode* r = KTNode::create();
    r->setContentSize(KTSize(10, 20));
    r->setAnchorPoint(KTPoint(0.5f, 0.5f));
    r->setPositionXY(3, 4);
    r->setRotation(90);
    // The anchor is (5, 10), so (6, 10) has offset (1, 0). Turned clockwise by 90 degrees that
    // becomes (0, -1), and adding (3, 4) gives (3, 3).
    expectPoint(pointApplyAffineTransform(KTPoint(6, 10), r->getNodeToParentTransform()), 3, 3);

    // Skew x of 45 degrees shears x by y.
    KTNode* s = KTNode::create();
    s->setSkewX(45);
    // The tangent of 45 degrees is 1, so x gains the whole of y: 0 + 1 * 1.
    expectPoint(pointApplyAffineTransform(KTPoint(0, 1), s->getNodeToParentTransform()), 1, 1);

    // The additional transform comes after the node's own.
    KTNode* a = KTNode::create();
    a->setScale(2);
    a->setAdditionalTransform(affineTransformMake(1, 0, 0, 1, 5, 0));
    // Scaling first gives 1 * 2 + 5 = 7. The other order would give (1 + 5) * 2 = 12, so the
    // result pins the order down.
    expectPoint(pointApplyAffineTransform(KTPoint(1, 0), a->getNodeToParentTransform()), 7, 0);
}

TEST_F(KTNodeTest, WorldConversionsAndBoundingBox) {
    KTNode* parent = KTNode::create();
    KTNode* child = KTNode::create();
    parent->setPositionXY(100, 0);
    parent->setScale(2);
    child->setPositionXY(10, 10);
    parent->addChild(child);
    // Child first, then parent: (1, 1) + (10, 10) is (11, 11), doubled is (22, 22), and moved by
    // (100, 0) is (122, 22).
    expectPoint(child->convertToWorldSpace(KTPoint(1, 1)), 122, 22);
    expectPoint(child->convertToNodeSpace(KTPoint(122, 22)), 1, 1);
    // A touch converts through its location (GL orientation, design units).
    auto* touch = new KTTouch();
    touch->setTouchInfo(0, 40, 60);
    const KTPoint location = touch->getLocation();
    // Worked out from the touch's own location, so the check holds whatever the view size does to
    // the raw 40, 60.
    const KTPoint expected = child->convertToNodeSpace(location);
    expectPoint(child->convertTouchToNodeSpace(touch), expected.x, expected.y);
    touch->release();

    KTNode* box = KTNode::create();
    box->setContentSize(KTSize(10, 20));
    box->setPositionXY(5, 5);
    box->setScale(2);
    // The box is in the parent's space: 10 by 20 scaled by 2 is 20 by 40. The origin stays at (5,
    // 5) because the default anchor is the node's lower left corner.
    KTRect bb = box->getBoundingBox();
    EXPECT_TRUE(bb.equals(KTRect(5, 5, 20, 40))) << bb.origin.x << "," << bb.origin.y << " " << bb.size.width
                                                   << "x" << bb.size.height;
}

TEST_F(KTNodeTest, VisitDrawsNegativeZThenSelfThenTheRest) {
    RecNode* root = node("root");
    // Added out of z order on purpose, so the drawing order can't come from insertion alone. The
    // two children at -1 also show that ties keep the order in which they were added.
    root->addChildAtZ(node("z1"), 1);
    root->addChildAtZ(node("first-1"), -1);
    root->addChildAtZ(node("z0"), 0);
    root->addChildAtZ(node("second-1"), -1);
    root->visit();
    EXPECT_EQ(log, (std::vector<std::string>{"first-1", "second-1", "root", "z0", "z1"}));
}

TEST_F(KTNodeTest, EqualZKeepsArrivalOrderAndReorderMovesToTheEnd) {
    RecNode* root = node("root");
    RecNode* a = node("a");
    root->addChild(a);
    root->addChild(node("b"));
    root->visit();
    // Setting the z it already has still counts as a reorder: the node gets a later arrival order
    // and so draws after b.
    a->setZOrder(0);  // same z, new arrival order
    root->visit();
    EXPECT_EQ(log, (std::vector<std::string>{"root", "a", "b", "root", "b", "a"}));
}

TEST_F(KTNodeTest, InvisibleNodeDrawsNothingAndKeepsArrivalOrder) {
    RecNode* root = node("root");
    RecNode* hidden = node("hidden");
    hidden->addChild(node("inner"));
    root->addChild(hidden);
    hidden->setVisible(false);
    // Taken before the visit, to show that a visit doesn't renumber a hidden node. The check
    // against 0 at the end shows that adding the child had given it a number at all.
    uint32_t order = hidden->getArrivalOrder();
    root->visit();
    // Hiding a node hides its whole subtree, so inner is missing too although it is itself
    // visible.
    EXPECT_EQ(log, (std::vector<std::string>{"root"}));
    EXPECT_EQ(hidden->getArrivalOrder(), order);
    EXPECT_NE(order, 0u);
}

TEST_F(KTNodeTest, VisitLeavesTheModelViewStackAsItFoundIt) {
    RecNode* root = node("root");
    root->setPositionXY(10, 20);
    root->addChild(node("child"));
    Mat4 before, after;
    // Starts from known stacks, then selects the model-view one for the visit. The root's offset
    // means that an unbalanced push or pop would leave a changed matrix behind.
    initializeMatrixStacks();
    matrixMode(kMatrixModeModelView);
    getMatrix(kMatrixModeModelView, &before);
    root->visit();
    getMatrix(kMatrixModeModelView, &after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(before.mat[i], after.mat[i]) << i;
}

TEST_F(KTNodeTest, AddChildRefusesNullAndNodesWithAParent) {
    KTNode* a = KTNode::create();
    KTNode* b = KTNode::create();
    KTNode* child = KTNode::create();
    a->addChild(nullptr);
    a->addChildAtZWithTag(nullptr, 1, 2);
    EXPECT_EQ(a->getChildrenCount(), 0u);
    a->addChild(child);
    // The child already belongs to a, so neither another parent, nor the same parent again, nor a
    // node adding itself may change the lists.
    b->addChild(child);
    a->addChild(child);
    a->addChild(a);
    EXPECT_EQ(child->getParent(), a);
    EXPECT_EQ(a->getChildrenCount(), 1u);
    EXPECT_EQ(b->getChildrenCount(), 0u);
}

TEST_F(KTNodeTest, ChildrenByTagAndRemoval) {
    KTNode* root = KTNode::create();
    KTNode* tagged = KTNode::create();
    root->addChildAtZWithTag(tagged, 0, 7);
    root->addChild(KTNode::create());
    EXPECT_EQ(root->getChildByTag(7), tagged);
    EXPECT_EQ(root->getChildByTag(8), nullptr);
    // An unknown tag, null and a node that is not a child are ignored, so the count must still be
    // 2 afterwards.
    root->removeChildByTag(8);
    root->removeChild(nullptr);
    root->removeChild(KTNode::create());
    EXPECT_EQ(root->getChildrenCount(), 2u);
    root->removeChildByTag(7);
    EXPECT_EQ(root->getChildrenCount(), 1u);
    EXPECT_EQ(tagged->getParent(), nullptr);
}

TEST_F(KTNodeTest, EnteringReachesChildrenOnceAndRemovalExits) {
    RecNode* root = node("root");
    RecNode* early = node("early");
    root->addChild(early);
    EXPECT_EQ(early->enterCount, 0) << "a parent that is not running does not enter its children";

    root->onEnter();
    EXPECT_TRUE(early->isRunning());
    RecNode* late = node("late");
    // The parent is running by now, so adding the child enters it at once.
    root->addChild(late);
    EXPECT_EQ(late->enterCount, 1);
    root->onEnter();  // children already running are not entered again
    EXPECT_EQ(early->enterCount, 1);
    EXPECT_EQ(late->enterCount, 1);

    // Passing false still exits the child but leaves out cleanup, the form for a node that is to
    // be used again.
    root->removeChildWithCleanup(late, false);
    EXPECT_EQ(late->exitCount, 1);
    EXPECT_EQ(late->cleanupCount, 0);
    EXPECT_FALSE(late->isRunning());
    // Exit and cleanup are separate passes, and both reach down to the children.
    root->onExit();
    root->cleanup();
    EXPECT_FALSE(early->isRunning());
    EXPECT_EQ(early->cleanupCount, 1);
}

TEST_F(KTNodeTest, SchedulingOnANodeThatIsNotRunningStartsPaused) {
    RecNode* n = node("n");
    // Registers an update, a timer and an action before the node has entered. All three must be
    // held paused, not refused, since entering is what sets them going.
    n->scheduleUpdate();
    n->schedule(schedule_selector(RecNode::tick));
    EndlessAction* action = EndlessAction::create();
    EXPECT_EQ(n->runAction(action), action);
    EXPECT_EQ(action->getTarget(), n);
    scheduler()->update(0.1f);
    scheduler()->update(0.1f);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(action->steps, 0);

    n->onEnter();
    scheduler()->update(0.1f);
    scheduler()->update(0.1f);
    // The first update after entering only starts the timer's clock, so two updates give one tick.
    // Within the second one, the node's update comes before its timers. The updates while paused
    // did not count.
    EXPECT_EQ(log, (std::vector<std::string>{"n:update", "n:update", "n:tick"}));
    EXPECT_EQ(action->steps, 2);

    n->onExit();
    scheduler()->update(0.1f);
    EXPECT_EQ(log.size(), 3u) << "exit pauses everything";
    n->cleanup();
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    // Entering again would wake anything merely paused, so silence here shows that cleanup really
    // removed it.
    n->onEnter();
    scheduler()->update(0.1f);
    EXPECT_EQ(log.size(), 3u) << "cleanup removed the update and the timer";
    n->onExit();
}

TEST_F(KTNodeTest, ScheduleOnceFiresOnceAfterTheDelay) {
    RecNode* n = node("n");
    n->onEnter();
    n->scheduleOnce(schedule_selector(RecNode::tick), 0.25f);
    // The first update starts the clock, then 0.1, 0.2 and 0.3 follow. The call comes on the
    // fourth update, as 0.3 passes 0.25, and the fifth shows that it isn't repeated.
    for (int i = 0; i < 5; ++i) scheduler()->update(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"n:tick"}));
    n->onExit();
    n->cleanup();
}

TEST_F(KTNodeTest, RemovingARunningChildWithCleanupStopsItsActionsAndTimers) {
    RecNode* root = node("root");
    RecNode* child = node("child");
    root->onEnter();
    root->addChild(child);
    child->runAction(EndlessAction::create());
    child->scheduleWithInterval(schedule_selector(RecNode::tick), 0.0f);
    // Keeps the child alive for the checks after its parent has dropped its reference.
    child->retain();
    // Without a flag the removal includes cleanup, which is what takes the action and the timer
    // away.
    root->removeChild(child);
    EXPECT_EQ(child->exitCount, 1);
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    scheduler()->update(0.1f);
    scheduler()->update(0.1f);
    EXPECT_TRUE(log.empty());
    child->release();
    root->onExit();
    root->cleanup();
}

TEST_F(KTNodeTest, RemoveAllChildrenSurvivesCallbacksThatRemoveSiblings) {
    RecNode* root = node("root");
    RecNode* a = node("a");
    RecNode* b = node("b");
    RecNode* c = node("c");
    root->addChild(a);
    root->addChild(b);
    root->addChild(c);
    root->onEnter();
    a->removeOnExit = b;  // a's exit removes its sibling b
    // While a is being removed, its exit takes b out of the same list, so the removal must cope
    // with children that are already gone.
    root->removeAllChildren();
    EXPECT_EQ(root->getChildrenCount(), 0u);
    // Either the exit hook or the removal loop may exit b, but not both.
    EXPECT_EQ(b->exitCount, 1) << "a removed sibling is exited exactly once";
    EXPECT_EQ(c->exitCount, 1);
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(c->getParent(), nullptr);
    root->onExit();
}

TEST_F(KTNodeTest, DyingParentClearsItsChildrensParent) {
    // Made with new and never autoreleased, so the release below is the last one and destroys the
    // parent at once.
    auto* parent = new KTNode();
    KTNode* child = KTNode::create();
    parent->addChild(child);
    parent->release();
    // The child outlives its parent, so a parent pointer left in place would dangle.
    EXPECT_EQ(child->getParent(), nullptr);
}

TEST_F(KTNodeTest, SchedulerAndActionManagerReplacementDropsOldRegistrations) {
    RecNode* n = node("n");
    n->onEnter();
    n->schedule(schedule_selector(RecNode::tick));
    n->runAction(EndlessAction::create());
    auto* otherScheduler = new KTScheduler();
    auto* otherManager = new KTActionManager();
    // Fetched before the swap, since the getters return the new objects afterwards and the old
    // ones are still needed for the checks.
    KTScheduler* shared = n->getScheduler();
    KTActionManager* sharedManager = n->getActionManager();
    // Swapping drops what was registered with the old object and doesn't carry it over, so the
    // tick timer and the action are simply gone.
    n->setScheduler(otherScheduler);
    n->setActionManager(otherManager);
    EXPECT_EQ(sharedManager->getNumberOfRunningActionsInTarget(n), 0u);
    shared->update(0.1f);
    shared->update(0.1f);
    EXPECT_TRUE(log.empty());
    // Puts the shared objects back first, so the node no longer uses the replacements when the
    // test drops its references to them.
    n->setScheduler(shared);
    n->setActionManager(sharedManager);
    otherScheduler->release();
    otherManager->release();
    n->onExit();
}

}  // namespace
}  // namespace kite
