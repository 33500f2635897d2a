#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KlbEncoder.h"
#include "actions/KTActionEase.h"
#include "actions/KTActionManager.h"
#include "armature/JsonDictHelper.h"
#include "armature/KlbReader.h"
#include "engine/actions/ActionTestSupport.h"
#include "layout_toolkit/ActionFrame.h"
#include "layout_toolkit/ActionManager.h"
#include "layout_toolkit/ActionNode.h"
#include "layout_toolkit/ActionObject.h"
#include "layout_toolkit/KTEditorEases.h"
#include "layout_toolkit/Widget.h"
#include "scene/KTDirector.h"

using namespace kite;
using namespace kite::extension;
using kite::ui::Widget;

namespace {

// A root widget with one child of action tag 7 (the action fixture's own node is not used).
class ActionTimelineTest : public test::ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        root = Widget::create();
        root->retain();
        target = Widget::create();
        target->setActionTag(7);
        root->addChild(target);
        root->onEnter();  // actions run on nodes that are on the stage
    }
    void TearDown() override {
        target->stopAllActions();
        ActionManager::purge();
        root->onExit();
        root->release();
        ActionTest::TearDown();
    }

    static KTActionManager* actions() { return KTDirector::sharedDirector()->getActionManager(); }

    // Reads an "animation" section given as JSON text for the file.
    void readJson(const char* file, const std::string& animation) {
        ASSERT_TRUE(JsonDictHelper::parse(m_document, animation.data(), animation.size()));
        ActionManager::getInstance()->initWithDictionary(file, m_document, root);
    }

    // Reads the same text turned into the binary container.
    void readBinary(const char* file, const std::string& animation) {
        std::vector<unsigned char> bytes;
        std::string error;
        ASSERT_TRUE(test::encodeKlb(animation, test::KlbEncodeOptions(), bytes, &error)) << error;
        auto reader = std::make_unique<KlbReader>();
        ASSERT_TRUE(reader->load(bytes.data(), bytes.size()));
        ActionManager::getInstance()->initWithBinary(file, root, reader.get(), reader->getRoot());
    }

    static ActionNode* firstNode(ActionObject* action) {
        return static_cast<ActionNode*>(action->getActionNodeList()->objectAtIndex(0));
    }
    static ActionFrame* frame(ActionNode* node, int kind, int index) {
        return static_cast<ActionFrame*>(node->getFrames(kind)->objectAtIndex(static_cast<uint32_t>(index)));
    }

    Widget* root = nullptr;
    Widget* target = nullptr;
    rapidjson::Document m_document;
};

// One action "a" of one node for tag 7 with these frame records and unit time.
std::string oneNode(const std::string& frames, const char* unitTime = "0.1", int tag = 7) {
    return std::string(R"({"actionlist":[{"name":"a","unittime":)") + unitTime +
           R"(,"actionnodelist":[{"ActionTag":)" + std::to_string(tag) + R"(,"actionframelist":[)" + frames +
           "]}]}]}";
}

