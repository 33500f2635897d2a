// The text field's edits by characters (UTF-8 code points), its delegate, the keyboard it
// opens and closes, and what it shows.

#include "text/KTTextFieldTTF.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/SpriteTestSupport.h"
#include "platform/KTGLView.h"

using namespace kite;
using namespace kite::test;

namespace {

// Remembers whether the keyboard is open.
class KeyboardSurface : public KTGLViewSurface {
public:
    void getPixelSize(int* width, int* height) const override {
        *width = GLTestContext::kWidth;
        *height = GLTestContext::kHeight;
    }
    void present() override {}
    void setKeyboardFocus(bool focused) override { open = focused; }
    bool open = false;
};

KeyboardSurface g_surface;

// Refuses what it is told to, and can rewrite the field's text from inside a callback.
class Delegate : public KTTextFieldDelegate {
public:
    bool onFieldInsertText(KTTextFieldTTF* field, const char* text, int length) override {
        log.push_back("insert " + std::string(text, static_cast<size_t>(length)));
        if (rewriteTo) field->setString(rewriteTo);
        return refuseNewline && std::string(text, static_cast<size_t>(length)) == "\n";
    }
    bool onFieldDeleteBackward(KTTextFieldTTF* field, const char* text, int length) override {
        log.push_back("delete " + std::string(text, static_cast<size_t>(length)));
        if (rewriteTo) field->setString(rewriteTo);
        return false;
    }
    bool onFieldDetach(KTTextFieldTTF*) override { return keepKeyboard; }
    std::vector<std::string> log;
    const char* rewriteTo = nullptr;
    bool refuseNewline = false;
    bool keepKeyboard = false;
};

class KTTextFieldTTFTest : public SpriteGLTest {
protected:
    void SetUp() override {
        // The keyboard is seen through the view's surface: the one GL view takes this file's
        // surface in place of any other. Made before the live-object count starts.
        ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
        KTDirector* director = KTDirector::sharedDirector();
        if (KTEGLView* current = director->getOpenGLView()) {
            if (!s_attached) current->end();
            KTEGLView::createWithSurface(&g_surface);
        } else {
            KTEGLView* view = KTEGLView::createWithSurface(&g_surface);
            ASSERT_NE(view, nullptr);
            director->setOpenGLView(view);
        }
        s_attached = true;
        SpriteGLTest::SetUp();
        g_surface.open = false;
    }
    static inline bool s_attached = false;
    static KTTextFieldTTF* field() {
        auto* f = new KTTextFieldTTF();
        EXPECT_TRUE(f->initWithString("", "DejaVu Sans", 20));
        f->setPlaceHolder("name");
        f->autorelease();
        return f;
    }
};

const std::string kEmoji = "\xF0\x9F\x98\x80";      // U+1F600, four bytes
const std::string kAcute = "\xC3\xA9";               // é
const std::string kCombining = "e\xCC\x81";         // e + U+0301
const std::string kReplacement = "\xEF\xBF\xBD";    // U+FFFD

std::string replaced(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += kReplacement;
    return out;
}

TEST_F(KTTextFieldTTFTest, InsertsAndDeletesByCharacters) {
    struct Step {
        const char* what;
        std::string insert;  // empty: one Backspace
        std::string text;
        int count;
        bool keyboardOpen;
    };
    const std::vector<Step> steps = {
        {"ab, newline, cd: ab then the newline closes", std::string("ab\ncd", 5), "ab", 2, false},
        {"a four-byte emoji counts one", kEmoji, "ab" + kEmoji, 3, true},
        {"Backspace takes the whole emoji", "", "ab", 2, true},
        {"a, emoji, b then Backspace", kEmoji + "b", "ab" + kEmoji + "b", 4, true},
        {"", "", "ab" + kEmoji, 3, true},
        {"a combining mark is a character of its own", kCombining, "ab" + kEmoji + kCombining, 5, true},
        {"Backspace takes the mark only", "", "ab" + kEmoji + "e", 4, true},
        {"stray continuation byte", "\x80", "ab" + kEmoji + "e" + replaced(1), 5, true},
        {"truncated sequence", "\xE2\x82", "ab" + kEmoji + "e" + replaced(2), 6, true},
        {"overlong lead, stray byte, surrogate", "\xC0\xAF\xED\xA0\x80", "ab" + kEmoji + "e" + replaced(7), 11, true},
        {"F5 byte", "\xF5", "ab" + kEmoji + "e" + replaced(8), 12, true},
    };
    KTTextFieldTTF* f = field();
    ASSERT_TRUE(f->attachToIME());
    EXPECT_TRUE(g_surface.open);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.insert.empty()) {
            f->deleteBackward();
        } else {
            f->insertText(s.insert.data(), static_cast<int>(s.insert.size()));
        }
        if (i == 0) {
            EXPECT_FALSE(g_surface.open);
            ASSERT_TRUE(f->attachToIME());
        }
        EXPECT_EQ(std::string(f->getString()), s.text) << s.what;
        EXPECT_EQ(f->getCharCount(), s.count) << s.what;
        EXPECT_EQ(g_surface.open, s.keyboardOpen || i == 0) << s.what;
    }
    // Deleting everything leaves the placeholder; null and negative lengths insert nothing.
    while (f->getCharCount() > 0) f->deleteBackward();
    EXPECT_STREQ(f->getString(), "");
    EXPECT_STREQ(f->getShownText(), "name");
    f->insertText(nullptr, 3);
    f->insertText("abc", -1);
    EXPECT_EQ(f->getCharCount(), 0);
    EXPECT_TRUE(f->detachFromIME());
    EXPECT_FALSE(g_surface.open);
}

