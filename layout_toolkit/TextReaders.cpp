// Property readers of the text widgets: labels, character-map labels, bitmap-font labels and
// text fields.

#include <algorithm>
#include <cctype>
#include <string>

#include "armature/TextConversions.h"
#include "layout_toolkit/Label.h"
#include "layout_toolkit/LabelAtlas.h"
#include "layout_toolkit/LabelBMFont.h"
#include "layout_toolkit/ReaderSupport.h"
#include "layout_toolkit/TextField.h"
#include "layout_toolkit/WidgetReaders.h"

namespace kite::extension {

using namespace readers;
using ui::Label;
using ui::LabelAtlas;
using ui::LabelBMFont;
using ui::TextField;
using ui::Widget;

KITE_READER_INSTANCE(LabelReader)
KITE_READER_INSTANCE(LabelAtlasReader)
KITE_READER_INSTANCE(LabelBMFontReader)
KITE_READER_INSTANCE(TextFieldReader)

namespace {

// The editor's defaults.
constexpr const char* kEditorFont = "微软雅黑";
// Stands in for the text of plain and bitmap-font labels when a JSON layout gives none; the binary
// readers do not use it.
constexpr const char* kLabelText = "Text Label";

// A font file next to the layout file when its name ends in ".ttf" (any case); any other name
// is a system font, used as it is.
std::string jsonFontName(const char* name) {
    // "Title.ttf" gives the extension ".TTF" and gets the layout directory in front; "Arial" has
    // no dot and "Title.otf" another extension, so both come back unchanged. `name` must not be
    // null, which is why the caller passes a default font.
    const std::string font = name;
    const size_t dot = font.rfind('.');
    if (dot == std::string::npos) return font;
    std::string extension = font.substr(dot);
    // Each character goes to toupper as an unsigned char, because a negative value other than EOF
    // would be undefined there.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return extension == ".TTF" ? layoutFileDirectory() + font : font;
}

}  // namespace

// ---- labels ----

void LabelReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    // The common properties are read before the type check, so a widget that is not a Label still
    // gets them and only the label's own part is skipped.
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* label = dynamic_cast<Label*>(widget);
    if (!label) return;
    JsonDictHelper* d = dict();
    label->setTouchScaleEnabled(d->getBoolValue(options, "touchScaleEnable"));
    label->setText(d->getStringValue(options, "text", kLabelText));
    label->setFontSize(d->getIntValue(options, "fontSize", 20));
    label->setFontName(jsonFontName(d->getStringValue(options, "fontName", kEditorFont)).c_str());
    // The area is set only when both sides are present; one side alone is ignored here, whereas
    // the binary reader accepts each by itself.
    if (d->hasMember(options, "areaWidth") && d->hasMember(options, "areaHeight")) {
        label->setTextAreaSize(KTSize(d->getFloatValue(options, "areaWidth"), d->getFloatValue(options, "areaHeight")));
    }
    // Alignments are touched only when the layout names them; otherwise the label keeps its
    // current ones.
    if (d->hasMember(options, "hAlignment")) label->setTextHorizontalAlignment(d->getIntValue(options, "hAlignment"));
    if (d->hasMember(options, "vAlignment")) label->setTextVerticalAlignment(d->getIntValue(options, "vAlignment"));
    setColorPropsFromJsonDictionary(widget, options);
}

void LabelReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    auto* label = dynamic_cast<Label*>(widget);
    if (!label) {
        // A widget of another type is handed to the base reader, which knows nothing of the label
        // keys below.
        WidgetReader::setPropsFromBinary(widget, reader, options);
        return;
    }
    // The callback handles one attribute at a time, in the order they arrive. A key that is absent
    // leaves the label's value as it was, while the JSON reader fills in a default text, size and
    // font.
    readBinaryAttributes(widget, reader, options, [&](const KlbNode*, const char* key, const char* value) {
        if (is(key, "touchScaleEnable")) {
            label->setTouchScaleEnabled(textToBool(value));
        } else if (is(key, "text")) {
            label->setText(value);
        } else if (is(key, "fontSize")) {
            label->setFontSize(textToInt(value));
        } else if (is(key, "fontName")) {
            label->setFontName((layoutFileDirectory() + value).c_str());
        } else if (is(key, "areaWidth")) {
            // Width and height arrive as separate attributes, so each keeps the other side. From 0
            // by 0, a width of 200 gives 200 by 0 and a height of 50 then gives 200 by 50; the
            // reverse order ends the same.
            label->setTextAreaSize(KTSize(textToFloat(value), label->getTextAreaSize().height));
        } else if (is(key, "areaHeight")) {
            label->setTextAreaSize(KTSize(label->getTextAreaSize().width, textToFloat(value)));
        } else if (is(key, "hAlignment")) {
            label->setTextHorizontalAlignment(textToInt(value));
        } else if (is(key, "vAlignment")) {
            label->setTextVerticalAlignment(textToInt(value));
        }
    });
    endBinaryProperties(widget);
}