TEST_F(ActionTimelineTest, MoveFramesPlayAsOneSequenceFromTheFileAndActionName) {
    readJson("ui/panels/menu.json", oneNode(R"({"frameid":0,"positionx":10,"positiony":0},
                                               {"frameid":10,"positionx":20,"positiony":0},
                                               {"frameid":30,"positionx":40,"positiony":0})"));
    ActionManager* manager = ActionManager::getInstance();
    ASSERT_NE(manager->getActions("menu.json"), nullptr);
    ActionObject* action = manager->getActionByName("menu.json", "a");
    ASSERT_NE(action, nullptr);
    EXPECT_FLOAT_EQ(action->getTotalTime(), 3.0f);
    ActionNode* node = firstNode(action);
    EXPECT_EQ(node->getObject(), target);
    EXPECT_EQ(node->getFirstFrameIndex(), 0);
    EXPECT_EQ(node->getLastFrameIndex(), 30);

    // Looked up by another path to the same file name.
    EXPECT_EQ(manager->playActionByName("other/menu.json", "a"), action);
    EXPECT_FALSE(action->isDone());
    const struct {
        float dt;
        float x;
    } steps[] = {{0.0f, 0.0f}, {0.5f, 15.0f}, {0.5f, 20.0f}, {1.0f, 30.0f}, {1.0f, 40.0f}};
    // The first step counts no time; the move to the first frame takes none either.
    for (const auto& step : steps) {
        actions()->update(step.dt);
        EXPECT_NEAR(target->getPosition().x, step.x, 1e-3f) << "after a step of " << step.dt;
    }
    EXPECT_TRUE(action->isDone());

    // Playing again restarts the run; a run still going is stopped first, not doubled.
    manager->playActionByName("menu.json", "a");
    actions()->update(0.0f);
    actions()->update(1.0f);
    manager->playActionByName("menu.json", "a");
    actions()->update(0.0f);
    actions()->update(0.5f);
    EXPECT_NEAR(target->getPosition().x, 15.0f, 1e-3f);
    manager->stopActionByName("menu.json", "a");
    actions()->update(0.5f);
    EXPECT_NEAR(target->getPosition().x, 15.0f, 1e-3f);

    EXPECT_EQ(manager->playActionByName("menu.json", "b"), nullptr);
    EXPECT_EQ(manager->playActionByName("other.json", "a"), nullptr);
    manager->removeActions("menu.json");
    EXPECT_EQ(manager->getActions("menu.json"), nullptr);
}

TEST_F(ActionTimelineTest, JsonRecordsGiveFramesOfEveryKindTheyHold) {
    readJson("plain.json", std::string(R"({"actionlist":[)") +
                               R"({"name":"kinds","loop":true,"actionnodelist":[{"ActionTag":7,"actionframelist":[
                                   {"frameid":4,"tweenType":11,"tweenParameter":[1,null,3],
                                    "positionx":1,"positiony":2,"rotation":45},
                                   {"frameid":6,"scalex":2,"scaley":3,"opacity":300,
                                    "colorr":10,"colorg":260,"colorb":30}]}]},)" +
                               R"({"name":"unbound","unittime":0.2,"actionnodelist":[
                                   {"ActionTag":99,"actionframelist":[{"frameid":0,"positionx":5}]}]}]})");
    KTArray* list = ActionManager::getInstance()->getActions("plain.json");
    ASSERT_EQ(list->count(), 2u);
    auto* kinds = static_cast<ActionObject*>(list->objectAtIndex(0));
    EXPECT_STREQ(kinds->getName(), "kinds");
    EXPECT_TRUE(kinds->getLoop());
    // No "unittime": every step takes no time.
    EXPECT_EQ(kinds->getUnitTime(), 0.0f);
    EXPECT_EQ(kinds->getTotalTime(), 0.0f);

    ActionNode* node = firstNode(kinds);
    auto* move = static_cast<ActionMoveFrame*>(frame(node, kActionFrameMove, 0));
    auto* rotation = static_cast<ActionRotationFrame*>(frame(node, kActionFrameRotation, 0));
    for (ActionFrame* f : {static_cast<ActionFrame*>(move), static_cast<ActionFrame*>(rotation)}) {
        EXPECT_EQ(f->getFrameIndex(), 4);
        EXPECT_EQ(f->getEasingType(), 11);
        EXPECT_EQ(f->getEasingParameter(), (std::vector<float>{1.0f, 0.0f, 3.0f}));
    }
    EXPECT_EQ(move->getPosition().x, 1.0f);
    EXPECT_EQ(move->getPosition().y, 2.0f);
    EXPECT_EQ(rotation->getRotation(), 45.0f);
    auto* scale = static_cast<ActionScaleFrame*>(frame(node, kActionFrameScale, 0));
    EXPECT_EQ(scale->getScaleX(), 2.0f);
    EXPECT_EQ(scale->getScaleY(), 3.0f);
    EXPECT_EQ(static_cast<ActionFadeFrame*>(frame(node, kActionFrameFade, 0))->getOpacity(), 300);
    const KTColor3B tint = static_cast<ActionTintFrame*>(frame(node, kActionFrameTint, 0))->getColor();
    EXPECT_EQ(tint.r, 10);
    EXPECT_EQ(tint.g, 4);
    EXPECT_EQ(tint.b, 30);
    EXPECT_EQ(node->getFirstFrameIndex(), 4);
    EXPECT_EQ(node->getLastFrameIndex(), 6);

    // A tag no widget carries: nothing is bound, built or played.
    auto* unbound = static_cast<ActionObject*>(list->objectAtIndex(1));
    ActionNode* lonely = firstNode(unbound);
    EXPECT_EQ(lonely->getObject(), nullptr);
    EXPECT_EQ(lonely->getSpawn(), nullptr);
    unbound->play();
    EXPECT_TRUE(lonely->isActionDoneOnce());
    EXPECT_EQ(lonely->getPlayedAction(), nullptr);

    // A node without frames spans nothing; a section without "actionlist" stores an empty list.
    ActionNode* empty = ActionNode::create();
    EXPECT_EQ(empty->getFirstFrameIndex(), 0);
    EXPECT_EQ(empty->getLastFrameIndex(), 0);
    readJson("plain.json", "{}");
    EXPECT_EQ(ActionManager::getInstance()->getActions("plain.json")->count(), 0u);
}

