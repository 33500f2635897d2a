#pragma once
// KTControlButton: a control that shows a title label over a nine-slice background and can
// use its own title, title colour, label node and background per control state (normal 1,
// highlighted 2, disabled 4; a state without its own entry uses the normal state's). While
// pressed it is highlighted and, by default, zooms to 1.1 times its size. It sizes its
// background around the title unless a preferred size is set.
//
//     KTControlButton* play = KTControlButton::create(KTLabelTTF::createWithString("Play", "Arial", 30),
//                                                     KTScale9Sprite::create("button.png"));
//     play->setPreferredSize(KTSize(200, 60));
//     play->addTargetForEvents(this, cccontrol_selector(Screen::onPlay), kControlEventTouchUpInside);
//
// `_KTControlButton` is the variant whose preferred width a KTActionTween can animate (any key).
//
// Ownership: the button retains its current title, label and background and its four tables;
// the per-state labels and backgrounds are also its children.

#include "actions/KTActionTween.h"
#include "base/KTTypes.h"
#include "extensions/KTControl.h"

namespace kite {
class KTString;
class KTSpriteFrame;
}  // namespace kite

namespace kite::extension {

class KTScale9Sprite;

// One colour as an object, for the title colour table.
class KTColor3bObject : public KTObject {
public:
    explicit KTColor3bObject(const KTColor3B& color) : value(color) {}
    static KTColor3bObject* create(const KTColor3B& color);
    KTColor3B value;
};

class KTControlButton : public KTControl {
public:
    static constexpr int kZoomActionTag = static_cast<int>(0xCCCB0001);

    KTControlButton();
    ~KTControlButton() override;

    // Autoreleased; null when the label or background is missing or not usable.
    static KTControlButton* create(KTNode* label, KTScale9Sprite* background);

    // An empty "Helvetica" 12 label over an empty background.
    bool init() override;
    // The label must show text (KTLabelProtocol) and have a colour (KTRGBAProtocol); false
    // for a null or unusable label or a null background.
    virtual bool initWithLabelAndBackground(KTNode* label, KTScale9Sprite* background);
    virtual bool initWithTitleFontAndSize(const char* title, const char* fontName, float fontSize);
    virtual bool initWithBackground(KTScale9Sprite* background);

    // ---- current content ----
    virtual KTString* getCurrentTitle() const { return m_currentTitle; }
    virtual const KTColor3B& getCurrentTitleColor() const { return m_currentTitleColor; }
    virtual KTNode* getTitleLabel() const { return m_titleLabel; }
    virtual void setTitleLabel(KTNode* label);
    virtual KTScale9Sprite* getBackgroundSprite() const { return m_backgroundSprite; }
    virtual void setBackgroundSprite(KTScale9Sprite* sprite);

    // ---- layout ----
    virtual const KTSize& getPreferredSize() const { return m_preferredSize; }
    // Not (0, 0): every background takes the size and the title no longer sizes it; (0, 0):
    // the background follows the title again.
    virtual void setPreferredSize(const KTSize& size);
    virtual bool getZoomOnTouchDown() const { return m_zoomOnTouchDown; }
    virtual void setZoomOnTouchDown(bool zoom) { m_zoomOnTouchDown = zoom; }
    virtual const KTPoint& getLabelAnchorPoint() const { return m_labelAnchorPoint; }
    virtual void setLabelAnchorPoint(const KTPoint& anchor);
    virtual bool doesAdjustBackgroundImage() const { return m_adjustBackgroundImage; }
    virtual void setAdjustBackgroundImage(bool adjust);
    virtual int getVerticalMargin() const { return m_marginV; }
    virtual int getHorizontalMargin() const { return m_marginH; }
    virtual void setMargins(int marginH, int marginV);

