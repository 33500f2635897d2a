#pragma once
// What the layout-file fuzz targets check after reading any input as a layout file (named as if
// it lay beside the developer screen's layout, so the images the seeds name are found), with a
// real headless GL context:
// - reading never crashes, asserts or hangs; a tree that comes back is no deeper than the
//   reader's limit;
// - the tree lays out and draws one frame, inside a touch group;
// - everything is let go of at the end (the sanitizer build's leak check).

#include <cstdlib>
#include <string>

#include "FuzzCheck.h"
#include "base/KTAutoreleasePool.h"
#include "layout_toolkit/ActionManager.h"
#include "layout_toolkit/GUIReader.h"
#include "layout_toolkit/TouchGroup.h"
#include "layout_toolkit/Widget.h"
#include "renderer/KTSpriteFrameCache.h"
#include "renderer/KTTextureCache.h"
#include "support/GLTestContext.h"
#include "text/KTBMFontConfiguration.h"

// fontconfig keeps a little memory for each new font name it is asked to match (layout files
// name any font) where the leak check cannot see it: not ours to free.
// (The sanitizer build's own defaults already say so.)
#ifndef KITE_SANITIZER_DEFAULTS
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace kite::fuzz {

inline bool ensureLayoutContext() {
    static const bool ok = [] {
        setenv("KITE_RES_DIR", KITE_FUZZ_RES_DIR, 1);
        if (!test::GLTestContext::ensure()) return false;
        KTAutoreleasePoolManager::sharedManager()->push();
        return true;
    }();
    return ok;
}

inline int treeDepth(ui::Widget* widget) {
    int deepest = 0;
    KTArray* children = widget->getChildren();
    for (uint32_t i = 0; children && i < children->count(); ++i) {
        const int depth = treeDepth(static_cast<ui::Widget*>(children->objectAtIndex(i)));
        if (depth > deepest) deepest = depth;
    }
    return deepest + 1;
}

// Shows the tree for one frame and lets everything go.
inline void exerciseTree(ui::Widget* root) {
    if (root) {
        FUZZ_CHECK(treeDepth(root) <= extension::GUIReader::kMaxWidgetDepth);
        ui::TouchGroup* group = ui::TouchGroup::create();
        group->addWidget(root);
        group->onEnter();
        group->visit();
        group->onExit();
        group->clear();
    }
    extension::ActionManager::purge();
    if (auto* pool = KTAutoreleasePoolManager::sharedManager()->getCurrentPool()) pool->clear();
    KTSpriteFrameCache::purgeSharedSpriteFrameCache();
    KTTextureCache::sharedTextureCache()->removeUnusedTextures();
    purgeBMFontConfigurationCache();
}

}  // namespace kite::fuzz
