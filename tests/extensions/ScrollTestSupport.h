#pragma once
// Support for the scroll and table view tests: frames driven through the director's
// scheduler, a data source of rows with chosen heights, a delegate that logs what it hears,
// and fixtures with and without GL (the extended views load their indicator image).

#include <string>
#include <vector>

#include "extensions/ExtensionTestSupport.h"
#include "extensions/KTTableView.h"
#include "platform/KTFileUtils.h"
#include "scene/KTScheduler.h"

namespace kite::test {

using extension::KTScrollView;
using extension::KTTableView;
using extension::KTTableViewCell;
using extension::KTTableViewDataSource;
using extension::KTTableViewDelegate;

inline void tick(float dt = 1.0f / 60.0f) { KTDirector::sharedDirector()->getScheduler()->update(dt); }
inline void ticks(int frames) {
    for (int i = 0; i < frames; ++i) tick();
}

// Rows of `height` points each (or the heights given); `nullRow` gets no cell.
class Rows : public KTTableViewDataSource {
public:
    explicit Rows(unsigned count = 0, float height = 50.0f) : count(count), height(height) {}
    KTSize getCellSizeAtIndex(KTTableView*, unsigned index) override {
        return KTSize(200.0f, index < heights.size() ? heights[index] : height);
    }
    KTSize getCellSize(KTTableView*) override { return KTSize(200.0f, height); }
    KTTableViewCell* getCellAtIndex(KTTableView* table, unsigned index) override {
        if (index == nullRow) return nullptr;
        KTTableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = KTTableViewCell::create();
            ++made;
        }
        return cell;
    }
    unsigned getCellCount(KTTableView*) override { return count; }

    unsigned count;
    float height;
    std::vector<float> heights;
    unsigned nullRow = 0xFFFFFFFFu;
    int made = 0;
};

// Logs H (highlighted), U (unhighlighted), T (touched), R (recycled) with the row index.
class RowLog : public KTTableViewDelegate {
public:
    void onCellTouched(KTTableView*, KTTableViewCell* cell) override { add("T", cell); }
    void onCellHighlighted(KTTableView*, KTTableViewCell* cell) override { add("H", cell); }
    void onCellUnhighlighted(KTTableView*, KTTableViewCell* cell) override { add("U", cell); }
    void onCellWillRecycle(KTTableView*, KTTableViewCell* cell) override {
        if (logRecycling) add("R", cell);
    }
    void add(const char* what, KTTableViewCell* cell) {
        if (!text.empty()) text += " ";
        text += what;
        text += cell ? std::to_string(cell->getIdx()) : std::string("-");
    }
    std::string take() {
        std::string out;
        out.swap(text);
        return out;
    }
    std::string text;
    bool logRecycling = false;
};

// No GL: the director exists before the live-object count.
class ScrollTest : public ObjectTest {
protected:
    void SetUp() override {
        KTDirector::sharedDirector();
        ObjectTest::SetUp();
    }
};

// GL, the textures folder searched and the indicator image cached before the count.
class ScrollGLTest : public WidgetGLTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
        GLTestContext::makeCurrent();
        m_paths = KTFileUtils::sharedFileUtils()->getSearchPaths();
        KTFileUtils::sharedFileUtils()->addSearchPath("res/textures");
        ASSERT_NE(KTTextureCache::sharedTextureCache()->addImage("scroll_indicator.png"), nullptr);
        WidgetGLTest::SetUp();
    }
    void TearDown() override {
        WidgetGLTest::TearDown();
        KTFileUtils::sharedFileUtils()->setSearchPaths(m_paths);
    }
    std::vector<std::string> m_paths;
};

}  // namespace kite::test
