/*
 * Holds the installed delegate in one unsynchronised global pointer.
 */
#include "game/core/SharerDelegate.h"

namespace {
SharerDelegate g_noServices;
SharerDelegate* g_services = nullptr;
}  // namespace

// Never returns null, so callers need no check.
SharerDelegate* SharerDelegate::shared() { return g_services ? g_services : &g_noServices; }

void SharerDelegate::install(SharerDelegate* delegate) { g_services = delegate; }