TEST_F(KTTextFieldTTFTest, SecureEntryPlaceholderAndShownText) {
    KTTextFieldTTF* f = field();
    EXPECT_STREQ(f->getShownText(), "name");
    const std::string typed = "a" + kAcute + kEmoji;
    f->setSecureTextEntry(true);
    f->insertText(typed.data(), static_cast<int>(typed.size()));
    EXPECT_EQ(std::string(f->getShownText()), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    EXPECT_EQ(std::string(f->getString()), typed);
    f->setPlaceHolder("other");
    EXPECT_EQ(std::string(f->getShownText()), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    f->setSecureTextEntry(false);
    EXPECT_EQ(std::string(f->getShownText()), typed);
    f->setString("x\xFFy");
    EXPECT_EQ(std::string(f->getString()), "x" + kReplacement + "y");
    f->setString(nullptr);
    EXPECT_STREQ(f->getShownText(), "other");
    EXPECT_EQ(f->getPlaceHolderColor().r, 127);
}

TEST_F(KTTextFieldTTFTest, DelegateRefusesOrRewritesSafely) {
    KTTextFieldTTF* f = field();
    Delegate d;
    f->setDelegate(&d);
    ASSERT_TRUE(f->attachToIME());

    // A delegate that takes the newline keeps the keyboard open.
    d.refuseNewline = true;
    f->insertText("hi\n", 3);
    EXPECT_STREQ(f->getString(), "hi");
    EXPECT_TRUE(g_surface.open);
    EXPECT_EQ(d.log, (std::vector<std::string>{"insert hi", "insert \n"}));

    // A delegate that changes the text inside its callback: the field edits what is there now.
    d.rewriteTo = "a";
    f->deleteBackward();
    EXPECT_STREQ(f->getString(), "");
    d.rewriteTo = "xyz";
    f->insertText("!", 1);
    EXPECT_STREQ(f->getString(), "xyz!");
    d.rewriteTo = nullptr;

    // A delegate that refuses the detach keeps the keyboard.
    d.keepKeyboard = true;
    EXPECT_FALSE(f->detachFromIME());
    EXPECT_TRUE(g_surface.open);
    d.keepKeyboard = false;
    f->setDelegate(nullptr);

    // A field destroyed while it owns the keyboard closes it.
    f->retain();
    KTAutoreleasePoolManager::sharedManager()->getCurrentPool()->clear();
    EXPECT_EQ(KTIMEDispatcher::sharedDispatcher()->getKeyboardOwner(), f);
    f->release();
    EXPECT_EQ(KTIMEDispatcher::sharedDispatcher()->getKeyboardOwner(), nullptr);
    EXPECT_FALSE(g_surface.open);
}

}  // namespace