TEST_F(ActionTimelineTest, BinarySectionsCarryFieldsBetweenRecordsAndKeepTheirParameterOrder) {
    readBinary("ui/bin/menu.klb", R"({"actionlist":[
        {"name":"first","loop":1,"actionnodelist":[{"ActionTag":7,"actionframelist":[
            {"positionx":5,"positiony":6},
            {"frameid":10,"tweenType":-1,"tweenParameter":[0.1,0.2,0.3,0.4],"scalex":2,"scaley":3},
            {"positiony":9,"colorg":20,"colorr":1},
            {"colorr":2}]}]},
        {"name":"second","unittime":0.5,"actionnodelist":[]}]})");
    KTArray* list = ActionManager::getInstance()->getActions("menu.klb");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2u);
    auto* first = static_cast<ActionObject*>(list->objectAtIndex(0));
    auto* second = static_cast<ActionObject*>(list->objectAtIndex(1));
    EXPECT_STREQ(first->getName(), "first");
    EXPECT_TRUE(first->getLoop());
    EXPECT_FLOAT_EQ(first->getUnitTime(), 0.1f);  // no "unittime" in binary keeps 0.1
    EXPECT_STREQ(second->getName(), "second");
    EXPECT_FLOAT_EQ(second->getUnitTime(), 0.5f);

    ActionNode* node = firstNode(first);
    ASSERT_EQ(node->getFrames(kActionFrameMove)->count(), 2u);
    // Before any record sets them, the index and the tween type are 0.
    auto* move0 = static_cast<ActionMoveFrame*>(frame(node, kActionFrameMove, 0));
    EXPECT_EQ(move0->getFrameIndex(), 0);
    EXPECT_EQ(move0->getEasingType(), 0);
    EXPECT_EQ(move0->getPosition().x, 5.0f);
    EXPECT_EQ(move0->getPosition().y, 6.0f);
    // Later records carry index, tween type and "positionx" over; the parameters start empty.
    auto* move1 = static_cast<ActionMoveFrame*>(frame(node, kActionFrameMove, 1));
    EXPECT_EQ(move1->getFrameIndex(), 10);
    EXPECT_EQ(move1->getEasingType(), -1);
    EXPECT_TRUE(move1->getEasingParameter().empty());
    EXPECT_EQ(move1->getPosition().x, 5.0f);
    EXPECT_EQ(move1->getPosition().y, 9.0f);
    // Green and blue start at 255 in every record.
    ASSERT_EQ(node->getFrames(kActionFrameTint)->count(), 2u);
    const KTColor3B tint0 = static_cast<ActionTintFrame*>(frame(node, kActionFrameTint, 0))->getColor();
    const KTColor3B tint1 = static_cast<ActionTintFrame*>(frame(node, kActionFrameTint, 1))->getColor();
    EXPECT_EQ((std::vector<int>{tint0.r, tint0.g, tint0.b}), (std::vector<int>{1, 20, 255}));
    EXPECT_EQ((std::vector<int>{tint1.r, tint1.g, tint1.b}), (std::vector<int>{2, 255, 255}));

    auto* scale = static_cast<ActionScaleFrame*>(frame(node, kActionFrameScale, 0));
    auto* bezier = dynamic_cast<KTEaseBezierAction*>(scale->getAction(1.0f));
    ASSERT_NE(bezier, nullptr);
    EXPECT_EQ((std::vector<float>{bezier->getP0(), bezier->getP1(), bezier->getP2(), bezier->getP3()}),
              (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));

    // Without "actionlist" the file stores an empty list.
    readBinary("menu.klb", R"({"other":1})");
    EXPECT_EQ(ActionManager::getInstance()->getActions("menu.klb")->count(), 0u);
}

