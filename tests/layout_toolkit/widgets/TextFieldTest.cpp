// The text field: the length limit cut after whole UTF-8 characters, the mask, the events of
// a frame, the touch that attaches it, and the clone.

#include "layout_toolkit/TextField.h"

#include <cstring>

#include "base/KTTextUtils.h"
#include "layout_toolkit/widgets/WidgetTestSupport.h"
#include "scene/KTIMEDispatcher.h"

namespace kite::test {
namespace {

using ui::TextField;
using ui::UIKTTextField;

// Joins the number of each event it hears to one string, with a space between, so that a test
// checks the kinds, the count and the order in a single comparison.
class FieldLog : public KTObject {
public:
    void onEvent(KTObject* sender, ui::TextFieldEventType type) {
        (void)sender;
        text += (text.empty() ? "" : " ") + std::to_string(type);
    }
    std::string text;
};

class TextFieldTest : public WidgetTest {
protected:
    // A character cut in half would be changed by the sanitiser, so text that comes back the same
    // holds whole characters only.
    static bool validUtf8(const std::string& text) { return utf8Sanitized(text.data(), text.size()) == text; }
};

TEST_F(TextFieldTest, TheLimitCutsAfterWholeCharacters) {
    // Limits count characters, not bytes: in the second row four of the five characters fit, 12
    // bytes of 15. In the fifth, "x" uses one of four places, so the two-, three- and four-byte
    // characters fit and the last "b" is dropped. That "b" is a literal of its own because it is a
    // hex digit and would otherwise be read as part of the escape before it.
    const struct {
        int limit;
        const char* current;
        const char* typed;
        const char* expected;
    } table[] = {
        {5, "abc", "defg", "abcde"},
        {4, "", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x96\x87\xE5\xAD\x97",  // five three-byte characters
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x96\x87"},
        {3, "", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9"},  // "éééé" with room for three
        {2, "a", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},         // four-byte characters
        {4, "x", "\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80" "b", "x\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"},
        {2, "ab", "c", "ab"},
    };
    for (const auto& row : table) {
        TextField* field = TextField::create();
        field->setText(row.current);
        field->setMaxLengthEnabled(true);
        field->setMaxLength(row.limit);
        // The length handed over is in bytes, while the limit set above is in characters.
        field->getTextFieldRenderer()->insertText(row.typed, static_cast<int>(std::strlen(row.typed)));
        const std::string got = field->getStringValue();
        EXPECT_EQ(got, row.expected) << "limit " << row.limit << " + " << row.typed;
        EXPECT_TRUE(validUtf8(got));
    }

    // Setting a text keeps its first characters up to the limit: four three-byte ones of five.
    TextField* field = TextField::create();
    field->setMaxLengthEnabled(true);
    field->setMaxLength(4);
    field->setText("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x96\x87\xE5\xAD\x97");
    EXPECT_EQ(std::strlen(field->getStringValue()), 12u);
    field->setText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_STREQ(field->getStringValue(), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
}

TEST_F(TextFieldTest, TheMaskShowsOnePerCharacter) {
    TextField* field = TextField::create();
    UIKTTextField* renderer = field->getTextFieldRenderer();
    field->setPasswordEnabled(true);
    renderer->insertText("secret", 6);
    EXPECT_STREQ(field->getStringValue(), "secret");
    EXPECT_STREQ(renderer->getShownText(), "******");

    // Two characters, none, a space and a two-byte character are all refused, and the star stays.
    for (const char* refused : {"ab", "", " ", "\xC3\xA9"}) {
        field->setPasswordStyleText(refused);
        EXPECT_STREQ(renderer->getPasswordStyleText(), "*") << refused;
    }
    field->setPasswordStyleText("#");
    EXPECT_STREQ(renderer->getShownText(), "######");

    // At the limit further typing is refused and the masks stay.
    field->setMaxLengthEnabled(true);
    // A lower limit also cuts text that is already there: six characters become five with no
    // typing in between.
    field->setMaxLength(5);
    EXPECT_STREQ(field->getStringValue(), "secre");
    renderer->insertText("x", 1);
    EXPECT_STREQ(field->getStringValue(), "secre");
    EXPECT_STREQ(renderer->getShownText(), "#####");

    // Emptied, the placeholder shows again.
    for (int i = 0; i < 5; ++i) renderer->deleteBackward();
    // No placeholder is set in this test, so this is the field's own default.
    EXPECT_STREQ(renderer->getShownText(), "input words here");
}

TEST_F(TextFieldTest, EventsComeOncePerFrameAndAReturnDetaches) {
    TextField* field = TextField::create();
    field->setPosition(KTPoint(100, 100));
    FieldLog log;
    field->addEventListenerTextField(&log, textfieldeventselector(FieldLog::onEvent));
    TouchGroup* group = TouchGroup::create();
    group->addWidget(field);
    // Called by hand, since the group is put in no scene here; the onExit below is its pair.
    group->onEnter();

    Finger finger;
    finger.down(100, 100);
    finger.up();
    EXPECT_EQ(KTIMEDispatcher::sharedDispatcher()->getKeyboardOwner(), field->getTextFieldRenderer());
    UIKTTextField* renderer = field->getTextFieldRenderer();
    renderer->insertText("a", 1);
    renderer->insertText("b", 1);
    renderer->deleteBackward();
    field->update(1.0f / 60.0f);
    // Events wait for update: 0 for the attach, 2 for the insertions and 3 for the deletion. Two
    // characters were typed, yet 2 stands there once.
    EXPECT_EQ(log.text, "0 2 3");

    log.text.clear();
    // A line break ends the input and does not become part of the text, which stays "a".
    renderer->insertText("\n", 1);
    EXPECT_STREQ(field->getStringValue(), "a");
    EXPECT_EQ(log.text, "") << "reported at the next frame";
    field->update(1.0f / 60.0f);
    EXPECT_EQ(log.text, "1");
    EXPECT_EQ(KTIMEDispatcher::sharedDispatcher()->getKeyboardOwner(), nullptr);

    // Setting a text: an insertion only with the mask on.
    log.text.clear();
    field->setText("plain");
    field->update(1.0f / 60.0f);
    EXPECT_EQ(log.text, "");
    // No text is set here: switching the mask on is enough for event 2 at the next update.
    field->setPasswordEnabled(true);
    field->update(1.0f / 60.0f);
    EXPECT_EQ(log.text, "2");
    group->onExit();

    auto* copy = dynamic_cast<TextField*>(field->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->getStringValue(), "plain");
    EXPECT_STREQ(copy->getTextFieldRenderer()->getPlaceHolder(), "input words here");
    EXPECT_TRUE(copy->isPasswordEnabled());
}

}  // namespace
}  // namespace kite::test
