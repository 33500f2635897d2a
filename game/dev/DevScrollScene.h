#pragma once
// A developer screen for trying the scrolling widgets in the window (`tonvale --scene
// scroll`): a 100-row list in the upper half, a long text in the lower half. Rows report
// their taps in the log.

#include "extensions/KTTableViewExt.h"
#include "scene/KTLayer.h"

class DevScrollLayer : public kite::KTLayerColor,
                       public kite::extension::KTTableViewDataSource,
                       public kite::extension::KTTableViewDelegate {
public:
    static constexpr unsigned kRows = 100;

    KT_CREATE_FUNC(DevScrollLayer)
    bool init() override;

    // Puts a new developer screen in place of the running scene's screens at the next frame.
    static void openAtNextFrame();

    // Data source
    kite::KTSize getCellSize(kite::extension::KTTableView* table) override;
    kite::extension::KTTableViewCell* getCellAtIndex(kite::extension::KTTableView* table, unsigned index) override;
    unsigned getCellCount(kite::extension::KTTableView* table) override;

    // Table delegate
    void onCellTouched(kite::extension::KTTableView* table, kite::extension::KTTableViewCell* cell) override;
    void onCellHighlighted(kite::extension::KTTableView* table, kite::extension::KTTableViewCell* cell) override;
    void onCellUnhighlighted(kite::extension::KTTableView* table, kite::extension::KTTableViewCell* cell) override;

private:
    void shade(kite::extension::KTTableViewCell* cell, bool pressed);

    float m_rowWidth = 0.0f;
};
