#pragma once
// Developer screens for the shape, clipping, text-input and control widgets
// (`tonvale --scene clipping|textfield|controls`).
//
// - clipping: draw-node shapes; a striped panel seen through a moving star, the same panel
//   with the star cut out (inverted), three clips nested in one another, and the boost-start
//   overlay's dark veil with its clear square.
// - textfield: two text fields (the second shows bullets); a click on one gives it the
//   keyboard, a click elsewhere takes it away, Enter ends the input.
// - controls: control buttons in each state, a button whose width is tweened back and forth,
//   and a 30-row list with buttons that insert and remove rows with the row animation.

#include "extensions/KTControl.h"
#include "extensions/KTTableViewExt.h"
#include "scene/KTLayer.h"
#include "text/KTTextFieldTTF.h"

namespace kite {
class KTDrawNode;
class KTLabelTTF;
}  // namespace kite

class DevClippingLayer : public kite::KTLayerColor {
public:
    KT_CREATE_FUNC(DevClippingLayer)
    bool init() override;
    static void openAtNextFrame();
};

class DevTextFieldLayer : public kite::KTLayerColor, public kite::KTTextFieldDelegate {
public:
    KT_CREATE_FUNC(DevTextFieldLayer)
    bool init() override;
    static void openAtNextFrame();

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    bool onFieldDetach(kite::KTTextFieldTTF* sender) override;
    bool onFieldInsertText(kite::KTTextFieldTTF* sender, const char* text, int length) override;

    kite::KTTextFieldTTF* field(int index) const { return m_fields[index]; }

private:
    void showStatus();
    // After the field has finished the change it is telling about.
    void showStatusLater(float dt);

    kite::KTTextFieldTTF* m_fields[2] = {nullptr, nullptr};
    kite::KTLabelTTF* m_status = nullptr;
};

class DevControlsLayer : public kite::KTLayerColor,
                         public kite::extension::KTTableViewDataSource,
                         public kite::extension::KTTableViewDelegate {
public:
    KT_CREATE_FUNC(DevControlsLayer)
    bool init() override;
    static void openAtNextFrame();

    kite::KTSize getCellSize(kite::extension::KTTableView* table) override;
    kite::extension::KTTableViewCell* getCellAtIndex(kite::extension::KTTableView* table, unsigned index) override;
    unsigned getCellCount(kite::extension::KTTableView* table) override;
    void onCellTouched(kite::extension::KTTableView* table, kite::extension::KTTableViewCell* cell) override;

    void onInsert(kite::KTObject* sender, uint32_t event);
    void onRemove(kite::KTObject* sender, uint32_t event);
    void onTapped(kite::KTObject* sender, uint32_t event);

    kite::extension::KTTableViewExt* table() const { return m_table; }

private:
    kite::extension::KTTableViewExt* m_table = nullptr;
    std::vector<int> m_rows;  // the number shown on each row
    int m_nextRow = 0;
    float m_rowWidth = 0.0f;
};