TEST_F(ActionTimelineTest, TweenTypesEaseByTheirCurve) {
    using Make = std::function<KTActionInterval*(KTActionInterval*)>;
    const std::vector<Make> curves = {
        KTEaseSineIn::create,           KTEaseSineOut::create,           KTEaseSineInOut::create,
        KTEaseQuadraticActionIn::create, KTEaseQuadraticActionOut::create, KTEaseQuadraticActionInOut::create,
        KTEaseCubicActionIn::create,    KTEaseCubicActionOut::create,    KTEaseCubicActionInOut::create,
        KTEaseQuarticActionIn::create,  KTEaseQuarticActionOut::create,  KTEaseQuarticActionInOut::create,
        KTEaseQuinticActionIn::create,  KTEaseQuinticActionOut::create,  KTEaseQuinticActionInOut::create,
        KTEaseExponentialIn::create,    KTEaseExponentialOut::create,    KTEaseExponentialInOut::create,
        KTEaseCircleActionIn::create,   KTEaseCircleActionOut::create,   KTEaseCircleActionInOut::create,
        KTEaseElasticIn::create,        KTEaseElasticOut::create,        KTEaseElasticInOut::create,
        KTEaseBackIn::create,           KTEaseBackOut::create,           KTEaseBackInOut::create,
        KTEaseBounceIn::create,         KTEaseBounceOut::create,         KTEaseBounceInOut::create,
    };
    // The fraction of a 100-unit move shown at time t of the action.
    auto shown = [&](KTActionInterval* action, float t) {
        target->setPosition(KTPoint(0.0f, 0.0f));
        action->startWithTarget(target);
        action->update(t);
        return target->getPosition().x / 100.0f;
    };
    ActionMoveFrame* move = ActionMoveFrame::create();
    move->setPosition(KTPoint(100.0f, 0.0f));
    const float t = 0.3f;
    for (int type = 1; type <= 30; ++type) {
        move->setEasingType(type);
        const float expected = shown(curves[type - 1](KTMoveTo::create(1.0f, KTPoint(100.0f, 0.0f))), t);
        EXPECT_NEAR(shown(move->getAction(1.0f), t), expected, 1e-5f) << "tween type " << type;
    }
    // A few curves by their own numbers: none, quadratic in, quartic out, and unknown types.
    const struct {
        int type;
        float value;
    } known[] = {{0, 0.3f}, {4, 0.09f}, {11, 1.0f - 0.7f * 0.7f * 0.7f * 0.7f}, {31, 0.3f}, {-2, 0.3f}};
    for (const auto& k : known) {
        move->setEasingType(k.type);
        EXPECT_NEAR(shown(move->getAction(1.0f), t), k.value, 1e-5f) << "tween type " << k.type;
    }

    // Bezier: the first four parameters are its control values; fewer leave the move uneased.
    move->setEasingType(-1);
    move->setEasingParameter({0.0f, 0.5f, 0.5f, 1.0f, 9.0f});
    const float u = 1.0f - t;
    EXPECT_NEAR(shown(move->getAction(1.0f), t), 3 * t * u * u * 0.5f + 3 * t * t * u * 0.5f + t * t * t, 1e-5f);
    move->setEasingParameter({0.2f, 0.4f});
    EXPECT_NEAR(shown(move->getAction(1.0f), t), 0.3f, 1e-5f);

    // A frame of no kind has no action, eased or not.
    ActionFrame* bare = ActionFrame::create();
    bare->setEasingType(5);
    EXPECT_EQ(bare->getAction(1.0f), nullptr);
}

