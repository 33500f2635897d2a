#pragma once
// CheckBox: a two-state toggle of five images: the box, the box while pressed (selected
// background), the cross shown while selected, and the disabled box and cross. A completed tap
// toggles the selection: the touch listener hears event 2 (ended), then the check-box listener
// hears 0 (now selected) or 1 (now unselected). While its size is ignored the check box takes
// the size of its box image; the other images are shown at scale 1.
//
// Kept as it is meant: a press released off the box sends nothing at all (neither touch event
// 2 nor 3) and leaves the selection as it was. A sprite-frame name the cache does not hold, or
// an image that cannot be loaded, leaves that image's renderer as it was.

#include <string>

#include "layout_toolkit/Widget.h"

namespace kite {
class KTSprite;
}

namespace kite::ui {

enum CheckBoxEventType : int { kCheckBoxSelected = 0, kCheckBoxUnselected = 1 };

// The check-box listener's member callback: (sender, event type).
typedef void (KTObject::*CheckBoxEventSelector)(KTObject*, CheckBoxEventType);

class CheckBox : public Widget {
public:
    enum Image { kBackGround = 0, kBackGroundSelected, kFrontCross, kBackGroundDisabled, kFrontCrossDisabled };

    CheckBox();
    KT_CREATE_FUNC(CheckBox)
    bool init() override;
    std::string getDescription() const override { return "CheckBox"; }

    // Type 0 an image file, 1 a sprite-frame name; a null or empty name changes nothing.
    void loadTextureBackGround(const char* name, int type = 0);
    void loadTextureBackGroundSelected(const char* name, int type = 0);
    void loadTextureFrontCross(const char* name, int type = 0);
    void loadTextureBackGroundDisabled(const char* name, int type = 0);
    void loadTextureFrontCrossDisabled(const char* name, int type = 0);
    void loadTextures(const char* backGround, const char* backGroundSelected, const char* cross,
                      const char* backGroundDisabled, const char* frontCrossDisabled, int type = 0);

    // Shows or hides the cross; sends no event.
    void setSelectedState(bool selected);
    bool getSelectedState() const { return m_isSelected; }
    // `target` (not retained) receives `selector` (sender, event); both must be set.
    void addEventListenerCheckBox(KTObject* target, CheckBoxEventSelector selector);

    KTSprite* getImageRenderer(Image image) const { return m_images[image].renderer; }
    const std::string& getImageFile(Image image) const { return m_images[image].fileName; }
    int getImageType(Image image) const { return m_images[image].type; }

    void onTouchEnded(KTTouch* touch) override;
    void setAnchorPoint(const KTPoint& anchor) override;
    // The box image's size.
    const KTSize& getContentSize() const override;
    KTNode* getRenderer() override;

protected:
    void onSizeChanged() override;
    void initRenderer() override;
    void onPressStateNormal() override;
    void onPressStatePressed() override;
    void onPressStateDisabled() override;
    void updateRenderersColor() override;
    void updateRenderersOpacity() override;
    void updateRenderersRGBA() override;
    void updateFlippedX() override;
    void updateFlippedY() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

private:
    struct ImageState {
        KTSprite* renderer = nullptr;  // a child (z -1)
        std::string fileName;
        int type = 0;
    };

    void loadImage(Image image, const char* name, int type);
    void fit(Image image);
    void sendCheckBoxEvent(CheckBoxEventType type);

    ImageState m_images[5];
    bool m_isSelected = true;
    KTObject* m_checkBoxEventTarget = nullptr;  // not retained
    CheckBoxEventSelector m_checkBoxEventSelector = nullptr;
};

}  // namespace kite::ui

#define checkboxselectedeventselector(SELECTOR) static_cast<kite::ui::CheckBoxEventSelector>(&SELECTOR)
