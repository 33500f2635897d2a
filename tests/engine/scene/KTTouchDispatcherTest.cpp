/*
 * Checks the order in which KTTouchDispatcher serves its delegates, who gets a touch once one has
 * claimed it, and what happens to changes asked for in the middle of a dispatch. Probes are
 * registered as delegates and write their callbacks into one log owned by the fixture; a test
 * dispatches sets of touches and compares take(), which also empties the log, with the expected
 * sequence. Hooks on a probe run inside the callback, which is how tests call back into the
 * dispatcher while it is locked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "base/KTSet.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchDispatcher.h"
#include "scene/KTTouchHandler.h"
#include "engine/scene/SceneTestFixture.h"

using namespace kite;

namespace {

// Writes "name:event:touchId" (or "name:event:n" for sets of n) into a shared log.
class Probe : public KTObject, public KTTouchDelegate {
public:
    // The log is borrowed, not owned, so it has to outlive the probe; the fixture's log member
    // does.
    Probe(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}

    // The call is logged before the hook runs and claims is read after it, so a hook can decide
    // the answer for the very touch it was given.
    bool onTouchBegan(KTTouch* touch, KTEvent*) override {
        note("began", touch);
        if (onBegan) onBegan(touch);
        return claims;
    }
    void onTouchMoved(KTTouch* touch, KTEvent*) override { note("moved", touch); }
    void onTouchEnded(KTTouch* touch, KTEvent*) override {
        note("ended", touch);
        if (onEnded) onEnded(touch);
    }
    void onTouchCancelled(KTTouch* touch, KTEvent*) override { note("cancelled", touch); }
    void onTouchesBegan(KTSet* set, KTEvent*) override { noteSet("Began", set); }
    void onTouchesMoved(KTSet* set, KTEvent*) override { noteSet("Moved", set); }
    void onTouchesEnded(KTSet* set, KTEvent*) override { noteSet("Ended", set); }
    void onTouchesCancelled(KTSet* set, KTEvent*) override { noteSet("Cancelled", set); }

    bool claims = true;
    std::function<void(KTTouch*)> onBegan;
    std::function<void(KTTouch*)> onEnded;

private:
    void note(const char* what, KTTouch* touch) {
        m_log->push_back(m_name + ":" + what + ":" + std::to_string(touch->getID()));
    }
    // Ids are joined without a separator, so touches 3 and 0 give "30"; this stays unambiguous
    // only for ids below 10. The capitalised event names tell set callbacks from single-touch ones
    // in the log.
    void noteSet(const char* what, KTSet* set) {
        std::string ids;
        for (KTObject* o : *set) ids += std::to_string(static_cast<KTTouch*>(o)->getID());
        m_log->push_back(m_name + ":" + what + ":" + ids);
    }
    std::string m_name;
    std::vector<std::string>* m_log;
};

// A touch delegate that is not a KTObject.
class PlainDelegate : public KTTouchDelegate {};

class TouchDispatcherTest : public test::SceneTest {
protected:
    void SetUp() override {
        // The base records the live object count first, so the dispatcher and set made below count
        // as new objects and must be released in TearDown.
        test::SceneTest::SetUp();
        dispatcher = new KTTouchDispatcher();
        dispatcher->init();
        touchSet = new KTSet();
    }
    void TearDown() override {
        // Gives back the references that new left with the fixture. A probe that is still
        // registered survives its release here, because its handler retains it, and goes when the
        // dispatcher lets go of its handlers.
        for (KTTouch* t : touches) t->release();
        for (Probe* p : probes) p->release();
        touchSet->release();
        dispatcher->release();
        test::SceneTest::TearDown();
    }
    Probe* probe(const char* name) {
        probes.push_back(new Probe(name, &log));
        return probes.back();
    }
    // The set holds touches with the given ids, in that order.
    KTSet* set(std::initializer_list<int> ids) {
        // One set is reused, so a call changes what an earlier returned pointer shows. Finish
        // checking a set before asking for the next.
        touchSet->removeAllObjects();
        for (int id : ids) {
            // Fills the list up to the wanted index so that a touch's id equals its position:
            // set({3}) on an empty list makes touches 0 to 3. Later calls with the same id return
            // the same KTTouch, which lets an ended touch match its began.
            while (static_cast<int>(touches.size()) <= id) {
                touches.push_back(new KTTouch());
                touches.back()->setTouchInfo(static_cast<int>(touches.size()) - 1, 0, 0);
            }
            touchSet->addObject(touches[id]);
        }
        return touchSet;
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        // Swapping leaves the log empty, so the next expectation sees only new entries.
        out.swap(log);
        return out;
    }

    KTTouchDispatcher* dispatcher = nullptr;
    KTSet* touchSet = nullptr;
    std::vector<KTTouch*> touches;
    std::vector<Probe*> probes;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(TouchDispatcherTest, PriorityOrderClaimingAndSwallowing) {
    // (priority, swallows, claims) per targeted delegate; the served order and who sees what.
    Probe* low = probe("low");        // priority 0, swallows
    Probe* high = probe("high");      // priority -128, swallows
    Probe* watcher = probe("watch");  // priority -200, does not swallow
    // Registration order differs from serving order on purpose: lower numbers go first, giving
    // -200, -128, 0. The watcher claims the touch but lets it travel on, while high claims and
    // swallows it, so low sees nothing of touch 0.
    dispatcher->addTargetedDelegate(low, 0, true);
    dispatcher->addTargetedDelegate(high, -128, true);
    dispatcher->addTargetedDelegate(watcher, -200, false);

    dispatcher->dispatchTouchesBegan(set({0}), nullptr);
    dispatcher->dispatchTouchesMoved(set({0}), nullptr);
    dispatcher->dispatchTouchesEnded(set({0}), nullptr);
    EXPECT_EQ(take(), (Log{"watch:began:0", "high:began:0", "watch:moved:0", "high:moved:0", "watch:ended:0",
                           "high:ended:0"}));

    // A declined touch goes on to the next delegate and never reaches the one that declined.
    high->claims = false;
    // Now high declines touch 1, so low gets it and claims it. The end then goes to the two
    // claimers, watch and low, and skips high.
    dispatcher->dispatchTouchesBegan(set({1}), nullptr);
    dispatcher->dispatchTouchesEnded(set({1}), nullptr);
    EXPECT_EQ(take(), (Log{"watch:began:1", "high:began:1", "low:began:1", "watch:ended:1", "low:ended:1"}));
}

TEST_F(TouchDispatcherTest, EqualPrioritiesServeTheLastRegisteredFirstAndDuplicatesKeepTheFirst) {
    Probe* a = probe("a");
    Probe* b = probe("b");
    // Both decline, since a claim by b would swallow the touch and hide whether a comes after it.
    a->claims = b->claims = false;
    dispatcher->addTargetedDelegate(a, 5, true);
    dispatcher->addTargetedDelegate(b, 5, true);
    dispatcher->addTargetedDelegate(a, -50, true);  // already registered: ignored
    dispatcher->dispatchTouchesBegan(set({0}), nullptr);
    EXPECT_EQ(take(), (Log{"b:began:0", "a:began:0"}));
    EXPECT_EQ(dispatcher->findHandler(a)->getPriority(), 5);
}

TEST_F(TouchDispatcherTest, StandardDelegatesGetWhatNobodySwallowedInBeginOrder) {
    Probe* targeted = probe("t");
    Probe* standard = probe("s");
    // Claims touch 2 alone. With swallowing on, that leaves 3 and 0 for the standard delegate,
    // which gets them in one call and in the set's order, hence "30".
    targeted->onBegan = [targeted](KTTouch* touch) { targeted->claims = touch->getID() == 2; };
    dispatcher->addTargetedDelegate(targeted, 0, true);
    dispatcher->addStandardDelegate(standard, 0);

    KTSet* began = set({3, 2, 0});
    dispatcher->dispatchTouchesBegan(began, nullptr);
    EXPECT_EQ(take(), (Log{"t:began:3", "t:began:2", "t:began:0", "s:Began:30"}));
    EXPECT_EQ(began->count(), 3);  // the caller's set is untouched

    // Only the standard delegate listens: it gets every touch.
    dispatcher->removeDelegate(targeted);
    dispatcher->dispatchTouchesEnded(set({0, 3}), nullptr);
    EXPECT_EQ(take(), (Log{"s:Ended:03"}));
}

TEST_F(TouchDispatcherTest, NonObjectDelegatesAreRefusedAndOffDispatchDropsTouches) {
    PlainDelegate plain;
    dispatcher->addTargetedDelegate(&plain, 0, true);
    dispatcher->addStandardDelegate(nullptr, 0);
    EXPECT_EQ(dispatcher->getTargetedHandlers()->count(), 0u);
    EXPECT_EQ(dispatcher->getStandardHandlers()->count(), 0u);

    Probe* p = probe("p");
    dispatcher->addTargetedDelegate(p, 0, true);
    // One reference from new and one from the handler.
    EXPECT_EQ(p->retainCount(), 2u);  // the handler keeps it alive
    dispatcher->setDispatchEvents(false);
    dispatcher->dispatchTouchesBegan(set({0}), nullptr);
    EXPECT_TRUE(take().empty());
    dispatcher->removeDelegate(p);
    // Until the pool is drained, the removed handler is still alive and still holds its reference
    // to p, so the count would not yet be back to 1.
    drainPool();  // the handler was autoreleased when made
    EXPECT_EQ(p->retainCount(), 1u);
}

// Changes asked for during a dispatch, replayed afterwards in order; the last call wins.
TEST_F(TouchDispatcherTest, ChangesDuringADispatchTakeEffectAfterItLastCallWins) {
    // The priority is compared only when registered is true; the 0 in the other rows is a filler.
    struct Case {
        const char* name;
        bool registeredBefore;
        std::function<void(KTTouchDispatcher*, Probe*)> during;
        bool registered;
        int priority;
    };
    // The first two cases guard the replay order from both sides. Running removals before
    // additions would leave the subject registered in the first; running additions first would
    // ignore the duplicate in the second and then remove the subject.
    const std::vector<Case> cases = {
        {"add then remove", false, [](KTTouchDispatcher* d, Probe* p) { d->addTargetedDelegate(p, 3, true); d->removeDelegate(p); },
         false, 0},
        {"remove then add (priority change)", true,
         [](KTTouchDispatcher* d, Probe* p) { d->removeDelegate(p); d->addTargetedDelegate(p, -7, true); }, true, -7},
        {"remove, add, remove", true,
         [](KTTouchDispatcher* d, Probe* p) {
             d->removeDelegate(p);
             d->addTargetedDelegate(p, -7, true);
             d->removeDelegate(p);
         },
         false, 0},
        {"remove all then add", true, [](KTTouchDispatcher* d, Probe* p) { d->removeAllDelegates(); d->addTargetedDelegate(p, 9, true); },
         true, 9},
        {"add then remove all", false, [](KTTouchDispatcher* d, Probe* p) { d->addTargetedDelegate(p, 9, true); d->removeAllDelegates(); },
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe* actor = probe("actor");
        Probe* subject = probe("subject");
        actor->claims = false;
        subject->claims = false;
        dispatcher->addTargetedDelegate(actor, -100, false);
        // Priority 1 differs from the -7 and 9 used in the cases, so a handler that was never
        // replaced cannot pass for a new one.
        if (c.registeredBefore) dispatcher->addTargetedDelegate(subject, 1, false);
        actor->onBegan = [&](KTTouch*) {
            c.during(dispatcher, subject);
            // Nothing changes while the dispatch runs.
            EXPECT_TRUE(dispatcher->isLocked());
        };
        dispatcher->dispatchTouchesBegan(set({0}), nullptr);
        KTTouchHandler* handler = dispatcher->findHandler(subject);
        EXPECT_EQ(handler != nullptr, c.registered);
        if (handler) {
            EXPECT_EQ(handler->getPriority(), c.priority);
        }
        // Probes live until TearDown, but the actor's hook refers to locals of this round. Left
        // registered, it would run in the next round with dangling references.
        dispatcher->removeAllDelegates();
        take();
    }
}

TEST_F(TouchDispatcherTest, ADelegateRemovedDuringADispatchGetsNoMoreOfThatSet) {
    Probe* first = probe("first");
    Probe* second = probe("second");
    Probe* standard = probe("s");
    // Since first declines, swallowing cannot explain why second gets nothing; only the removal
    // can.
    first->claims = false;
    second->claims = false;
    dispatcher->addTargetedDelegate(first, -10, true);
    dispatcher->addTargetedDelegate(second, 0, true);
    dispatcher->addStandardDelegate(standard, 0);
    // The first delegate removes the second and the standard one on the first touch.
    first->onBegan = [&](KTTouch*) {
        dispatcher->removeDelegate(second);
        dispatcher->removeDelegate(standard);
    };
    // Both touches travel in one dispatch. The removal is honoured at once, even for touch 0,
    // although the handlers themselves are taken out later. The hook runs again for touch 1 and
    // repeats the removals, which must do no harm.
    dispatcher->dispatchTouchesBegan(set({0, 1}), nullptr);
    EXPECT_EQ(take(), (Log{"first:began:0", "first:began:1"}));
    EXPECT_EQ(dispatcher->findHandler(second), nullptr);
    EXPECT_EQ(dispatcher->findHandler(standard), nullptr);
}

TEST_F(TouchDispatcherTest, ADelegateRemovingItselfWhileEndingFinishesAndAnAddedOneWaits) {
    Probe* leaver = probe("leaver");
    Probe* newcomer = probe("new");
    dispatcher->addTargetedDelegate(leaver, 0, false);
    // Runs inside the callback for touch 0, after "ended:0" has been logged, while touch 1 of the
    // same set is still to come.
    leaver->onEnded = [&](KTTouch*) {
        dispatcher->removeDelegate(leaver);
        dispatcher->addTargetedDelegate(newcomer, -1, false);
    };
    dispatcher->dispatchTouchesBegan(set({0, 1}), nullptr);
    dispatcher->dispatchTouchesEnded(set({0, 1}), nullptr);
    // The added delegate misses the rest of that dispatch; the removed one misses touch 1.
    EXPECT_EQ(take(), (Log{"leaver:began:0", "leaver:began:1", "leaver:ended:0"}));
    // A fresh dispatch shows the replayed state: newcomer is registered and leaver is gone.
    dispatcher->dispatchTouchesBegan(set({2}), nullptr);
    EXPECT_EQ(take(), (Log{"new:began:2"}));
}

}  // namespace
