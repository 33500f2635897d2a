/*
 * Drives menus the way a player does: simulated fingers enter through the GL view, the touch
 * dispatcher offers them to the menu, and the menu selects an item and calls its handler on lift.
 * Most tests build the same two-item menu in a scene that the fixture enters by hand, then compare
 * the senders the handler recorded with the items expected. The last tests need no touches and
 * check row layout, image slots and label items directly. Items and images are plain sized nodes,
 * so expected positions follow from their sizes alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/KTArray.h"
#include "engine/scene/SceneTestFixture.h"
#include "engine/scene/TouchTestSupport.h"
#include "renderer/KTShaderCache.h"
#include "scene/KTLayer.h"
#include "scene/KTNodeRGBA.h"
#include "scene/KTScene.h"
#include "base/KTSet.h"
#include "scene/KTTouchDispatcher.h"
#include "scene/KTTouchHandler.h"
#include "text/KTLabelProtocol.h"
#include "text/KTMenu.h"
#include "text/KTMenuItem.h"

using namespace kite;

namespace {

// Records which item called it.
class Handler : public KTObject {
public:
    // Keeps the bare pointer without retaining it; the tests only compare it with an item's
    // address.
    void tapped(KTObject* sender) { calls.push_back(sender); }
    std::vector<KTObject*> calls;
};

// A label node that only keeps its text; its width follows the text (10 units a character).
class TestLabel : public KTNodeRGBA, public KTLabelProtocol {
public:
    // The pool takes over the reference from new, so a label that must last needs an owner such as
    // a menu item.
    static TestLabel* create(const char* text) {
        auto* label = new TestLabel();
        label->autorelease();
        label->setString(text);
        return label;
    }
    // The text must not be null. The width counts bytes, which equals characters for the ASCII
    // texts used here: "Play" becomes 40 x 20.
    void setString(const char* text) override {
        m_text = text;
        setContentSize(KTSize(10.0f * static_cast<float>(m_text.size()), 20.0f));
    }
    // The pointer is valid only until the next setString().
    const char* getString() const override { return m_text.c_str(); }

private:
    std::string m_text;
};

// A stand-alone node with nothing but a size, enough to serve as an item image because layout and
// hit areas need no texture.
KTNode* box(float w, float h) {
    KTNode* node = KTNode::create();
    node->setContentSize(KTSize(w, h));
    return node;
}

// Menus in a running scene, touched through the GL view: 320 x 480 pixels show the 640 x 960
// design, so design point (x, y from the bottom) is pixel (x / 2, (960 - y) / 2).
class MenuTest : public test::SceneTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::GLTestContext::ensure()) << test::GLTestContext::error();
        test::GLTestContext::makeCurrent();
        KTShaderCache::sharedShaderCache()->loadDefaultShaders();
        view = test::installTouchView();
        test::SceneTest::SetUp();
        // The test owns this reference until TearDown(), whereas the scene from create() has to be
        // retained to last as long.
        handler = new Handler();
        scene = KTScene::create();
        scene->retain();
    }
    void TearDown() override {
        scene->onExit();
        // The scene goes before the handler, because its items name the handler as their target.
        scene->release();
        handler->release();
        KTDirector::sharedDirector()->getTouchDispatcher()->removeAllDelegates();
        test::SceneTest::TearDown();
    }
    // Two 100 x 50 items side by side around the menu's origin, placed at the window centre.
    KTMenu* twoItemMenu() {
        // Only a has all three images, so only a can show the swap between normal and selected; b
        // has to work with its normal image alone.
        a = KTMenuItemSprite::create(box(100, 50), box(100, 50), box(100, 50), handler, menu_selector(Handler::tapped));
        b = KTMenuItemSprite::create(box(100, 50), nullptr, nullptr, handler, menu_selector(Handler::tapped));
        KTMenu* menu = KTMenu::createWithItems(a, b, nullptr);
        menu->alignItemsHorizontallyWithPadding(0);  // a over x -100..0, b over 0..100 from the centre
        scene->addChild(menu);
        // Entering the scene registers the menu with the dispatcher, so without this call no touch
        // would reach it.
        scene->onEnter();
        return menu;
    }
    // Design point to pixels.
    void down(intptr_t id, float x, float y) { test::fingerDown(view, id, x / 2, (960 - y) / 2); }
    void move(intptr_t id, float x, float y) { test::fingerMove(view, id, x / 2, (960 - y) / 2); }
    void up(intptr_t id, float x, float y) { test::fingerUp(view, id, x / 2, (960 - y) / 2); }

    KTEGLView* view = nullptr;
    Handler* handler = nullptr;
    KTScene* scene = nullptr;
    KTMenuItemSprite* a = nullptr;
    KTMenuItemSprite* b = nullptr;
};

constexpr float kCx = 320, kCy = 480;  // the window centre

TEST_F(MenuTest, ATapOnAnItemCallsItsHandlerWithTheItem) {
    KTMenu* menu = twoItemMenu();
    // Design point (270, 480) is pixel (135, 240), the middle of a. Selection happens on touch
    // down, the call only on lift.
    down(1, kCx - 50, kCy);
    EXPECT_EQ(menu->getState(), KTMenu::kStateTrackingTouch);
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(a->getNormalImage()->isVisible());
    EXPECT_TRUE(a->getSelectedImage()->isVisible());
    up(1, kCx - 50, kCy);
    EXPECT_EQ(handler->calls, std::vector<KTObject*>{a});
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(a->getNormalImage()->isVisible());
    EXPECT_EQ(menu->getState(), KTMenu::kStateWaiting);
}

TEST_F(MenuTest, TrackingFollowsTheFingerAndTheItemUnderItOnLiftWins) {
    twoItemMenu();
    // Slide from a to b: b is called, not a.
    down(1, kCx - 50, kCy);
    // The same finger crosses from a's middle to b's, so the selection has to move with it before
    // the lift.
    move(1, kCx + 50, kCy);
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    up(1, kCx + 50, kCy);
    EXPECT_EQ(handler->calls, std::vector<KTObject*>{b});

    // Slide off every item and lift elsewhere: nothing is called, nothing stays selected.
    handler->calls.clear();
    down(2, kCx - 50, kCy);
    // The items reach only 25 units above the centre, so 200 is well outside both.
    move(2, kCx - 50, kCy + 200);
    up(2, kCx - 50, kCy + 200);
    EXPECT_TRUE(handler->calls.empty());
    EXPECT_FALSE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
}

TEST_F(MenuTest, TouchesTheMenuDoesNotClaimFallThroughToLayersBelow) {
    // A layer at the default priority sees what the menu (at -128) leaves.
    KTLayer* below = KTLayer::create();
    below->setTouchMode(kTouchesOneByOne);
    below->setTouchEnabled(true);
    scene->addChild(below);
    KTMenu* menu = twoItemMenu();
    auto* dispatcher = KTDirector::sharedDirector()->getTouchDispatcher();
    // Looked up after twoItemMenu() has entered the scene with the layer in it. The cast relies on
    // the one-by-one mode chosen above.
    auto* belowHandler = static_cast<KTTargetedTouchHandler*>(dispatcher->findHandler(below));
    ASSERT_NE(belowHandler, nullptr);

    struct Case {
        const char* name;
        std::function<void()> prepare;
        float x;
        bool menuClaims;
    };
    const std::vector<Case> cases = {
        {"on an item", [] {}, kCx - 50, true},
        {"beside the items", [] {}, kCx + 200, false},
        {"on a disabled item", [&] { a->setEnabled(false); }, kCx - 50, false},
        {"on an invisible item", [&] { a->setVisible(false); }, kCx - 50, false},
        {"menu disabled", [&] { menu->setEnabled(false); }, kCx - 50, false},
        {"invisible parent", [&] { scene->setVisible(false); }, kCx - 50, false},
    };
    intptr_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undo what the previous case changed, so that each case tests one condition alone.
        a->setEnabled(true);
        a->setVisible(true);
        menu->setEnabled(true);
        scene->setVisible(true);
        c.prepare();
        down(++id, c.x, kCy);
        // Read while the finger is still down. Five cases in a row expect exactly 1, so a lift
        // must also drop the layer's claim.
        EXPECT_EQ(belowHandler->getClaimedTouches()->count(), c.menuClaims ? 0 : 1);
        up(id, c.x, kCy);
    }
    // Of the six taps only the first reached an enabled, visible item in an enabled menu.
    EXPECT_EQ(handler->calls, std::vector<KTObject*>{a});
}

TEST_F(MenuTest, AScaledItemIsHitOverItsScaledArea) {
    twoItemMenu();
    b->setScale(2.0f);  // b (centred at x + 50) now spans x 0..200 from the centre
    // Unscaled, b covers x 0..100 and y -25..25, so (140, 40) misses it in both directions; at
    // scale 2 it covers x 0..200 and y -50..50.
    down(1, kCx + 140, kCy + 40);
    up(1, kCx + 140, kCy + 40);
    EXPECT_EQ(handler->calls, std::vector<KTObject*>{b});
}

TEST_F(MenuTest, LeavingTheSceneOrLosingTheItemWhileTrackingClearsTheSelection) {
    KTMenu* menu = twoItemMenu();
    down(1, kCx - 50, kCy);
    // The tracked item disappears under the finger, so the menu must forget it, or the lift would
    // activate an item it no longer holds.
    menu->removeChild(a);
    EXPECT_EQ(menu->getSelectedItem(), nullptr);
    up(1, kCx - 50, kCy);
    EXPECT_TRUE(handler->calls.empty());

    down(2, kCx + 50, kCy);
    // Leaving in the middle of a touch has to deselect b, end the tracking and unregister the
    // menu, so the later lift finds no menu to act on.
    scene->onExit();
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(menu->getState(), KTMenu::kStateWaiting);
    EXPECT_EQ(KTDirector::sharedDirector()->getTouchDispatcher()->findHandler(menu), nullptr);
    up(2, kCx + 50, kCy);
    // Entering again shows that registration comes back, and it pairs with the onExit() in
    // TearDown().
    scene->onEnter();
    EXPECT_NE(KTDirector::sharedDirector()->getTouchDispatcher()->findHandler(menu), nullptr);
}

TEST_F(MenuTest, AlignsItemsInACentredRow) {
    KTMenu* menu = KTMenu::createWithItems(KTMenuItemSprite::create(box(100, 10), nullptr, nullptr, nullptr, nullptr),
                                           KTMenuItemSprite::create(box(50, 10), nullptr, nullptr, nullptr, nullptr),
                                           nullptr);
    // The row is 100 + 10 + 50 = 160 wide and starts at -80. The first centre is -80 + 50 = -30,
    // the second -80 + 100 + 10 + 25 = 55.
    menu->alignItemsHorizontallyWithPadding(10);
    auto* first = static_cast<KTNode*>(menu->getChildren()->objectAtIndex(0));
    auto* second = static_cast<KTNode*>(menu->getChildren()->objectAtIndex(1));
    EXPECT_FLOAT_EQ(first->getPositionX(), -30);
    EXPECT_FLOAT_EQ(second->getPositionX(), 55);
    EXPECT_FLOAT_EQ(second->getPositionY(), 0);
    EXPECT_EQ(menu->getTouchPriority(), -128);
    // The z order follows the order in which the items were passed.
    EXPECT_EQ(first->getZOrder(), 0);
    EXPECT_EQ(second->getZOrder(), 1);
}

TEST_F(MenuTest, ImageSettersKeepOneImagePerSlot) {
    KTNode* normal = box(100, 50);
    KTNode* selected = box(100, 50);
    KTNode* disabled = box(100, 50);
    auto* item = KTMenuItemSprite::create(normal, selected, disabled, nullptr, nullptr);
    EXPECT_EQ(item->getChildrenCount(), 3u);
    EXPECT_EQ(item->getContentSize().width, 100);

    // The image already in a slot, the normal image elsewhere, or a null normal: no change.
    item->setSelectedImage(selected);
    item->setDisabledImage(disabled);
    // Each image is a child of the item, and one node cannot fill two slots.
    item->setSelectedImage(normal);
    item->setNormalImage(nullptr);
    EXPECT_EQ(item->getChildrenCount(), 3u);
    EXPECT_EQ(item->getSelectedImage(), selected);
    EXPECT_EQ(item->getNormalImage(), normal);
    EXPECT_EQ(selected->getParent(), item);

    // Replacing takes the old one out; a new normal image brings its size.
    KTNode* bigger = box(120, 60);
    item->setNormalImage(bigger);
    EXPECT_EQ(normal->getParent(), nullptr);
    EXPECT_EQ(item->getContentSize().width, 120);
    EXPECT_EQ(item->getChildByTag(KTMenuItemSprite::kNormalTag), bigger);
    // Unlike the normal slot, this one may be emptied, leaving the normal and disabled images as
    // the two children.
    item->setSelectedImage(nullptr);
    EXPECT_EQ(item->getChildrenCount(), 2u);

    // Disabled shows the disabled image alone.
    item->setEnabled(false);
    EXPECT_FALSE(bigger->isVisible());
    EXPECT_TRUE(disabled->isVisible());
    item->setEnabled(true);
    EXPECT_TRUE(bigger->isVisible());
    EXPECT_FALSE(disabled->isVisible());
}

TEST_F(MenuTest, LabelItemsShowAnyLabelAndTakeItsSize) {
    TestLabel* label = TestLabel::create("Play");
    auto* item = KTMenuItemLabel::create(label, handler, menu_selector(Handler::tapped));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentSize().width, 40);
    // Changing the text through the item also refreshes the item's own size: 8 characters make 80.
    item->setString("Settings");
    EXPECT_STREQ(item->getString(), "Settings");
    EXPECT_EQ(item->getContentSize().width, 80);
    item->setEnabled(false);
    EXPECT_EQ(label->getColor().r, 126);
    item->activate();  // disabled: nothing
    item->setEnabled(true);
    EXPECT_EQ(label->getColor().r, 255);
    item->activate();
    // Two activations give one call, and the sender is the item rather than its label.
    EXPECT_EQ(handler->calls, std::vector<KTObject*>{item});

    // A plain node does not implement the label protocol, so creation yields null instead of an
    // item without text.
    EXPECT_EQ(KTMenuItemLabel::create(box(10, 10)), nullptr);  // not a label
}

}  // namespace
