// Property readers of buttons and check boxes.

#include "armature/TextConversions.h"
#include "layout_toolkit/Button.h"
#include "layout_toolkit/CheckBox.h"
#include "layout_toolkit/ReaderSupport.h"
#include "layout_toolkit/WidgetReaders.h"

namespace kite::extension {

using namespace readers;
using ui::Button;
using ui::CheckBox;
using ui::Widget;

namespace {

// The editor's default title font.
constexpr const char* kEditorFont = "微软雅黑";

}  // namespace

KITE_READER_INSTANCE(ButtonReader)
KITE_READER_INSTANCE(CheckBoxReader)

// ---- buttons ----

void ButtonReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    // The shared widget properties go first and are read even when the cast below fails, so a
    // widget of another class still gets those.
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* button = dynamic_cast<Button*>(widget);
    if (!button) return;
    JsonDictHelper* d = dict();
    const bool scale9 = d->getBoolValue(options, "scale9Enable");
    // The flag is kept in a local because it also decides, after the textures, whether cap insets
    // and the scale9 size are read.
    button->setScale9Enabled(scale9);
    const Resource normal = jsonResource(options, "normalData");
    // An image that jsonResource does not mark for loading leaves the button's present texture
    // alone. The same holds for the pressed and disabled images.
    if (normal.load) button->loadTextureNormal(normal.nameOrNull(), normal.type);
    const Resource pressed = jsonResource(options, "pressedData");
    if (pressed.load) button->loadTexturePressed(pressed.nameOrNull(), pressed.type);
    const Resource disabled = jsonResource(options, "disabledData");
    if (disabled.load) button->loadTextureDisabled(disabled.nameOrNull(), disabled.type);
    if (scale9) {
        button->setCapInsets(KTRect(d->getFloatValue(options, "capInsetsX"), d->getFloatValue(options, "capInsetsY"),
                                    d->getFloatValue(options, "capInsetsWidth"),
                                    d->getFloatValue(options, "capInsetsHeight")));
        // Both members must be there. A file with only scale9Width keeps the size the button
        // already had.
        if (d->hasMember(options, "scale9Width") && d->hasMember(options, "scale9Height")) {
            button->setSize(KTSize(d->getFloatValue(options, "scale9Width"), d->getFloatValue(options, "scale9Height")));
        }
    }
    if (const char* text = d->getStringValue(options, "text")) button->setTitleText(text);
    // A missing channel counts as 255, so a file without title colours gives a white title, and
    // one with only textColorR 10 gives (10, 255, 255).
    button->setTitleColor(KTColor3B{lowByte(d->getIntValue(options, "textColorR", 255)),
                                    lowByte(d->getIntValue(options, "textColorG", 255)),
                                    lowByte(d->getIntValue(options, "textColorB", 255))});
    // Size and font are set on each JSON read, with 14 and the editor's font standing in for
    // missing members. The binary reader sets them only when the file holds the keys.
    button->setTitleFontSize(d->getFloatValue(options, "fontSize", 14.0f));
    button->setTitleFontName(d->getStringValue(options, "fontName", kEditorFont));
    setColorPropsFromJsonDictionary(widget, options);
}

