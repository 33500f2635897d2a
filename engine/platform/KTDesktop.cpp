/*
 * Routes links through one shared opener slot; while it is empty, the platform handles them.
 */
#include "platform/KTDesktop.h"

#include <utility>

namespace kite {

namespace {
KTDesktop::Opener& opener() {
    // Constructed on first use, so even static initialisers may set it.
    static KTDesktop::Opener replaced;
    return replaced;
}
}  // namespace

bool KTDesktop::openURL(const std::string& url) { return opener() ? opener()(url) : platformOpenURL(url); }

void KTDesktop::setOpener(Opener replacement) { opener() = std::move(replacement); }

}  // namespace kite
