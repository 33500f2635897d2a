#pragma once
// The first generation of JSON layout files (no "version", or one below 0.2.5.0): widgets by a
// fixed table of class names, each property set by this reader with the older keys (plain
// image names with a "useMergedTexture" switch instead of resource records). No binary form:
// its binary operations give nothing. Children are plain children (no pages or list items);
// "Layout", "ListView" and "PageView" are not classes of this generation.

#include "layout_toolkit/GUIReader.h"

namespace kite::ui {
class Button;
class CheckBox;
class ImageView;
class Label;
class LabelAtlas;
class LabelBMFont;
class Layout;
class LoadingBar;
class ScrollView;
class Slider;
class TextField;
}  // namespace kite::ui

namespace kite::extension {

class WidgetPropertiesReader0250 : public WidgetPropertiesReader {
public:
    ui::Widget* widgetFromJsonDictionary(const rapidjson::Value& node) override;
    void setPropsForAllWidgetFromJsonDictionary(WidgetReaderProtocol*, ui::Widget*, const rapidjson::Value&) override {}
    void setPropsForAllCustomWidgetFromJsonDictionary(const std::string&, ui::Widget*,
                                                      const rapidjson::Value&) override {}
    ui::Widget* createWidgetFromBinary(const KlbReader*, const KlbNode*, const char*) override { return nullptr; }
    ui::Widget* widgetFromBinary(const KlbReader*, const KlbNode*) override { return nullptr; }
    void setPropsForAllWidgetFromBinary(WidgetReaderProtocol*, ui::Widget*, const KlbReader*, const KlbNode*) override {}

    virtual void setPropsForWidgetFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options);
    virtual void setColorPropsForWidgetFromJsonDictionary(ui::Widget* widget, const rapidjson::Value& options);
    virtual void setPropsForButtonFromJsonDictionary(ui::Button* widget, const rapidjson::Value& options);
    virtual void setPropsForCheckBoxFromJsonDictionary(ui::CheckBox* widget, const rapidjson::Value& options);
    virtual void setPropsForImageViewFromJsonDictionary(ui::ImageView* widget, const rapidjson::Value& options);
    virtual void setPropsForLabelFromJsonDictionary(ui::Label* widget, const rapidjson::Value& options);
    virtual void setPropsForLabelAtlasFromJsonDictionary(ui::LabelAtlas* widget, const rapidjson::Value& options);
    virtual void setPropsForLabelBMFontFromJsonDictionary(ui::LabelBMFont* widget, const rapidjson::Value& options);
    virtual void setPropsForLoadingBarFromJsonDictionary(ui::LoadingBar* widget, const rapidjson::Value& options);
    virtual void setPropsForSliderFromJsonDictionary(ui::Slider* widget, const rapidjson::Value& options);
    virtual void setPropsForTextFieldFromJsonDictionary(ui::TextField* widget, const rapidjson::Value& options);
    virtual void setPropsForLayoutFromJsonDictionary(ui::Layout* widget, const rapidjson::Value& options);
    virtual void setPropsForScrollViewFromJsonDictionary(ui::ScrollView* widget, const rapidjson::Value& options);

private:
    // An image key: what to load and how ("useMergedTexture" true: a sprite-frame name as
    // written; otherwise a file next to the layout file, or no name for a missing or empty one).
    struct Image {
        std::string name;
        bool hasName = false;
        const char* nameOrNull() const { return hasName ? name.c_str() : nullptr; }
    };
    Image image(const rapidjson::Value& options, const char* key, bool merged) const;
};

}  // namespace kite::extension
