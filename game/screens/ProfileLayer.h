#pragma once
// ProfileLayer: the settings sub-screen "Profile". Three rows (best scores, games played,
// tiles collected) open the statistics of that kind for every mode and level (ProfileDetail);
// Reset, after a question, erases the best scores and the play and tap counters.
//
// ProfileDetail: one statistic per mode and level in 45 rows, grouped under a header row per
// mode; for games played and tiles tapped the header shows the group's total.

#include <cstdint>

#include "extensions/KTButton.h"
#include "game/screens/PopupLayer.h"
#include "game/screens/ScreenTable.h"
#include "game/screens/SubScreen.h"

// The rows of the statistics: a title key and a mode index, or -1 for a header row.
struct ProfileDetailRows {
    static constexpr int kCount = 45;
    static constexpr uint64_t kRowMask = 0x17FFBEFBEFBEull;  // bit r clear: row r is a header
    static bool isHeader(int row) { return row >= 0 && row < 64 && ((kRowMask >> row) & 1u) == 0; }
    static const char* titleKey(int row);
    // -1 for a header or a row outside the list.
    static int modeIndex(int row);
};

class ProfileHandler : public ScreenTableHandler {
public:
    static constexpr int kBackgroundTag = 98;
    static constexpr int kTitleTag = 110;
    static constexpr int kValueTag = 112;

    ProfileHandler(int kind, const kite::KTSize& cellSize) : m_kind(kind), m_cellSize(cellSize) {}
    void setKind(int kind) { m_kind = kind; }
    int getKind() const { return m_kind; }

    kite::KTSize getCellSize(kite::extension::KTTableView*) override { return m_cellSize; }
    kite::extension::KTTableViewCell* getCellAtIndex(kite::extension::KTTableView* table, unsigned index) override;
    unsigned getCellCount(kite::extension::KTTableView*) override { return ProfileDetailRows::kCount; }
    // Rows do not react to touches.
    void onCellTouched(kite::extension::KTTableView*, kite::extension::KTTableViewCell*) override {}

    // The value text of a row: the statistic, a header's total ("" for best scores).
    std::string valueText(int row) const;

private:
    int m_kind;  // 0 best, 1 plays, 2 taps
    kite::KTSize m_cellSize;
};

class ProfileDetail : public SubScreen {
public:
    static ProfileDetail* create(int kind, const std::string& title);
    ScreenTable* getTable() const { return m_table; }
    void close() override;

private:
    ProfileDetail() = default;
    bool initWithKind(int kind, const std::string& title);
    void onBack(kite::KTObject* sender) { leaveBy(sender); }

    ScreenTable* m_table = nullptr;  // a child, owning the handler
};

class ProfileLayer : public RowButtonScreen, public PopupDelegate {
public:
    static constexpr int kResetTag = 114;
    static constexpr int kRowCount = 3;

    static ProfileLayer* create();
    ~ProfileLayer() override;

    void onButtonClicked(kite::KTButton* button) override;
    // 0 (OK): everything is erased and the screen leaves; 1 (Cancel): nothing.
    void onPopupButton(PopupLayer* popup, int buttonTag) override;

    kite::KTButton* getRow(int i) const { return i >= 0 && i < kRowCount ? m_rows[i] : nullptr; }
    kite::KTButton* getReset() const { return m_reset; }

private:
    ProfileLayer() = default;
    bool init() override;
    void onBack(kite::KTObject* sender);
    void onReset(kite::KTObject* sender);

    kite::KTButton* m_rows[kRowCount] = {};  // children
    kite::KTButton* m_reset = nullptr;       // a child
};
