#pragma once
// LanguageLayer: the settings sub-screen "Language". Fourteen languages, each named in its
// own script; a tap moves the check mark, Confirm switches the interface language and posts
// "kNotificationLanguageChanged" (the home and settings screens relabel themselves), Back
// leaves without a change. The eight languages the list does not offer count as English's row:
// the mark starts there, and Confirm switches to English only when a row was touched.
//
// Ownership: the screen holds its table (a ScreenTable owning its LanguageHandler); the chosen
// row is the screen's tag.

#include "game/screens/ScreenTable.h"
#include "game/screens/SubScreen.h"

namespace kite {
class KTButton;
class KTSprite;
}  // namespace kite

class LanguageHandler : public ScreenTableHandler {
public:
    static constexpr int kRowCount = 14;
    static constexpr int kBackgroundTag = 98;
    static constexpr int kTitleTag = 110;

    // Row -> its text (in its own language) and its language index; language -> row (0 for a
    // language the list does not offer).
    static const char* rowText(int row);
    static int languageOfRow(int row);
    static int rowOfLanguage(int language);

    explicit LanguageHandler(const kite::KTSize& cellSize) : m_cellSize(cellSize) {}
    kite::KTSize getCellSize(kite::extension::KTTableView*) override { return m_cellSize; }
    kite::extension::KTTableViewCell* getCellAtIndex(kite::extension::KTTableView* table, unsigned index) override;
    unsigned getCellCount(kite::extension::KTTableView*) override { return kRowCount; }
    void onScrolled(kite::extension::KTScrollView* view) override;
    void onCellTouched(kite::extension::KTTableView* table, kite::extension::KTTableViewCell* cell) override;
    void onCellHighlighted(kite::extension::KTTableView* table, kite::extension::KTTableViewCell* cell) override;
    void onCellUnhighlighted(kite::extension::KTTableView* table, kite::extension::KTTableViewCell* cell) override;

private:
    kite::KTSize m_cellSize;
};

class LanguageTable {
public:
    static constexpr int kTopLineTag = 120;
    static constexpr int kCheckTag = 99;
    // The rows from the top with their lines and the check mark; autoreleased, null on failure.
    static ScreenTable* create(const kite::KTSize& viewSize);
    // Moves the check mark to the row and stores the row as the tag of the table's parent.
    static void selectRow(ScreenTable* table, int row);
};

class LanguageLayer : public SubScreen {
public:
    static constexpr int kConfirmTag = 99;

    static LanguageLayer* create();

    // The back button: ignored during the slide-in, else the slide-out.
    void close() override;
    // Applies the chosen row's language when a row was touched and it differs from the current
    // one, then closes.
    void onConfirm(kite::KTObject* sender);

    // A touched row: Confirm applies it even when it is the row the screen opened on.
    void rowTouched() { m_rowTouched = true; }

    ScreenTable* getTable() const { return m_table; }
    kite::KTButton* getConfirm() const { return m_confirm; }
    int getChosenRow() const { return getTag(); }

private:
    LanguageLayer() = default;
    bool init() override;
    void onBack(kite::KTObject* sender) { leaveBy(sender); }

    ScreenTable* m_table = nullptr;        // a child
    kite::KTButton* m_confirm = nullptr;   // a child
    bool m_rowTouched = false;
};
