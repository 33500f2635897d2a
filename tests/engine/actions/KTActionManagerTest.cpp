/*
 * Drives an action manager by hand with chosen time deltas and checks which actions it steps, in
 * what order, and when it lets go of them and their target nodes. The fixture gives each test a
 * new manager attached to the base fixture's node; the tests add actions, call update, then read
 * logs, action counts and reference counts. A probe is started as it is added, and its first step
 * reports progress 0 whatever the delta, so its time runs from the second update on.
 */
#include "actions/KTActionManager.h"

#include "actions/KTActionInstant.h"
#include "engine/actions/ActionTestSupport.h"

namespace kite::test {
namespace {

class ActionManagerTest : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        manager = new KTActionManager();
        node->setActionManager(manager);
    }
    void TearDown() override {
        // The node holds the manager and the manager holds nodes with actions: break the ring.
        manager->removeAllActionsFromTarget(node);
        // Gives back the reference that new handed to the fixture; the base tear-down waits
        // because the removal above still needs the node.
        manager->release();
        ActionTest::TearDown();
    }
    KTActionManager* manager = nullptr;
};

TEST_F(ActionManagerTest, StepsInOrderAndRemovesFinishedActionsInTheSameFrame) {
    std::vector<std::string> log;
    const uint32_t nodeReferences = node->retainCount();
    auto* shortOne = Probe::create(0.5f, &log, "a");
    auto* longOne = Probe::create(1.0f, &log, "b");
    manager->addAction(shortOne, node, false);
    manager->addAction(longOne, node, false);
    EXPECT_EQ(shortOne->starts, 1);  // started when added
    log.clear();

    manager->update(0.0f);
    // The logged number is progress, not seconds: 0.5 s is 1.00 of a's duration but 0.50 of b's.
    manager->update(0.5f);  // a finishes; b must still be stepped this frame
    const std::vector<std::string> expected = {"a:update 0.00", "b:update 0.00", "a:update 1.00",
                                               "a:stop",        "b:update 0.50"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 1u);

    // An instant action is stopped and removed in the frame of its first step.
    manager->addAction(KTHide::create(), node, false);
    // Also takes b from 0.5 to 0.6 s, so the 0.5 s update below carries it past its end at 1.0.
    manager->update(0.1f);
    EXPECT_FALSE(node->isVisible());
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 1u);

    manager->update(0.5f);  // b done: the entry goes, and with it the node reference
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0u);
    EXPECT_EQ(node->retainCount(), nodeReferences);
}

TEST_F(ActionManagerTest, StepThatStopsAllActionsOfItsOwnTarget) {
    Recorder* rec = new Recorder();
    rec->onCall = [this] { node->stopAllActions(); };
    // Empties the pool before the baseline is read, so that the second drain below cannot lower
    // the node's count by itself.
    drainPool();
    const uint32_t nodeReferences = node->retainCount();
    auto* after = Probe::create(1.0f);
    // The callback makes the manager drop this probe and the pool is drained, so the test needs
    // its own reference to read updates afterwards.
    after->retain();
    manager->addAction(KTCallFunc::create(rec, callfunc_selector(Recorder::call)), node, false);
    manager->addAction(after, node, false);
    drainPool();  // only the manager keeps the call action alive now
    manager->update(0.016f);
    EXPECT_EQ(rec->calls, 1);
    EXPECT_TRUE(after->updates.empty());
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0u);
    EXPECT_EQ(node->retainCount(), nodeReferences);  // the entry was freed after the walk moved on
    after->release();
    rec->release();
}

TEST_F(ActionManagerTest, StepThatRemovesTheNextTargetsEntry) {
    KTNode* second = KTNode::create();
    second->setActionManager(manager);
    Recorder* rec = new Recorder();
    rec->onCall = [second] { second->stopAllActions(); };
    auto* probe = Probe::create(1.0f);
    manager->addAction(KTCallFunc::create(rec, callfunc_selector(Recorder::call)), node, false);
    // The node's entry was created first, so its callback runs while this one is next in the walk;
    // the manager must not go on to the removed entry.
    manager->addAction(probe, second, false);
    probe->retain();
    manager->update(0.016f);
    EXPECT_TRUE(probe->updates.empty());
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(second), 0u);
    probe->release();
    rec->release();
}

