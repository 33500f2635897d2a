#include "game/core/ScreensDelegate.h"

namespace {
ScreensDelegate g_nothing;
ScreensDelegate* g_installed = nullptr;
}  // namespace

ScreensDelegate* ScreensDelegate::shared() { return g_installed ? g_installed : &g_nothing; }

void ScreensDelegate::install(ScreensDelegate* delegate) { g_installed = delegate; }
