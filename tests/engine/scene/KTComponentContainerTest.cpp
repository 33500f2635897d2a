/*
 * Checks how components live on a node: added under a unique name, notified on entering and
 * leaving, updated along with their owner, and detached on removal or when the owner dies.
 * Recording components append each callback to one log held by the fixture, so the tests can
 * compare the order of calls as well as their number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/KTComponent.h"
#include "scene/KTComponentContainer.h"
#include "scene/KTDirector.h"
#include "scene/KTNode.h"
#include "scene/KTScheduler.h"
#include "SceneTestFixture.h"

namespace kite {
namespace {

// Writes its name and the callback into a borrowed log. The pointer is used without a null check,
// so instances should come from create, which sets it before the component can be added to a node.
class RecComponent : public KTComponent {
public:
    static RecComponent* create(std::vector<std::string>* log, const char* name) {
        auto* component = new RecComponent();
        component->m_log = log;
        component->setName(name);
        component->autorelease();
        return component;
    }
    void onEnter() override { m_log->push_back(m_name + ":enter"); }
    void onExit() override { m_log->push_back(m_name + ":exit"); }
    void update(float dt) override {
        m_log->push_back(m_name + ":update");
        lastDt = dt;
    }
    std::vector<std::string>* m_log = nullptr;
    float lastDt = 0;
};

class KTComponentContainerTest : public test::SceneTest {
protected:
    RecComponent* component(const char* name) { return RecComponent::create(&log, name); }
    // Shared by the components made through the helper above, so entries from several of them
    // appear in the order the calls happened.
    std::vector<std::string> log;
};

TEST_F(KTComponentContainerTest, AddRefusesASecondComponentOfTheSameName) {
    KTNode* n = KTNode::create();
    RecComponent* first = component("c");
    RecComponent* second = component("c");
    EXPECT_TRUE(n->addComponent(first));
    EXPECT_FALSE(n->addComponent(second));
    EXPECT_FALSE(n->addComponent(nullptr));
    EXPECT_EQ(first->getOwner(), n);
    EXPECT_EQ(second->getOwner(), nullptr);
    // Adding alone triggers the enter callback, as the node itself never entered. The refused
    // namesake leaves no entry and gets no owner.
    EXPECT_EQ(log, (std::vector<std::string>{"c:enter"}));
}

TEST_F(KTComponentContainerTest, RemovalsReportWhetherSomethingWasRemoved) {
    KTNode* n = KTNode::create();
    RecComponent* a = component("a");
    RecComponent* b = component("b");
    EXPECT_FALSE(n->removeComponentByName("a")) << "nothing added yet";
    EXPECT_FALSE(n->removeComponent(a));
    n->addComponent(a);
    n->addComponent(b);
    EXPECT_FALSE(n->removeComponentByName("unknown"));
    EXPECT_FALSE(n->removeComponentByName(nullptr));
    // This is a new object that shares the name "a" with the one attached. Removal by pointer must
    // not fall back to the name, so the attached one keeps its owner.
    EXPECT_FALSE(n->removeComponent(component("a"))) << "an absent component is not removed";
    EXPECT_EQ(a->getOwner(), n);

    EXPECT_TRUE(n->removeComponentByName("a"));
    EXPECT_EQ(a->getOwner(), nullptr);
    EXPECT_TRUE(n->removeComponent(b));
    EXPECT_EQ(b->getOwner(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "b:enter", "a:exit", "b:exit"}));
}

TEST_F(KTComponentContainerTest, GetFindsByName) {
    KTNode* n = KTNode::create();
    // A separate container built by hand, with the node serving only as its owner.
    KTComponentContainer container(n);
    EXPECT_EQ(container.get("x"), nullptr);
    EXPECT_TRUE(container.isEmpty());
    RecComponent* x = component("x");
    container.add(x);
    EXPECT_EQ(container.get("x"), x);
    EXPECT_EQ(container.get(nullptr), nullptr);
    EXPECT_EQ(container.get("y"), nullptr);
    EXPECT_FALSE(container.isEmpty());
    container.removeAll();
    EXPECT_TRUE(container.isEmpty());
}

TEST_F(KTComponentContainerTest, ComponentsRunWithTheOwnersUpdateUntilRemoveAll) {
    KTScheduler* scheduler = KTDirector::sharedDirector()->getScheduler();
    KTNode* n = KTNode::create();
    RecComponent* a = component("a");
    n->addComponent(a);
    n->addComponent(component("b"));
    scheduler->update(0.1f);
    // The two entries are the enter callbacks from adding; a scheduled owner would have added two
    // updates.
    EXPECT_EQ(log.size(), 2u) << "adding a component does not schedule the owner";

    // Updates arrive once the node is running and scheduled. Its own onEnter adds no second enter
    // entry, as the expected log shows.
    n->onEnter();
    n->scheduleUpdate();
    scheduler->update(0.25f);
    EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "b:enter", "a:update", "b:update"}));
    EXPECT_FLOAT_EQ(a->lastDt, 0.25f);

    n->removeAllComponents();
    EXPECT_EQ(a->getOwner(), nullptr);
    // Drops everything logged so far, so any entry after the next tick could only come from an
    // update that was still running.
    log.clear();
    scheduler->update(0.1f);
    EXPECT_TRUE(log.empty()) << "removeAll stops the owner's update";
    n->onExit();
}

TEST_F(KTComponentContainerTest, DyingNodeDetachesItsComponents) {
    // Made with new and not autoreleased, so the release below drops the only reference and
    // destroys the node at once. The component outlives it through its own pending autorelease,
    // which is why its owner can still be read afterwards.
    auto* n = new KTNode();
    RecComponent* a = component("a");
    n->addComponent(a);
    n->release();
    EXPECT_EQ(a->getOwner(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a:enter", "a:exit"}));
}

}  // namespace
}  // namespace kite
