#pragma once
// Menu items: touchable nodes a KTMenu tracks. An item calls its target's MenuSelector with
// itself when it is activated (the finger lifted over it). KTMenuItemSprite shows one of
// three child nodes (normal, selected, disabled); KTMenuItemImage builds them as sprites
// from image files; KTMenuItemLabel shows any label node (KTLabelProtocol).
//
// Ownership: items do not retain their targets (the screen owns both); images and labels
// are children of the item.

#include <string>

#include "scene/KTNodeRGBA.h"
#include "scene/KTSelectors.h"

namespace kite {

class KTLabelProtocol;

class KTMenuItem : public KTNodeRGBA {
public:
    KTMenuItem();
    ~KTMenuItem() override;
    // Autoreleased, enabled, with that target and selector (both may be null).
    static KTMenuItem* create(KTObject* target = nullptr, MenuSelector selector = nullptr);
    // Anchor (0.5, 0.5), target and selector stored, enabled.
    bool initWithTarget(KTObject* target, MenuSelector selector);

    // Calls the selector on the target with this item, when enabled and both are set.
    virtual void activate();
    virtual void select() { m_selected = true; }
    virtual void unselect() { m_selected = false; }
    virtual void registerScriptTapHandler(int handler);
    virtual void unregisterScriptTapHandler();
    virtual bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled) { m_enabled = enabled; }
    virtual bool isSelected() const { return m_selected; }

    void setTarget(KTObject* target, MenuSelector selector);
    // The item's rectangle in its parent's space.
    KTRect rect() const;

    // Defaults for items that show text.
    static void setDefaultFontSize(int size);
    static int getDefaultFontSize();
    static void setDefaultFontName(const char* name);
    static const char* getDefaultFontName();

protected:
    bool m_selected = false;
    bool m_enabled = false;
    KTObject* m_target = nullptr;  // not retained
    MenuSelector m_selector = nullptr;
    int m_scriptTapHandler = 0;
};

class KTMenuItemSprite : public KTMenuItem {
public:
    enum ImageTag : int { kNormalTag = 1, kSelectedTag = 2, kDisabledTag = 3 };

    static KTMenuItemSprite* create(KTNode* normal, KTNode* selected, KTNode* disabled, KTObject* target,
                                    MenuSelector selector);
    static KTMenuItemSprite* createWithNormalSelected(KTNode* normal, KTNode* selected, KTObject* target,
                                                      MenuSelector selector);
    bool initWithSprites(KTNode* normal, KTNode* selected, KTNode* disabled, KTObject* target,
                         MenuSelector selector);

    virtual KTNode* getNormalImage() const { return m_normalImage; }
    // A null node or the current normal image changes nothing.
    virtual void setNormalImage(KTNode* image);
    virtual KTNode* getSelectedImage() const { return m_selectedImage; }
    // The image already in that slot, or the normal image, changes nothing; null removes it.
    virtual void setSelectedImage(KTNode* image);
    virtual KTNode* getDisabledImage() const { return m_disabledImage; }
    virtual void setDisabledImage(KTNode* image);
    virtual void updateImagesVisibility();

    void select() override;
    void unselect() override;
    void setEnabled(bool enabled) override;

protected:
    // Puts the new image of a slot in place of the old one.
    void replaceImage(KTNode** slot, KTNode* image, int tag);

    KTNode* m_normalImage = nullptr;
    KTNode* m_selectedImage = nullptr;
    KTNode* m_disabledImage = nullptr;
};

class KTMenuItemImage : public KTMenuItemSprite {
public:
    // Each given file name becomes a sprite; absent names give no node. Null when the
    // normal image cannot be loaded.
    static KTMenuItemImage* create(const char* normalFile, const char* selectedFile, const char* disabledFile,
                                   KTObject* target, MenuSelector selector);
    static KTMenuItemImage* createWithNormalSelected(const char* normalFile, const char* selectedFile,
                                                     KTObject* target, MenuSelector selector);
    // No images, target or selector.
    bool init() override;
    bool initWithFiles(const char* normalFile, const char* selectedFile, const char* disabledFile,
                       KTObject* target, MenuSelector selector);
};

// An item that shows a label node; the label must be a KTNode that implements KTLabelProtocol.
class KTMenuItemLabel : public KTMenuItem {
public:
    static KTMenuItemLabel* create(KTNode* label, KTObject* target = nullptr, MenuSelector selector = nullptr);
    // False (logged) when the label is null or not a label.
    bool initWithLabel(KTNode* label, KTObject* target, MenuSelector selector);

    KTNode* getLabel() const { return m_label; }
    // Passes the text to the label; the item takes the label's new size.
    void setString(const char* text);
    const char* getString() const;
    // The label's colour while the item is disabled (grey by default).
    void setDisabledColor(const KTColor3B& color) { m_disabledColor = color; }
    const KTColor3B& getDisabledColor() const { return m_disabledColor; }
    void setEnabled(bool enabled) override;

private:
    KTNode* m_label = nullptr;  // child
    KTLabelProtocol* m_labelText = nullptr;
    KTColor3B m_disabledColor{126, 126, 126};
    KTColor3B m_colorBackup = ktWHITE;
};

}  // namespace kite
