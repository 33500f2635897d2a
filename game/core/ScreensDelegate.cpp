/*
 * Keeps the installed pointer and falls back to a static do-nothing object, so shared() is never
 * null.
 */
#include "game/core/ScreensDelegate.h"

namespace {
ScreensDelegate g_noScreens;
ScreensDelegate* g_screens = nullptr;
}  // namespace

ScreensDelegate* ScreensDelegate::shared() { return g_screens ? g_screens : &g_noScreens; }

void ScreensDelegate::install(ScreensDelegate* delegate) { g_screens = delegate; }
