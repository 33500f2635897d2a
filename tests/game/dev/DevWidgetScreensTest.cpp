// The developer screens of the widgets in the real window: typed text, Backspace and Enter
// reach a text field through the shell, and the shapes, clipping and control screens draw.

#include <SDL.h>

#include <cstring>

#include "base/KTArray.h"

#include "extensions/KTControlButton.h"
#include "game/dev/DevWidgetScenes.h"
#include "game/play/GamePlayTest.h"

namespace kite::test {
namespace {

// Puts made-up SDL events in the queue and lets the shell handle them as real input. They take
// effect only when a frame runs, so each push is followed by frames(1) before the result is
// checked.
class DevWidgetScreensTest : public GamePlayTest {
protected:
    // Looks only at the scene's direct children and returns the first of type T, or null when that
    // screen is not open.
    template <typename T>
    T* openedScreen() {
        KTArray* children = scene()->getChildren();
        for (uint32_t i = 0; children && i < children->count(); ++i) {
            if (auto* layer = dynamic_cast<T*>(children->objectAtIndex(i))) return layer;
        }
        return nullptr;
    }
    static void pushText(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // The event starts zeroed and the copy leaves out the last byte, so the text stays
        // terminated even when it is cut.
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    static void pushKey(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
};

TEST_F(DevWidgetScreensTest, TypedTextEditsTheClickedFieldUntilEnter) {
    if (!m_skip.empty()) GTEST_SKIP() << m_skip;
    DevTextFieldLayer::openAtNextFrame();
    // The screen is opened during a coming frame, so it cannot be found before frames have run.
    frames(2);
    DevTextFieldLayer* screen = openedScreen<DevTextFieldLayer>();
    ASSERT_NE(screen, nullptr);
    KTTextFieldTTF* name = screen->field(0);
    EXPECT_FALSE(SDL_IsTextInputActive());

    click(name->getParent()->convertToWorldSpace(name->getPosition()));
    EXPECT_EQ(KTIMEDispatcher::sharedDispatcher()->getKeyboardOwner(), name);
    EXPECT_TRUE(SDL_IsTextInputActive());
    pushText("\xC3\xA9\xF0\x9F\x98\x80");  // é and an emoji
    frames(1);
    EXPECT_STREQ(name->getString(), "\xC3\xA9\xF0\x9F\x98\x80");
    // The count is in characters, not bytes: é takes two bytes and the emoji four, yet together
    // they count as 2.
    EXPECT_EQ(name->getCharCount(), 2);
    pushKey(SDLK_BACKSPACE);
    frames(1);
    // One Backspace removes all four bytes of the emoji; removing a single byte would leave broken
    // UTF-8.
    EXPECT_STREQ(name->getString(), "\xC3\xA9");

    pushKey(SDLK_RETURN);
    frames(1);
    EXPECT_EQ(KTIMEDispatcher::sharedDispatcher()->getKeyboardOwner(), nullptr);
    EXPECT_FALSE(SDL_IsTextInputActive());
    // With no keyboard owner after Enter, typed text must not reach the field, which therefore
    // still holds é.
    pushText("x");
    frames(1);
    EXPECT_STREQ(name->getString(), "\xC3\xA9");

    // The secure field shows bullets.
    KTTextFieldTTF* password = screen->field(1);
    click(password->getParent()->convertToWorldSpace(password->getPosition()));
    pushText("ab");
    frames(1);
    // The field keeps the real text and only the shown text is masked, with one three-byte bullet
    // per character.
    EXPECT_STREQ(password->getString(), "ab");
    EXPECT_STREQ(password->getShownText(), "\xE2\x80\xA2\xE2\x80\xA2");
}

TEST_F(DevWidgetScreensTest, ClippingAndControlScreensRun) {
    if (!m_skip.empty()) GTEST_SKIP() << m_skip;
    DevClippingLayer::openAtNextFrame();
    frames(30);
    ASSERT_NE(openedScreen<DevClippingLayer>(), nullptr);
    // Taken out of the scene so that it does not stay there beside the controls screen opened
    // next.
    openedScreen<DevClippingLayer>()->removeFromParent();

    DevControlsLayer::openAtNextFrame();
    frames(2);
    DevControlsLayer* controls = openedScreen<DevControlsLayer>();
    ASSERT_NE(controls, nullptr);
    const unsigned rows = controls->table()->getDataSource()->getCellCount(controls->table());
    // The handler is called directly with a null sender, so it must not rely on one.
    controls->onInsert(nullptr, extension::kControlEventTouchUpInside);
    // Gives the row animation time to end; getAnimatedCell() is then null, and the removal starts
    // from a settled table.
    frames(20);
    EXPECT_EQ(controls->table()->getDataSource()->getCellCount(controls->table()), rows + 1);
    EXPECT_EQ(controls->table()->getAnimatedCell(), nullptr);
    controls->onRemove(nullptr, extension::kControlEventTouchUpInside);
    frames(20);
    EXPECT_EQ(controls->table()->getDataSource()->getCellCount(controls->table()), rows);
}

}  // namespace

}  // namespace kite::test