// ---- character-map labels ----

void LabelAtlasReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* label = dynamic_cast<LabelAtlas*>(widget);
    if (!label) return;
    JsonDictHelper* d = dict();
    const rapidjson::Value& map = d->getSubDictionary(options, "charMapFileData");
    // The map can only be a file of its own. Without a path or a start character there is
    // nothing to show: the label keeps what it has.
    if (d->getIntValue(map, "resourceType") == 0) {
        const char* path = d->getStringValue(map, "path");
        const char* start = d->getStringValue(options, "startCharMap");
        // Neither value has a default, unlike the text and the cell size below, so both pointers
        // are tested before use.
        if (path && start) {
            // All five values go in with one call. Those the layout leaves out become the ten
            // digits and cells of 24 by 32.
            label->setProperties(d->getStringValue(options, "stringValue", "0123456789"),
                                 (layoutFileDirectory() + path).c_str(), d->getIntValue(options, "itemWidth", 24),
                                 d->getIntValue(options, "itemHeight", 32), start);
        }
    }
    setColorPropsFromJsonDictionary(widget, options);
}

void LabelAtlasReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    auto* label = dynamic_cast<LabelAtlas*>(widget);
    if (!label) {
        WidgetReader::setPropsFromBinary(widget, reader, options);
        return;
    }
    // The attributes come one by one, but setProperties needs the whole set, so they are gathered
    // here and applied after the loop.
    std::string stringValue, mapFile, start;
    float itemWidth = 0.0f, itemHeight = 0.0f;
    int type = 0;
    readBinaryAttributes(widget, reader, options, [&](const KlbNode* attribute, const char* key, const char* value) {
        if (is(key, "stringValue")) {
            stringValue = value;
        } else if (is(key, "charMapFileData")) {
            // The resource is read from the attribute node, not from `value`, because it carries
            // both a type and a name. The name is passed on as it comes, while the JSON reader
            // puts the layout directory in front of the path.
            const BinaryResource resource = binaryResource(reader, attribute);
            type = resource.type;
            mapFile = resource.name;
        } else if (is(key, "itemWidth")) {
            itemWidth = textToFloat(value);
        } else if (is(key, "itemHeight")) {
            itemHeight = textToFloat(value);
        } else if (is(key, "startCharMap")) {
            start = value;
        }
    });
    // Cells the file leaves out are 0 wide or high: the label refuses them and shows nothing.
    if (type == 0) {
        // The cell sizes are parsed as floats and turned into the whole numbers setProperties is
        // given only here.
        label->setProperties(stringValue.c_str(), mapFile.c_str(), floatToInt(itemWidth), floatToInt(itemHeight),
                             start.c_str());
    }
    endBinaryProperties(widget);
}

// ---- bitmap-font labels ----

void LabelBMFontReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* label = dynamic_cast<LabelBMFont*>(widget);
    if (!label) return;
    JsonDictHelper* d = dict();
    const rapidjson::Value& file = d->getSubDictionary(options, "fileNameData");
    // Only a font file of its own (type 0) with a path is loaded. In the other cases the label
    // keeps its font, and the text is still set below.
    if (d->getIntValue(file, "resourceType") == 0) {
        if (const char* path = d->getStringValue(file, "path")) label->setFntFile((layoutFileDirectory() + path).c_str());
    }
    label->setText(d->getStringValue(options, "text", kLabelText));
    setColorPropsFromJsonDictionary(widget, options);
}

void LabelBMFontReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    auto* label = dynamic_cast<LabelBMFont*>(widget);
    if (!label) {
        WidgetReader::setPropsFromBinary(widget, reader, options);
        return;
    }
    // Font and text are applied as their attributes arrive, so neither may rely on the other
    // having been set first.
    readBinaryAttributes(widget, reader, options, [&](const KlbNode* attribute, const char* key, const char* value) {
        if (is(key, "fileNameData")) {
            const BinaryResource resource = binaryResource(reader, attribute);
            if (resource.type == 0) label->setFntFile(resource.name.c_str());
        } else if (is(key, "text")) {
            label->setText(value);
        }
    });
    endBinaryProperties(widget);
}

