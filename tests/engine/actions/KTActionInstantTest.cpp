/*
 * Covers actions that do their work in one step: changing visibility, removing a node and calling
 * back. Most tests start an action on the fixture's node with run and look at the node or at a
 * Recorder, which counts calls and keeps the last arguments. The removal test drives its own
 * action manager, because there the point is what happens to the other actions of the node.
 * Recorders are made with new, so each test that makes one also releases it.
 */
#include "actions/KTActionInstant.h"

#include "actions/KTActionManager.h"
#include "engine/actions/ActionTestSupport.h"

namespace kite::test {
namespace {

using InstantTest = ActionTest;

TEST_F(InstantTest, VisibilityActionsOnTheirFirstStep) {
    struct Case {
        const char* name;
        std::function<KTActionInstant*()> make;
        bool before;
        bool after;
    };
    // Every row starts from the opposite of its expected state, so an action that did nothing
    // would fail. The toggle runs in both directions.
    const Case cases[] = {
        {"hide", [] { return KTHide::create(); }, true, false},
        {"show", [] { return KTShow::create(); }, false, true},
        {"toggle on", [] { return KTToggleVisibility::create(); }, false, true},
        {"toggle off", [] { return KTToggleVisibility::create(); }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node->setVisible(c.before);
        KTActionInstant* action = run(c.make(), {0.016f});
        EXPECT_EQ(node->isVisible(), c.after);
        EXPECT_TRUE(action->isDone());
    }

    node->setVisible(true);
    // Two toggles cancel out, true to false to true. If either ran twice or not at all, the node
    // would end hidden.
    run(KTSequence::create(KTToggleVisibility::create(), KTToggleVisibility::create(), nullptr), {0.0f, 0.1f});
    EXPECT_TRUE(node->isVisible());
}

TEST_F(InstantTest, UpdateAfterStopDoesNothing) {
    Recorder* rec = new Recorder();
    KTActionInstant* actions[] = {KTHide::create(), KTCallFunc::create(rec, callfunc_selector(Recorder::call)),
                                  KTRemoveSelf::create(true)};
    // Visible beforehand, so that a late hide would show up in the check below.
    node->setVisible(true);
    for (KTActionInstant* action : actions) {
        action->startWithTarget(node);
        action->stop();
        action->update(1.0f);
    }
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(rec->calls, 0);
    rec->release();
}

TEST_F(InstantTest, RemoveSelfEndsTheSequenceThatHoldsIt) {
    auto* manager = new KTActionManager();
    KTNode* parent = KTNode::create();
    KTNode* child = KTNode::create();
    // The child must use the same manager that holds its actions, because cleanup on removal stops
    // actions through the node's own manager.
    child->setActionManager(manager);
    parent->addChild(child);
    // A five-second action that is nowhere near its end at 0.5, so it can disappear only by being
    // stopped.
    manager->addAction(KTRotateBy::create(5.0f, 90.0f), child, false);
    manager->addAction(KTSequence::create(KTDelayTime::create(0.5f), KTRemoveSelf::create(true), nullptr), child,
                       false);
    // The first step of an action counts no time. This one uses it up, so the next 0.5 completes
    // the delay and reaches the removal in the same update.
    manager->update(0.0f);
    manager->update(0.5f);
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(child), 0u);  // cleanup stopped them all
    manager->release();
}

TEST_F(InstantTest, CallbacksReceiveTheirArguments) {
    Recorder* rec = new Recorder();
    KTNode* other = KTNode::create();
    int payload = 42;

    run(KTSequence::create(KTDelayTime::create(0.1f), KTCallFuncN::create(rec, callfuncN_selector(Recorder::callN)),
                           nullptr),
        {0.0f, 0.1f});
    EXPECT_EQ(rec->lastNode, node);  // the running node, not the selector target

    run(KTCallFuncND::create(rec, callfuncND_selector(Recorder::callND), &payload), {0.0f});
    // The pointer is passed on as it is, so the pointed-to value must outlive the action; here it
    // is a local of the test.
    EXPECT_EQ(rec->lastData, &payload);

    run(KTCallFuncO::create(rec, callfuncO_selector(Recorder::callO), other), {0.0f});
    EXPECT_EQ(rec->lastObject, other);

    // The reverse and a copy call the same callback again.
    auto* nd = KTCallFuncND::create(rec, callfuncND_selector(Recorder::callND), &payload);
    // Cleared so that the pointer left by the earlier run cannot satisfy the check on the copy.
    rec->lastData = nullptr;
    run(static_cast<KTCallFuncND*>(nd->copy()->autorelease()), {0.0f});
    EXPECT_EQ(rec->lastData, &payload);
    // Earlier callbacks used the same recorder, so the call is measured as a difference.
    const int before = rec->calls;
    run(KTCallFunc::create(rec, callfunc_selector(Recorder::call))->reverse(), {0.0f});
    EXPECT_EQ(rec->calls, before + 1);
    rec->release();
}

TEST_F(InstantTest, CallFunctionActionsKeepTheirTargetsAlive) {
    Recorder* rec = new Recorder();
    KTObject* object = new KTObject();
    auto* action = KTCallFuncO::create(rec, callfuncO_selector(Recorder::callO), object);
    // Keeps the action through drainPool, which gives up the pool's reference to it.
    action->retain();
    rec->release();
    object->release();
    drainPool();
    EXPECT_EQ(rec->retainCount(), 1u);  // only the action holds them now
    run(action, {0.0f});
    EXPECT_EQ(rec->lastObject, object);
    const long live = KTObject::liveObjectCount();
    action->release();
    // Releasing the action frees three objects: the action itself, the recorder and the argument
    // object. The recorder must not be released again after this.
    EXPECT_EQ(KTObject::liveObjectCount(), live - 3);
}

TEST_F(InstantTest, ReversesAndTypeIds) {
    EXPECT_NE(dynamic_cast<KTHide*>(KTShow::create()->reverse()), nullptr);
    EXPECT_NE(dynamic_cast<KTShow*>(KTHide::create()->reverse()), nullptr);
    auto* removal = KTRemoveSelf::create(false);
    removal->setTag(3);
    // Unlike a sine ease, whose copy loses its tag, a copied removal keeps it.
    EXPECT_EQ(static_cast<KTAction*>(removal->copy()->autorelease())->getTag(), 3);

    Recorder* rec = new Recorder();
    uint32_t ids[] = {
        KTCallFuncN::create(rec, callfuncN_selector(Recorder::callN))->getClassTypeInfo(),
        KTCallFuncND::create(rec, callfuncND_selector(Recorder::callND), nullptr)->getClassTypeInfo(),
        KTCallFuncO::create(rec, callfuncO_selector(Recorder::callO), nullptr)->getClassTypeInfo(),
    };
    // The three variants report the id of KTCallFunc itself, so this id cannot tell them apart; a
    // dynamic_cast can.
    EXPECT_EQ(ids[0], TypeInfo::hashTypeName(typeid(KTCallFunc).name()));
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_EQ(ids[2], ids[0]);
    rec->release();
}

}  // namespace
}  // namespace kite::test
