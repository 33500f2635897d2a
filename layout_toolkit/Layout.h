#pragma once
// Layout: the panel widget. It may clip what its children draw (stencil or scissor), show a
// background (a solid colour or a gradient, and an image, plain or nine-slice) and place its
// widget children absolutely, in a column, in a row, or relative to the panel and to each
// other (by the children's layout parameters). The placement runs lazily, in the next drawn
// frame after a child was added or removed, the layout type changed, the panel entered the
// scene or its size changed; changing a child's size or parameters alone does not trigger it.
//
// The panel's box is (0, 0, width, height) in its own coordinates (its content size is its
// size); its anchor point is (0, 0) at first.
//
// Linear layouts keep their margin rules: a column child gets x + left margin and y - top
// margin whatever its gravity, and a row child y - top margin even with bottom gravity.
//
// Stencil clipping shares the process-wide stencil bit count and current layer with the
// clipping nodes (renderer/KTStencilBits.h), so panels and clipping nodes nest inside each
// other. Without stencil bits, or nested deeper than there are bits, the panel draws unclipped.
// Scissor clipping cuts the box of a panel inside a scissor-clipped panel to that panel's box.
//
// A relative layout whose references form a cycle, or name a sibling that can never be
// placed, stops when a pass places nothing: the children left keep their positions and one log
// line names them.

#include <string>

#include "base/KTTypes.h"
#include "layout_toolkit/LayoutParameter.h"
#include "layout_toolkit/Widget.h"

namespace kite {
class KTDrawNode;
class KTLayerColor;
class KTLayerGradient;
}  // namespace kite

namespace kite::ui {

enum LayoutType : int {
    kLayoutAbsolute = 0,
    kLayoutLinearVertical = 1,
    kLayoutLinearHorizontal = 2,
    kLayoutRelative = 3,
};
enum LayoutClippingType : int { kLayoutClippingStencil = 0, kLayoutClippingScissor = 1 };
enum LayoutBackGroundColorType : int { kLayoutColorNone = 0, kLayoutColorSolid = 1, kLayoutColorGradient = 2 };

class Layout : public Widget {
public:
    Layout();
    ~Layout() override;

    KT_CREATE_FUNC(Layout)
    bool init() override;
    std::string getDescription() const override { return "Layout"; }

    // ---- clipping ----
    virtual void setClippingEnabled(bool enabled);
    virtual bool isClippingEnabled() const { return m_clippingEnabled; }
    void setClippingType(int type);
    int getClippingType() const { return m_clippingType; }
    // The scissor box in world points, cut to the nearest clipping ancestor's box.
    const KTRect& getClippingRect();
    // The nearest clipping panel above, found by the last getClippingRect; not retained.
    Layout* getClippingParent() const { return m_clippingParent; }
    KTDrawNode* getStencil() const { return m_stencil; }

    // ---- layout ----
    virtual void setLayoutType(int type);
    virtual int getLayoutType() const { return m_layoutType; }
    // Places the children when the layout is dirty.
    virtual void refreshLayout();
    void requestDoLayout() { m_doLayoutDirty = true; }

    // ---- background colour ----
    void setBackGroundColorType(int type);
    int getBackGroundColorType() const { return m_colorType; }
    void setBackGroundColor(const KTColor3B& color);
    void setBackGroundGradientColors(const KTColor3B& start, const KTColor3B& end);
    void setBackGroundColorOpacity(uint8_t opacity);
    void setBackGroundColorVector(const KTPoint& vector);
    const KTColor3B& getBackGroundColor() const { return m_color; }
    const KTColor3B& getBackGroundStartColor() const { return m_startColor; }
    const KTColor3B& getBackGroundEndColor() const { return m_endColor; }
    uint8_t getBackGroundColorOpacity() const { return m_bgColorOpacity; }
    const KTPoint& getBackGroundColorVector() const { return m_alongVector; }
    KTLayerColor* getColorRenderer() const { return m_colorRender; }
    KTLayerGradient* getGradientRenderer() const { return m_gradientRender; }

    // ---- background image ----
    // Texture type 0 an image file, 1 a sprite-frame name; a null or empty name changes nothing.
    void setBackGroundImage(const char* fileName, int textureType = 0);
    void setBackGroundImageScale9Enabled(bool enabled);
    bool isBackGroundImageScale9Enabled() const { return m_backGroundScale9Enabled; }
    void setBackGroundImageCapInsets(const KTRect& capInsets);
    const KTRect& getBackGroundImageCapInsets() const { return m_backGroundImageCapInsets; }
    void setBackGroundImageColor(const KTColor3B& color);
    void setBackGroundImageOpacity(uint8_t opacity);
    const KTSize& getBackGroundImageTextureSize() const { return m_backGroundImageTextureSize; }
    KTNode* getBackGroundImageRenderer() const { return m_backGroundImage; }
    const std::string& getBackGroundImageFileName() const { return m_backGroundImageFileName; }

    // ---- widget and node overrides ----
    void addChild(KTNode* child) override;
    void addChildAtZ(KTNode* child, int z) override;
    void addChildAtZWithTag(KTNode* child, int z, int tag) override;
    void removeChild(KTNode* child) override;
    void removeChildWithCleanup(KTNode* child, bool cleanup) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    // Sorting runs every drawn frame, so the dirty layout is applied here.
    void sortChildren() override;
    // The box (0, 0, width, height) in the panel's coordinates, edges included.
    bool hitTest(const KTPoint& worldPoint) override;
    void onEnter() override;
    void onExit() override;
    void visit() override;

protected:
    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    // Gives the child the parameter the layout type needs when it has none.
    void supplyMissingLayoutParameter(Widget* child);

    bool m_doLayoutDirty = true;

private:
    void visitWithStencilClipping();
    void visitWithScissorClipping();
    void updateStencilShape();
    void addBackGroundImage();
    void removeBackGroundImage();
    void loadBackGroundImage();
    void layoutLinearVertical();
    void layoutLinearHorizontal();
    void layoutRelative();

    bool m_clippingEnabled = false;
    bool m_backGroundScale9Enabled = false;
    KTNode* m_backGroundImage = nullptr;  // a child (z -1, tag -1) while set
    std::string m_backGroundImageFileName;
    KTRect m_backGroundImageCapInsets;
    int m_colorType = kLayoutColorNone;
    int m_bgImageTexType = 0;
    KTLayerColor* m_colorRender = nullptr;        // a child (z -2, tag -1) while solid
    KTLayerGradient* m_gradientRender = nullptr;  // a child (z -2, tag -1) while gradient
    KTColor3B m_color = ktWHITE;
    KTColor3B m_startColor = ktWHITE;
    KTColor3B m_endColor = ktWHITE;
    KTPoint m_alongVector{0.0f, -1.0f};
    uint8_t m_bgColorOpacity = 255;
    KTSize m_backGroundImageTextureSize;
    int m_layoutType = kLayoutAbsolute;
    int m_clippingType = kLayoutClippingStencil;
    KTDrawNode* m_stencil = nullptr;  // retained while stencil clipping is on
    bool m_handleScissor = false;
    KTRect m_clippingRect;
    Layout* m_clippingParent = nullptr;  // not retained
    bool m_clippingRectDirty = true;
    KTColor3B m_backGroundImageColor = ktWHITE;
    uint8_t m_backGroundImageOpacity = 255;
};

}  // namespace kite::ui