TEST_F(ActionTimelineTest, RotationFramesTurnByTheirDifference) {
    // 0 then 270 degrees: a rotation to 270 would turn back by 90, the step turns on by 270.
    readJson("turn.json", oneNode(R"({"frameid":0,"rotation":0},{"frameid":10,"rotation":270})"));
    target->setRotation(30.0f);
    ActionManager::getInstance()->playActionByName("turn.json", "a");
    actions()->update(0.0f);
    actions()->update(0.5f);
    EXPECT_NEAR(target->getRotation(), 135.0f, 1e-2f);
    actions()->update(0.5f);
    EXPECT_NEAR(target->getRotation(), 270.0f, 1e-2f);
}

TEST_F(ActionTimelineTest, FramesOutOfOrderTakeNoTime) {
    // 0 -> 20 takes 2 s; 20 -> 10 would take -1 s.
    readJson("order.json", oneNode(R"({"frameid":0,"positionx":0},{"frameid":20,"positionx":100},
                                      {"frameid":10,"positionx":70})"));
    ActionNode* node = firstNode(ActionManager::getInstance()->getActionByName("order.json", "a"));
    ASSERT_NE(node->getSpawn(), nullptr);
    EXPECT_NEAR(node->getSpawn()->getDuration(), 2.0f, 1e-4f);
    node->playAction();
    actions()->update(0.0f);
    actions()->update(1.0f);
    EXPECT_NEAR(target->getPosition().x, 50.0f, 1e-3f);
    actions()->update(1.0f);
    EXPECT_NEAR(target->getPosition().x, 70.0f, 1e-3f);
    EXPECT_TRUE(node->isActionDoneOnce());
}

TEST_F(ActionTimelineTest, SeekingPutsTheWidgetInItsStateAtATime) {
    // Moves at frames 5 (x 0) and 10 (x 100); fades at frames 0 (255) and 20 (55); unit 0.1 s.
    readJson("seek.json", oneNode(R"({"frameid":5,"positionx":0,"positiony":0},
                                     {"frameid":10,"positionx":100,"positiony":0},
                                     {"frameid":0,"opacity":255},{"frameid":20,"opacity":55})"));
    ActionNode* node = firstNode(ActionManager::getInstance()->getActionByName("seek.json", "a"));
    const struct {
        float time;
        bool result;
        float x;
        int opacity;
    } cases[] = {
        {0.2f, true, 0.0f, 235},    // before the first move frame; the fade (last kind) is between
        {0.75f, true, 50.0f, 180},  // between frames of both kinds
        {1.0f, true, 100.0f, 155},  // on a move frame
        {2.0f, true, 100.0f, 55},   // after the last move frame: x stays; on the last fade frame
        {3.0f, false, 100.0f, 55},  // after every frame: nothing changes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(node->updateActionToTimeLine(c.time), c.result) << "time " << c.time;
        EXPECT_NEAR(target->getPosition().x, c.x, 1e-3f) << "time " << c.time;
        EXPECT_NEAR(target->getOpacity(), c.opacity, 1) << "time " << c.time;
    }

    // A single kind before its first frame: that frame's state, and false.
    readJson("seek.json", oneNode(R"({"frameid":5,"positionx":40,"positiony":0},{"frameid":10,"positionx":80})"));
    node = firstNode(ActionManager::getInstance()->getActionByName("seek.json", "a"));
    target->setPosition(KTPoint(-7.0f, 0.0f));
    EXPECT_FALSE(node->updateActionToTimeLine(0.0f));
    EXPECT_NEAR(target->getPosition().x, 40.0f, 1e-3f);
}

}  // namespace