// ---- text fields ----

void TextFieldReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* field = dynamic_cast<TextField*>(widget);
    if (!field) return;
    JsonDictHelper* d = dict();
    field->setPlaceHolder(d->getStringValue(options, "placeHolder", "inputs words here"));
    // Set before the limit and the mask are known; setMaxLength and the password setters below set
    // this text again, which applies them to it.
    field->setText(d->getStringValue(options, "text", "Text Field"));
    field->setFontSize(d->getIntValue(options, "fontSize", 20));
    field->setFontName(d->getStringValue(options, "fontName", kEditorFont));
    if (d->hasMember(options, "touchSizeWidth") && d->hasMember(options, "touchSizeHeight")) {
        field->setTouchSize(KTSize(d->getFloatValue(options, "touchSizeWidth"), d->getFloatValue(options, "touchSizeHeight")));
    }
    const bool maxLength = d->getBoolValue(options, "maxLengthEnable");
    // The switch goes before the length, because setMaxLength cuts the current text only while the
    // limit is on. With a length of 4, the default "Text Field" becomes "Text".
    field->setMaxLengthEnabled(maxLength);
    // With the limit off, the length in the layout is not read and the field keeps the one it had.
    if (maxLength) field->setMaxLength(d->getIntValue(options, "maxLength", 10));
    const bool password = d->getBoolValue(options, "passwordEnable");
    field->setPasswordEnabled(password);
    // Comes after the password switch and redraws the text with the new mask: "Text" shows as four
    // of them. A mask that is not a single printable character is ignored by the renderer, which
    // keeps its former one.
    if (password) field->setPasswordStyleText(d->getStringValue(options, "passwordStyleText", "*"));
    // The area has to follow the text, font, limit and password setters, since each of those
    // refits the renderer and would overwrite its dimensions. The alignment setters below do not
    // refit.
    if (d->hasMember(options, "areaWidth") && d->hasMember(options, "areaHeight")) {
        field->setTextAreaSize(KTSize(d->getFloatValue(options, "areaWidth"), d->getFloatValue(options, "areaHeight")));
    }
    if (d->hasMember(options, "hAlignment")) field->setTextHorizontalAlignment(d->getIntValue(options, "hAlignment"));
    if (d->hasMember(options, "vAlignment")) field->setTextVerticalAlignment(d->getIntValue(options, "vAlignment"));
    setColorPropsFromJsonDictionary(widget, options);
}

void TextFieldReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    auto* field = dynamic_cast<TextField*>(widget);
    if (!field) {
        WidgetReader::setPropsFromBinary(widget, reader, options);
        return;
    }
    // Setters run in the order of the attributes, and some depend on it: a length cuts text
    // already set only if the limit was switched on before, and text that arrives while the limit
    // is on is cut to the length known at that moment.
    readBinaryAttributes(widget, reader, options, [&](const KlbNode*, const char* key, const char* value) {
        if (is(key, "placeHolder")) {
            field->setPlaceHolder(value);
        } else if (is(key, "text")) {
            field->setText(value);
        } else if (is(key, "fontSize")) {
            field->setFontSize(textToInt(value));
        } else if (is(key, "fontName")) {
            field->setFontName(value);
        } else if (is(key, "touchSizeWidth")) {
            // As with a label's area, each side is stored with the other one kept, so the two
            // attributes may come in either order.
            field->setTouchSize(KTSize(textToFloat(value), field->getTouchSize().height));
        } else if (is(key, "touchSizeHeight")) {
            field->setTouchSize(KTSize(field->getTouchSize().width, textToFloat(value)));
        } else if (is(key, "maxLengthEnable")) {
            field->setMaxLengthEnabled(textToBool(value));
        } else if (is(key, "maxLength")) {
            field->setMaxLength(textToInt(value));
        } else if (is(key, "passwordEnable")) {
            // Sets the current text again, so text read earlier is masked at once; text read later
            // is masked by setText itself.
            field->setPasswordEnabled(textToBool(value));
        } else if (is(key, "passwordStyleText")) {
            field->setPasswordStyleText(value);
        }
    });
    endBinaryProperties(widget);
}

}  // namespace kite::extension
