#pragma once
// ThemeLayer: the settings sub-screen "Theme", where the player picks up to ten colours for
// the dark tiles. The whole screen is a live preview (four columns of tiles rising without
// end, the dark ones in colours of the choice); a strip of 36 swatches at the bottom toggles
// colours, and ten chips along the bottom edge show the choice in order. A tap on the preview
// freezes or restarts it. The choice is saved as "SelectedColors" (each colour as the decimal
// r x 65536 + g x 256 + b followed by ",") when the screen closes, flushed, and again when it
// goes.
//
// Ownership: the preview tiles, the bar and the chips live in one sprite batch (tag 97); the
// swatch strip is a ScreenTable owning its ColorDataSource.

#include <vector>

#include "game/core/FixedSteps.h"
#include "game/screens/ScreenTable.h"
#include "game/screens/SubScreen.h"

namespace kite {
class KTLabelTTF;
class KTSprite;
class KTSpriteBatchNode;
}  // namespace kite
class ThemeLayer;

class ColorDataSource : public ScreenTableHandler {
public:
    static constexpr int kSwatchTag = 115;
    static constexpr int kCheckTag = 99;
    static constexpr int kCount = 36;

    explicit ColorDataSource(ThemeLayer* theme) : m_theme(theme) {}
    kite::KTSize getCellSize(kite::extension::KTTableView*) override { return kite::KTSize(90, 100); }
    kite::extension::KTTableViewCell* getCellAtIndex(kite::extension::KTTableView* table, unsigned index) override;
    unsigned getCellCount(kite::extension::KTTableView*) override { return kCount; }
    // The screen hears the strip's touches and scrolls.
    void onCellTouched(kite::extension::KTTableView* table, kite::extension::KTTableViewCell* cell) override;
    void onScrolled(kite::extension::KTScrollView* view) override;

private:
    ThemeLayer* m_theme;  // owns the strip, which owns this
};

class ThemeLayer : public SubScreen {
public:
    static constexpr int kMaxColours = 10;
    static constexpr int kPreviewRows = 6;
    static constexpr int kBatchTag = 97;  // the back button has 98
    static constexpr int kDarkTag = 1;
    static constexpr int kLightTag = 2;
    static constexpr int kFirstChipTag = 990;
    static constexpr float kStep = 10;  // units the preview rises each sixtieth of a second

    static ThemeLayer* create();
    ~ThemeLayer() override;

    // The saved text of a choice, and a choice read from such a text: each number that is a
    // palette colour gives the first swatch of that colour (once); other pieces are dropped.
    static std::string selectionText(const std::vector<int>& selection);
    static std::vector<int> parseSelection(const std::string& text);

    // A swatch was touched: toggles it, or shows "Max" when ten are chosen already.
    void onCellTouched(kite::extension::KTTableView* table, kite::extension::KTTableViewCell* cell);
    // The strip moved: the "Max" hint goes.
    void onScrolled(kite::extension::KTScrollView* view);
    // Every touch that reaches the screen freezes or restarts the preview.
    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    void registerWithTouchDispatcher() override;
    // Saves (and flushes) the choice, then slides out.
    void close() override;

    const std::vector<int>& getSelection() const { return m_selection; }
    bool isPreviewRunning() const { return m_running; }
    // Bottom row first, four tiles a row.
    const std::vector<kite::KTSprite*>& getPreviewTiles() const { return m_tiles; }
    kite::KTSprite* getChip(int k) const;
    kite::KTLabelTTF* getMaxLabel() const { return m_maxLabel; }
    ScreenTable* getStrip() const { return m_strip; }
    kite::KTButton* getBackButton() const { return m_back; }

private:
    ThemeLayer() = default;
    bool init() override;
    void onBack(kite::KTObject* sender);
    void buildPreview();
    void buildColorStrip();
    void buildSelectedBar();
    void refreshSelectedBar();
    // One row of the preview: a new dark column, coloured, the others white.
    void dressRow(size_t firstTile);
    void colorTile(kite::KTSprite* tile);
    void recolorPreview();
    void showMaxHint(kite::extension::KTTableViewCell* cell);
    // Rises kStep for each sixtieth of a second the frame holds, so the preview keeps its pace
    // at any frame rate.
    void scrollPreview(float dt);
    void risePreview();
    void save();

    kite::KTSpriteBatchNode* m_batch = nullptr;  // a child
    std::vector<kite::KTSprite*> m_tiles;        // children of the batch
    std::vector<int> m_selection;
    kite::KTSize m_tileSize;
    bool m_running = true;
    FixedSteps m_steps{1.0f / 60};  // the preview's steps each frame holds
    kite::KTLabelTTF* m_maxLabel = nullptr;      // a child
    ScreenTable* m_strip = nullptr;              // a child
};