TEST_F(ActionManagerTest, TagsQueriesAndUnknownTargets) {
    auto* first = KTDelayTime::create(1);
    auto* second = KTDelayTime::create(1);
    first->setTag(9);
    second->setTag(9);
    manager->addAction(first, node, false);
    manager->addAction(second, node, false);
    EXPECT_EQ(manager->getActionByTag(9, node), first);
    // Both actions carry tag 9: lookup and removal take the one added first, and a call removes
    // one action, not both.
    manager->removeActionByTag(9, node);
    EXPECT_EQ(manager->getActionByTag(9, node), second);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 1u);

    KTNode* stranger = KTNode::create();
    EXPECT_EQ(manager->getActionByTag(9, stranger), nullptr);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(stranger), 0u);
    manager->removeActionByTag(9, stranger);
    manager->removeAllActionsFromTarget(stranger);
    manager->removeAllActionsFromTarget(nullptr);
    manager->removeAction(nullptr);
    manager->removeAction(KTDelayTime::create(1));  // never added
    manager->pauseTarget(stranger);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 1u);

    manager->removeAction(second);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 0u);
}

TEST_F(ActionManagerTest, PausedTargetsKeepTheirActions) {
    auto* probe = Probe::create(1.0f);
    manager->addAction(probe, node, true);  // as for a node that is not in the scene yet
    EXPECT_EQ(probe->starts, 1);
    manager->update(0.5f);
    EXPECT_TRUE(probe->updates.empty());

    manager->resumeTarget(node);
    // The first step after resuming gives 0.0 and the next 0.5 of the 1 s duration, so neither the
    // paused time nor the first delta is counted.
    manager->update(0.5f);
    manager->update(0.5f);
    EXPECT_EQ(probe->updates, (std::vector<float>{0.0f, 0.5f}));

    manager->pauseTarget(node);
    manager->addAction(Probe::create(1.0f), node, false);  // an existing entry keeps its flag
    manager->update(0.5f);
    EXPECT_EQ(probe->updates.size(), 2u);
}

TEST_F(ActionManagerTest, AnActionAlreadyRunningIsRefused) {
    KTNode* other = KTNode::create();
    auto* move = KTMoveBy::create(1.0f, KTPoint(10, 0));
    manager->addAction(move, node, false);
    manager->update(0.0f);
    manager->update(0.5f);

    manager->addAction(move, other, false);
    manager->addAction(move, node, false);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(other), 0u);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node), 1u);
    EXPECT_EQ(move->getTarget(), node);  // its run was not reset
    // Progress goes from 0.5 to 1.0 and x from 5 to 10. Had the refused add restarted the move,
    // this would be a first step and x would stay at 5.
    manager->update(0.5f);
    EXPECT_FLOAT_EQ(node->getPosition().x, 10.0f);

    // Once finished it may run again, here on the other node.
    manager->addAction(move, other, false);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(other), 1u);
    manager->addAction(nullptr, node, false);
    manager->addAction(KTDelayTime::create(1), nullptr, false);
}

TEST_F(ActionManagerTest, EntriesAreSteppedInCreationOrderAndFreedWithTheManager) {
    std::vector<std::string> log;
    KTNode* other = KTNode::create();
    manager->addAction(Probe::create(1.0f, &log, "first"), other, false);
    manager->addAction(Probe::create(1.0f, &log, "second"), node, false);
    // Order is by target entry, then by action within it: this one joins the entry made for first
    // and so is stepped before second.
    manager->addAction(Probe::create(1.0f, &log, "third"), other, false);
    log.clear();
    manager->update(0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"first:update 0.00", "third:update 0.00", "second:update 0.00"}));

    // A manager that goes away releases every action and target it holds.
    auto* shortLived = new KTActionManager();
    KTNode* held = KTNode::create();
    shortLived->addAction(KTDelayTime::create(1), held, false);
    // One reference comes from creation and one from the manager's entry. This node is not given
    // the short-lived manager, so no ring forms and a single release is enough.
    EXPECT_EQ(held->retainCount(), 2u);
    shortLived->release();
    EXPECT_EQ(held->retainCount(), 1u);
}

}  // namespace
}  // namespace kite::test
