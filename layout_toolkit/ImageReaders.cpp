// Property readers of image views, loading bars and sliders.

#include "armature/TextConversions.h"
#include "layout_toolkit/ImageView.h"
#include "layout_toolkit/LoadingBar.h"
#include "layout_toolkit/ReaderSupport.h"
#include "layout_toolkit/Slider.h"
#include "layout_toolkit/WidgetReaders.h"

namespace kite::extension {

using namespace readers;
using ui::ImageView;
using ui::LoadingBar;
using ui::Slider;
using ui::Widget;

// Turns the options of image views, loading bars and sliders into setter calls, from JSON or from
// the binary container. The JSON methods look each key up by name, so the code itself fixes the
// order of the setters and gives missing keys their defaults. The binary methods take attributes
// in the order readBinaryAttributes hands them over, so values that need the rest in place are
// gathered in locals and applied after the walk. A widget that is not of the expected class gets
// only what the base reader sets.
KITE_READER_INSTANCE(ImageViewReader)
KITE_READER_INSTANCE(LoadingBarReader)
KITE_READER_INSTANCE(SliderReader)

namespace {

// JSON cap insets: (0, 0, 1, 1) unless the file says otherwise.
KTRect jsonCapInsets(const rapidjson::Value& options) {
    JsonDictHelper* d = dict();
    return KTRect(d->getFloatValue(options, "capInsetsX"), d->getFloatValue(options, "capInsetsY"),
                  d->getFloatValue(options, "capInsetsWidth", 1.0f), d->getFloatValue(options, "capInsetsHeight", 1.0f));
}

}  // namespace

// ---- image views ----

void ImageViewReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    // The common properties go in first, so a widget that fails the cast below still has them.
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* image = dynamic_cast<ImageView*>(widget);
    if (!image) return;
    JsonDictHelper* d = dict();
    // The image is loaded before the scale-9 switch. That order works because ImageView keeps the
    // file name and loads it again into the new renderer when the mode changes.
    const Resource file = jsonResource(options, "fileNameData");
    if (file.load) image->loadTexture(file.nameOrNull(), file.type);
    // A missing key means a plain image.
    const bool scale9 = d->hasMember(options, "scale9Enable") && d->getBoolValue(options, "scale9Enable");
    image->setScale9Enabled(scale9);
    if (scale9) {
        // Only a scale-9 image takes its size from these keys. With scale9Width 120 and no
        // scale9Height the size becomes 120 by 80.
        image->setSize(KTSize(d->getFloatValue(options, "scale9Width", 80.0f), d->getFloatValue(options, "scale9Height", 80.0f)));
        image->setCapInsets(jsonCapInsets(options));
    }
    setColorPropsFromJsonDictionary(widget, options);
}

void ImageViewReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    WidgetReader::setPropsFromBinary(widget, reader, options);
    auto* image = dynamic_cast<ImageView*>(widget);
    if (!image) return;
    // The four inset parts arrive as separate attributes, so they collect here and are applied
    // once. The 1 by 1 default of jsonCapInsets does not apply on this path.
    KTRect capInsets;
    readBinaryAttributes(widget, reader, options, [&](const KlbNode* attribute, const char* key, const char* value) {
        if (is(key, "scale9Enable")) {
            image->setScale9Enabled(textToBool(value));
        } else if (is(key, "fileNameData")) {
            const BinaryResource resource = binaryResource(reader, attribute);
            image->loadTexture(resource.name.c_str(), resource.type);
        } else if (is(key, "scale9Width")) {
            // Width and height come as two attributes, and each keeps the other side as it stands:
            // from 64 by 32, a width of 120 gives 120 by 32, then a height of 40 gives 120 by 40.
            image->setSize(KTSize(textToFloat(value), image->getSize().height));
        } else if (is(key, "scale9Height")) {
            image->setSize(KTSize(image->getSize().width, textToFloat(value)));
        } else {
            readCapInset(key, value, capInsets);
        }
    });
    // Has to wait for the end of the walk, as neither the insets nor the scale-9 flag are settled
    // before then.
    if (image->isScale9Enabled()) image->setCapInsets(capInsets);
    endBinaryProperties(widget);
}

// ---- loading bars ----

void LoadingBarReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* bar = dynamic_cast<LoadingBar*>(widget);
    if (!bar) return;
    JsonDictHelper* d = dict();
    const Resource texture = jsonResource(options, "textureData");
    if (texture.load) bar->loadTexture(texture.nameOrNull(), texture.type);
    const bool scale9 = d->getBoolValue(options, "scale9Enable");
    bar->setScale9Enabled(scale9);
    if (scale9) {
        bar->setCapInsets(jsonCapInsets(options));
        // Unlike an image view, a scale-9 bar is sized by the plain "width" and "height" keys, and
        // these have no default of 80.
        bar->setSize(KTSize(d->getFloatValue(options, "width"), d->getFloatValue(options, "height")));
    }
    bar->setDirection(d->getIntValue(options, "direction"));
    // A JSON bar without a percent is full, whereas the binary path below starts from 0.
    bar->setPercent(d->getIntValue(options, "percent", 100));
    setColorPropsFromJsonDictionary(widget, options);
}

void LoadingBarReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    WidgetReader::setPropsFromBinary(widget, reader, options);
    auto* bar = dynamic_cast<LoadingBar*>(widget);
    if (!bar) return;
    KTRect capInsets;
    // Held back until the walk is over, so the fill is set on a bar whose texture, direction and
    // scale-9 mode are already known, wherever "percent" stands among the attributes.
    int percent = 0;
    readBinaryAttributes(widget, reader, options, [&](const KlbNode* attribute, const char* key, const char* value) {
        if (is(key, "scale9Enable")) {
            bar->setScale9Enabled(textToBool(value));
        } else if (is(key, "textureData")) {
            const BinaryResource resource = binaryResource(reader, attribute);
            bar->loadTexture(resource.name.c_str(), resource.type);
        } else if (is(key, "direction")) {
            bar->setDirection(textToInt(value));
        } else if (is(key, "percent")) {
            percent = textToInt(value);
        } else {
            readCapInset(key, value, capInsets);
        }
    });
    endBinaryProperties(widget);
    bar->setPercent(percent);
    if (bar->isScale9Enabled()) bar->setCapInsets(capInsets);
}

// ---- sliders ----

void SliderReader::setPropsFromJsonDictionary(Widget* widget, const rapidjson::Value& options) {
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* slider = dynamic_cast<Slider*>(widget);
    if (!slider) return;
    JsonDictHelper* d = dict();
    const bool scale9 = d->getBoolValue(options, "scale9Enable");
    // The mode is chosen before any texture is loaded, so the textures below go into a slider
    // already in its final mode.
    slider->setScale9Enabled(scale9);
    const float length = d->getFloatValue(options, "length", 290.0f);
    const Resource bar = jsonResource(options, "barFileNameData");
    if (bar.load) {
        slider->loadBarTexture(bar.nameOrNull(), bar.type);
        // The length replaces only the width, and the height stays that of the slider's content.
        // It is applied only for a scale-9 slider whose bar resource is to be loaded; without a
        // "length" key the width is 290.
        if (scale9) slider->setSize(KTSize(length, slider->getContentSize().height));
    }
    const Resource normal = jsonResource(options, "ballNormalData");
    if (normal.load) slider->loadBallTextureNormal(normal.nameOrNull(), normal.type);
    const Resource pressed = jsonResource(options, "ballPressedData");
    if (pressed.load) slider->loadBallTexturePressed(pressed.nameOrNull(), pressed.type);
    const Resource disabled = jsonResource(options, "ballDisabledData");
    if (disabled.load) slider->loadBallTextureDisabled(disabled.nameOrNull(), disabled.type);
    slider->setPercent(d->getIntValue(options, "percent"));
    const Resource progress = jsonResource(options, "progressBarData");
    if (progress.load) slider->loadProgressBarTexture(progress.nameOrNull(), progress.type);
    setColorPropsFromJsonDictionary(widget, options);
}

void SliderReader::setPropsFromBinary(Widget* widget, const KlbReader* reader, const KlbNode* options) {
    // The cast comes first here, unlike in the other two readers: the base reader runs only for a
    // widget that is not a slider, and a slider gets everything from the single walk below.
    auto* slider = dynamic_cast<Slider*>(widget);
    if (!slider) {
        WidgetReader::setPropsFromBinary(widget, reader, options);
        return;
    }
    int percent = 0;
    // Starts at 0, not at the 290 of the JSON path, so a scale-9 slider without a "length"
    // attribute ends with width 0.
    float length = 0.0f;
    readBinaryAttributes(widget, reader, options, [&](const KlbNode* attribute, const char* key, const char* value) {
        if (is(key, "scale9Enable")) {
            slider->setScale9Enabled(textToBool(value));
        } else if (is(key, "percent")) {
            percent = textToInt(value);
        } else if (is(key, "length")) {
            length = textToFloat(value);
        } else {
            using Loader = void (Slider::*)(const char*, int);
            // The five texture keys differ only in the setter they lead to. The key picks the
            // member function, and the resource is decoded in one place; a key that matches none
            // leaves the pointer null and is skipped.
            Loader load = nullptr;
            if (is(key, "barFileNameData")) {
                load = &Slider::loadBarTexture;
            } else if (is(key, "ballNormalData")) {
                load = &Slider::loadBallTextureNormal;
            } else if (is(key, "ballPressedData")) {
                load = &Slider::loadBallTexturePressed;
            } else if (is(key, "ballDisabledData")) {
                load = &Slider::loadBallTextureDisabled;
            } else if (is(key, "progressBarData")) {
                load = &Slider::loadProgressBarTexture;
            }
            if (load) {
                // The resource stays in a local because the loader gets a bare pointer into its
                // name, which has to live through the call.
                const BinaryResource resource = binaryResource(reader, attribute);
                (slider->*load)(resource.name.c_str(), resource.type);
            }
        }
    });
    endBinaryProperties(widget);
    slider->setPercent(percent);
    // Done last, when both the scale-9 flag and the length are final. Here the length does not
    // depend on a bar texture having been named.
    if (slider->isScale9Enabled()) slider->setSize(KTSize(length, slider->getContentSize().height));
}

}  // namespace kite::extension
