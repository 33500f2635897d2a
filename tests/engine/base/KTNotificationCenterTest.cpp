/*
 * Checks who gets called by a post, in which order and with which object, including when callbacks
 * change the registrations halfway through. Listeners append their calls to a log owned by the
 * fixture, and the tests compare that log with the expected sequence. A listener's hook runs
 * inside its callback, which is how a test adds, removes, destroys or purges in the middle of a
 * post. The centre is a process-wide singleton, so the fixture purges it after each test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/KTNotificationCenter.h"
#include "support/KiteTestEnv.h"

using namespace kite;

namespace {

// The argument is compared by address: a test asks whether this very object was delivered, not one
// with equal content.
struct Call {
    std::string who;
    KTObject* arg;
    bool operator==(const Call& o) const { return who == o.who && arg == o.arg; }
};

// An observing object that records its calls and, like every observing engine class,
// removes its observers when it dies.
class Listener : public KTObject {
public:
    // The log is borrowed and must outlive the calls.
    Listener(std::string name, std::vector<Call>* log) : m_name(std::move(name)), m_log(log) {}
    ~Listener() override { KTNotificationCenter::removeObserversOfDyingTarget(this); }

    // The call is recorded before the hook runs, so the log keeps the calling order whatever the
    // hook does to the centre.
    void onNote(KTObject* obj) {
        m_log->push_back({m_name, obj});
        if (hook) hook();
    }
    // The suffix tells in the log which of the two selectors was called.
    void onOther(KTObject* obj) { m_log->push_back({m_name + ".other", obj}); }

    std::function<void()> hook;

private:
    std::string m_name;
    std::vector<Call>* m_log;
};

class NotificationCenterTest : public test::ObjectTest {
protected:
    void TearDown() override {
        KTNotificationCenter::purgeNotificationCenter();
        test::ObjectTest::TearDown();
    }
    // Fetched anew at each use and not kept, because a purge in the middle of a test replaces the
    // centre.
    KTNotificationCenter* center() { return KTNotificationCenter::sharedNotificationCenter(); }
    // The pool holds the sole reference, so the listener lives until the pool gives it back and
    // the test need not release it.
    Listener* make(const char* name) {
        auto* l = new Listener(name, &log);
        l->autorelease();
        return l;
    }
    std::vector<Call> log;
};

const CallFuncOSelector kOnNote = callfuncO_selector(Listener::onNote);

TEST_F(NotificationCenterTest, SecondRegistrationOfTargetAndNameIsIgnored) {
    Listener* a = make("a");
    KTObject filter;
    center()->addObserver(a, kOnNote, "n", nullptr);
    // Selector and filter differ, yet target and name are the same, so this call changes nothing.
    // Had it replaced the first registration, the post of &other below would not be logged as "a".
    center()->addObserver(a, callfuncO_selector(Listener::onOther), "n", &filter);
    center()->addObserver(a, kOnNote, "m", nullptr);  // another name is a new registration
    EXPECT_EQ(center()->observerCount(), 2u);

    KTObject other;
    center()->postNotification("n", &other);  // the first registration has no filter
    EXPECT_EQ(log, (std::vector<Call>{{"a", &other}}));
    center()->postNotification("unobserved");
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(NotificationCenterTest, FilterObjectDecidesWhoIsCalledAndWithWhat) {
    KTObject objA, objB;
    Listener* filtered = make("filtered");
    Listener* open = make("open");
    center()->addObserver(filtered, kOnNote, "n", &objA);
    center()->addObserver(open, kOnNote, "n", nullptr);

    // The expected calls are listed in order of registration, which the centre follows.
    struct Case {
        KTObject* posted;
        std::vector<Call> expected;
    } cases[] = {
        {&objA, {{"filtered", &objA}, {"open", &objA}}},
        {&objB, {{"open", &objB}}},
        // Without a posted object the filtered observer gets its own object.
        {nullptr, {{"filtered", &objA}, {"open", nullptr}}},
    };
    for (const Case& c : cases) {
        log.clear();
        center()->postNotification("n", c.posted);
        EXPECT_EQ(log, c.expected) << "posted " << c.posted;
    }
}

TEST_F(NotificationCenterTest, ChangesDuringAPostFollowTheSnapshot) {
    Listener* first = make("first");
    Listener* second = make("second");
    Listener* late = make("late");
    center()->addObserver(first, kOnNote, "n", nullptr);
    center()->addObserver(second, kOnNote, "n", nullptr);
    // This hook runs before second's turn, so both changes fall between two calls of the same
    // post. The post walks the list as it stood at its start.
    first->hook = [&] {
        center()->addObserver(late, kOnNote, "n", nullptr);
        center()->removeObserver(second, "n");
    };

    center()->postNotification("n");
    // The new observer waits for the next post; the removed one still runs in this one.
    EXPECT_EQ(log, (std::vector<Call>{{"first", nullptr}, {"second", nullptr}}));

    // Without this, the next post would run the same changes again.
    first->hook = nullptr;
    log.clear();
    center()->postNotification("n");
    EXPECT_EQ(log, (std::vector<Call>{{"first", nullptr}, {"late", nullptr}}));
}

TEST_F(NotificationCenterTest, RemoveAllObserversOfOneTarget) {
    Listener* a = make("a");
    Listener* b = make("b");
    for (const char* name : {"x", "y", "z"}) center()->addObserver(a, kOnNote, name, nullptr);
    center()->addObserver(b, kOnNote, "x", nullptr);
    // Names must match: b's registration for "x" stays, as the last post shows.
    center()->removeObserver(b, "absent");  // nothing to remove

    // The result is the number of registrations removed, one for each of the three names, and 0
    // when none are left.
    EXPECT_EQ(center()->removeAllObservers(a), 3);
    EXPECT_EQ(center()->removeAllObservers(a), 0);
    EXPECT_EQ(center()->observerCount(), 1u);
    center()->postNotification("x");
    EXPECT_EQ(log, (std::vector<Call>{{"b", nullptr}}));
}

// A target destroyed by an earlier callback of the same post is never called afterwards,
// whether it was still registered or had already been removed by name.
TEST_F(NotificationCenterTest, TargetDestroyedDuringAPostIsNotCalled) {
    auto* killer = make("killer");
    // These two are not autoreleased, so the release in the hook drops their last reference at
    // once. The centre keeps no reference of its own to a target.
    auto* stillRegistered = new Listener("registered", &log);
    auto* removedByName = new Listener("removed", &log);
    center()->addObserver(killer, kOnNote, "n", nullptr);
    center()->addObserver(removedByName, kOnNote, "n", nullptr);
    center()->addObserver(stillRegistered, kOnNote, "n", nullptr);
    // Two ways to become stale: one target leaves the list by name and dies afterwards, the other
    // dies while still listed. Both are in the running post's snapshot, so skipping them cannot
    // depend on the list alone.
    killer->hook = [&] {
        center()->removeObserver(removedByName, "n");
        removedByName->release();
        stillRegistered->release();
    };

    center()->postNotification("n");
    EXPECT_EQ(log, (std::vector<Call>{{"killer", nullptr}}));
    EXPECT_EQ(center()->observerCount(), 1u);
}

TEST_F(NotificationCenterTest, PurgeDuringAPostFinishesSafely) {
    Listener* a = make("a");
    Listener* b = make("b");
    center()->addObserver(a, kOnNote, "n", nullptr);
    center()->addObserver(b, kOnNote, "n", nullptr);
    // The purge happens while the centre is still posting. Its observers must stay usable until
    // the post returns, since b is called after the purge.
    a->hook = [] { KTNotificationCenter::purgeNotificationCenter(); };
    center()->postNotification("n");
    EXPECT_EQ(log, (std::vector<Call>{{"a", nullptr}, {"b", nullptr}}));
    a->hook = nullptr;
    EXPECT_EQ(center()->observerCount(), 0u);  // a fresh centre
}

}  // namespace