// Attributes come one at a time. What stands alone, such as an image or the text, is applied at
// once; cap insets, the scale9 size and the title colour need several attributes, so they collect
// in locals and are applied after the walk.
void ButtonReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    WidgetReader::setPropsFromBinary(widget, reader, options);
    auto* button = dynamic_cast<Button*>(widget);
    if (!button) return;
    KTRect capInsets;
    KTSize scale9Size;
    int title[3] = {255, 255, 255};
    readBinaryAttributes(widget, reader, options, [&](const KlbNode* attribute, const char* key, const char* value) {
        if (is(key, "scale9Enable")) {
            button->setScale9Enabled(textToBool(value));
        } else if (is(key, "normalData")) {
            const BinaryResource resource = binaryResource(reader, attribute);
            button->loadTextureNormal(resource.name.c_str(), resource.type);
        } else if (is(key, "pressedData")) {
            const BinaryResource resource = binaryResource(reader, attribute);
            button->loadTexturePressed(resource.name.c_str(), resource.type);
        } else if (is(key, "disabledData")) {
            const BinaryResource resource = binaryResource(reader, attribute);
            button->loadTextureDisabled(resource.name.c_str(), resource.type);
        } else if (is(key, "text")) {
            button->setTitleText(value);
        } else if (is(key, "scale9Width")) {
            scale9Size.width = textToFloat(value);
        } else if (is(key, "scale9Height")) {
            scale9Size.height = textToFloat(value);
        } else if (is(key, "textColorR")) {
            title[0] = textToInt(value);
        } else if (is(key, "textColorG")) {
            title[1] = textToInt(value);
        } else if (is(key, "textColorB")) {
            title[2] = textToInt(value);
        } else if (is(key, "fontSize")) {
            button->setTitleFontSize(textToFloat(value));
        } else if (is(key, "fontName")) {
            button->setTitleFontName(value);
        } else {
            // A key not matched above lands here, so readCapInset is also handed keys that are no
            // cap inset.
            readCapInset(key, value, capInsets);
        }
    });
    endBinaryProperties(widget);
    // The walk has already stored the flag on the button, so its place among the attributes does
    // not matter. The scale9 size is set after endBinaryProperties and is the last size this
    // method gives the button.
    if (button->isScale9Enabled()) {
        button->setCapInsets(capInsets);
        button->setSize(scale9Size);
    }
    button->setTitleColor(KTColor3B{lowByte(title[0]), lowByte(title[1]), lowByte(title[2])});
}

// ---- check boxes ----

namespace {

using CheckBoxLoader = void (CheckBox::*)(const char*, int);

// Ties an attribute key to the CheckBox member function that loads its image.
struct CheckBoxImage {
    const char* key;
    CheckBoxLoader load;
};

// Both check box readers walk this table, so one new entry here makes an image readable from JSON
// and binary alike. Keys must stay unique: the binary reader stops at the first match.
constexpr CheckBoxImage kCheckBoxImages[] = {
    {"backGroundBoxData", &CheckBox::loadTextureBackGround},
    {"backGroundBoxSelectedData", &CheckBox::loadTextureBackGroundSelected},
    {"frontCrossData", &CheckBox::loadTextureFrontCross},
    {"backGroundBoxDisabledData", &CheckBox::loadTextureBackGroundDisabled},
    {"frontCrossDisabledData", &CheckBox::loadTextureFrontCrossDisabled},
};

}  // namespace

void CheckBoxReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* box = dynamic_cast<CheckBox*>(widget);
    if (!box) return;
    for (const CheckBoxImage& image : kCheckBoxImages) {
        const Resource resource = jsonResource(options, image.key);
        if (resource.load) (box->*image.load)(resource.nameOrNull(), resource.type);
    }
    setColorPropsFromJsonDictionary(widget, options);
}

void CheckBoxReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    auto* box = dynamic_cast<CheckBox*>(widget);
    // A check box does not pass through WidgetReader::setPropsFromBinary; its walk is the
    // readBinaryAttributes call below, closed by endBinaryProperties. Another widget gets the
    // shared reader instead.
    if (!box) {
        WidgetReader::setPropsFromBinary(widget, reader, options);
        return;
    }
    readBinaryAttributes(widget, reader, options, [&](const KlbNode* attribute, const char* key, const char*) {
        for (const CheckBoxImage& image : kCheckBoxImages) {
            if (!is(key, image.key)) continue;
            const BinaryResource resource = binaryResource(reader, attribute);
            (box->*image.load)(resource.name.c_str(), resource.type);
            break;
        }
    });
    endBinaryProperties(widget);
}

}  // namespace kite::extension
