/*
 * Ties a scrolling table to one handler object that serves as both its data source and its
 * delegate, and passes scrolls on to that handler after the base class has done its own work.
 */
#include "game/screens/ScreenTable.h"

#include "game/ui/ScreenIds.h"

using namespace kite;
using namespace kite::extension;

ScreenTable* ScreenTable::create(ScreenTableHandler* handler, const KTSize& viewSize, int fillOrder) {
    auto* table = new ScreenTable();
    table->m_handler = handler;
    table->setTouchPriority(TouchPriority::kMenu);
    table->setDataSource(handler);
    table->setTableDelegate(handler);
    // The handler is stored before this test, so on failure the release runs the destructor, which
    // deletes it as well.
    if (!handler || !table->initWithViewSize(viewSize, nullptr)) {
        table->KTObject::release();
        return nullptr;
    }
    table->autorelease();
    table->setVerticalFillOrder(fillOrder);
    table->updateCellPositions();
    table->updateContentSize();
    table->relocateContainer(false);
    table->setContentOffset(fillOrder == KTTableView::kTopDown ? table->minContainerOffset() : table->maxContainerOffset(),
                            false);
    return table;
}

ScreenTable::~ScreenTable() {
    // The table may still talk to its data source while it goes: detach first.
    setDataSource(nullptr);
    setTableDelegate(nullptr);
    delete m_handler;
}

void ScreenTable::onScrolled(KTScrollView* view) {
    KTTableViewExt::onScrolled(view);
    if (m_handler) m_handler->onScrolled(this);
}