    // ---- tables (state -> entry) ----
    virtual KTDictionary* getTitleTable() const { return m_titleTable; }
    virtual void setTitleTable(KTDictionary* table);
    virtual KTDictionary* getTitleColorTable() const { return m_titleColorTable; }
    virtual void setTitleColorTable(KTDictionary* table);
    virtual KTDictionary* getTitleLabelTable() const { return m_titleLabelTable; }
    virtual void setTitleLabelTable(KTDictionary* table);
    virtual KTDictionary* getBackgroundSpriteTable() const { return m_backgroundSpriteTable; }
    virtual void setBackgroundSpriteTable(KTDictionary* table);

    // ---- per state (each setter lays out when it sets the current state) ----
    // The state's title, else the normal one's (may be null); an empty string without a table.
    virtual KTString* getTitleForState(ControlState state);
    virtual void setTitleForState(KTString* title, ControlState state);
    virtual KTColor3B getTitleColorForState(ControlState state);
    virtual void setTitleColorForState(const KTColor3B& color, ControlState state);
    virtual KTNode* getTitleLabelForState(ControlState state);
    virtual void setTitleLabelForState(KTNode* label, ControlState state);
    virtual void setTitleFontNameForState(const char* fontName, ControlState state);
    virtual const char* getTitleFontNameForState(ControlState state);
    virtual void setTitleFontSizeForState(ControlState state, float size);
    virtual float getTitleFontSizeForState(ControlState state);
    virtual void setTitleBMFontForState(const char* fntFile, ControlState state);
    virtual const char* getTitleBMFontForState(ControlState state);
    virtual KTScale9Sprite* getBackgroundSpriteForState(ControlState state);
    virtual void setBackgroundSpriteForState(KTScale9Sprite* sprite, ControlState state);
    virtual void setBackgroundSpriteFrameForState(KTSpriteFrame* frame, ControlState state);

    // ---- control ----
    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    // State highlighted (2) or normal (1), disabled (4) while not enabled; zooms when set.
    void setHighlighted(bool highlighted) override;
    void needsLayout() override;
    bool isPushed() const { return m_pushed; }

    bool onTouchBegan(KTTouch* touch, KTEvent* event) override;
    void onTouchMoved(KTTouch* touch, KTEvent* event) override;
    void onTouchEnded(KTTouch* touch, KTEvent* event) override;
    void onTouchCancelled(KTTouch* touch, KTEvent* event) override;
    // Leaving the scene ends a press: no longer pushed or highlighted, normal size.
    void onExit() override;

    void setOpacity(uint8_t opacity) override;
    void setColor(const KTColor3B& color) override;

protected:
    // The entry of `state`, else of the normal state.
    KTObject* entryForState(KTDictionary* table, ControlState state) const;
    void endPress();

    KTString* m_currentTitle = nullptr;  // retained
    KTColor3B m_currentTitleColor{255, 255, 255};
    bool m_adjustBackgroundImage = false;
    KTNode* m_titleLabel = nullptr;                // retained
    KTScale9Sprite* m_backgroundSprite = nullptr;  // retained
    KTSize m_preferredSize;
    bool m_zoomOnTouchDown = false;
    KTPoint m_labelAnchorPoint;
    bool m_pushed = false;
    bool m_parentInited = false;
    KTDictionary* m_titleTable = nullptr;             // retained
    KTDictionary* m_titleColorTable = nullptr;        // retained
    KTDictionary* m_titleLabelTable = nullptr;        // retained
    KTDictionary* m_backgroundSpriteTable = nullptr;  // retained
    int m_marginV = 2;
    int m_marginH = 8;
};

}  // namespace kite::extension

// The game's button whose preferred width can be tweened (the height stays).
class _KTControlButton : public kite::extension::KTControlButton, public kite::KTActionTweenDelegate {
public:
    static _KTControlButton* create(kite::KTNode* label, kite::extension::KTScale9Sprite* background);
    virtual void setPreferredWidth(float width);
    void updateTweenValue(float value, const char* key) override;
};
