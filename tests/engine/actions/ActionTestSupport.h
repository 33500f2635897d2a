#pragma once
// Shared pieces of the action tests: a fixture with a colour node as target, an interval
// action that records what it is asked to do, and a callback recorder.

#include <functional>
#include <string>
#include <vector>

#include "actions/KTActionInterval.h"
#include "scene/KTDirector.h"
#include "scene/KTNodeRGBA.h"
#include "support/KiteTestEnv.h"

namespace kite::test {

// Records starts, updates and stops; `log`, when given, collects "name:event" lines so
// tests can check the order across several probes.
class Probe : public KTActionInterval {
public:
    static Probe* create(float duration, std::vector<std::string>* log = nullptr, const char* name = "p") {
        auto* probe = new Probe();
        probe->initWithDuration(duration);
        probe->m_log = log;
        probe->m_name = name;
        probe->autorelease();
        return probe;
    }
    void startWithTarget(KTNode* target) override {
        KTActionInterval::startWithTarget(target);
        ++starts;
        record("start");
    }
    void update(float t) override {
        updates.push_back(t);
        record("update " + std::to_string(t).substr(0, 4));
    }
    void stop() override {
        ++stops;
        record("stop");
        KTActionInterval::stop();
    }
    KTFiniteTimeAction* reverse() override { return Probe::create(m_duration, m_log, m_name); }

    int starts = 0;
    int stops = 0;
    std::vector<float> updates;

private:
    void record(const std::string& event) {
        if (m_log) m_log->push_back(std::string(m_name) + ":" + event);
    }
    std::vector<std::string>* m_log = nullptr;
    const char* m_name = "p";
};

class Recorder : public KTObject {
public:
    void call() {
        ++calls;
        if (onCall) onCall();
    }
    void callN(KTNode* node) {
        ++calls;
        lastNode = node;
        if (onCall) onCall();
    }
    void callND(KTNode* node, void* data) {
        ++calls;
        lastNode = node;
        lastData = data;
    }
    void callO(KTObject* object) {
        ++calls;
        lastObject = object;
    }

    int calls = 0;
    KTNode* lastNode = nullptr;
    void* lastData = nullptr;
    KTObject* lastObject = nullptr;
    std::function<void()> onCall;
};

// Nodes take the director's scheduler and action manager when built, so the director is
// made before the live-object count is taken.
class ActionTest : public ObjectTest {
protected:
    void SetUp() override {
        KTDirector::sharedDirector();
        // The director's own start-up leftovers go before the count is taken.
        if (auto* pool = KTAutoreleasePoolManager::sharedManager()->getCurrentPool()) pool->clear();
        // With the director's pool below it, the test's own pool is freed again when popped,
        // so it does not belong in the count.
        const long before = KTObject::liveObjectCount();
        ObjectTest::SetUp();
        m_liveAtStart = before;
        node = KTNodeRGBA::create();
        node->retain();
    }
    void TearDown() override {
        node->release();
        ObjectTest::TearDown();
    }

    // Starts the action on the node and steps it once per dt.
    template <typename A>
    A* run(A* action, std::initializer_list<float> dts = {}) {
        action->startWithTarget(node);
        for (float dt : dts) action->step(dt);
        return action;
    }

    KTNodeRGBA* node = nullptr;
};

}  // namespace kite::test
