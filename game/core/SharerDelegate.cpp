#include "game/core/SharerDelegate.h"

namespace {
SharerDelegate g_nothing;
SharerDelegate* g_installed = nullptr;
}  // namespace

SharerDelegate* SharerDelegate::shared() { return g_installed ? g_installed : &g_nothing; }

void SharerDelegate::install(SharerDelegate* delegate) { g_installed = delegate; }
