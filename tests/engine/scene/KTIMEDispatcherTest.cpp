/*
 * Checks how the shared keyboard dispatcher passes ownership between text delegates and where
 * typed text ends up. Recording delegates attach and detach themselves, while the tests feed text
 * and keyboard notices straight into the dispatcher. The dispatcher outlives a single test, so
 * both tests finish with no owner left.
 */
#include <gtest/gtest.h>

#include <string>

#include "scene/KTIMEDispatcher.h"

using namespace kite;

namespace {

class Field : public KTIMEDelegate {
public:
    bool canAttachToIME() override { return canAttach; }
    bool canDetachFromIME() override { return canDetach; }
    void onAttachedToIME() override { ++attached; }
    void onDetachedFromIME() override { ++detached; }
    void insertText(const char* text, int length) override { typed.append(text, static_cast<size_t>(length)); }
    void deleteBackward() override {
        // pop_back() on an empty string is undefined, so a delete with nothing typed does nothing.
        if (!typed.empty()) typed.pop_back();
    }
    void onKeyboardWillShow(KTIMEKeyboardNotificationInfo&) override { ++shows; }

    bool canAttach = true;
    bool canDetach = true;
    int attached = 0;
    int detached = 0;
    int shows = 0;
    std::string typed;
};

KTIMEDispatcher* ime() { return KTIMEDispatcher::sharedDispatcher(); }

TEST(IMEDispatcherTest, OwnershipPassesOnlyWhenBothSidesAgree) {
    Field a, b;
    b.canAttach = false;
    EXPECT_TRUE(a.attachToIME());
    EXPECT_FALSE(b.attachToIME());  // b refuses: a stays attached
    EXPECT_EQ(ime()->getKeyboardOwner(), &a);

    b.canAttach = true;
    a.canDetach = false;
    EXPECT_FALSE(b.attachToIME());  // the owner refuses to let go
    a.canDetach = true;
    EXPECT_TRUE(b.attachToIME());
    EXPECT_EQ(a.detached, 1);
    EXPECT_EQ(ime()->getKeyboardOwner(), &b);

    ime()->dispatchInsertText("hey", 3);
    ime()->dispatchInsertText("", 0);
    // Field would append from the null pointer, so the dispatcher has to drop this call itself.
    // "hey" less one delete leaves "he".
    ime()->dispatchInsertText(nullptr, 4);
    ime()->dispatchDeleteBackward();
    EXPECT_EQ(b.typed, "he");
    EXPECT_EQ(a.typed, "");

    KTIMEKeyboardNotificationInfo info;
    ime()->dispatchKeyboardWillShow(info);
    // b alone owns the keyboard, yet two notices are counted: they are not limited to the owner.
    EXPECT_EQ(a.shows + b.shows, 2);

    EXPECT_FALSE(a.detachFromIME());  // not the owner
    EXPECT_TRUE(b.detachFromIME());
    EXPECT_FALSE(ime()->hasKeyboardOwner());
}

TEST(IMEDispatcherTest, DestroyingTheOwnerClearsItAndLaterTextGoesNowhere) {
    {
        // Goes out of scope still attached, with no detachFromIME() call.
        Field field;
        ASSERT_TRUE(field.attachToIME());
    }
    EXPECT_FALSE(ime()->hasKeyboardOwner());
    ime()->dispatchInsertText("lost", 4);  // nothing to crash into
    ime()->dispatchDeleteBackward();
}

}  // namespace
