#pragma once
// runDelayedCall: calls a member function of a node after a delay; a second call on the same
// node before the first fires replaces it, so at most one such call per node is pending.

#include "scene/KTSelectors.h"

namespace kite {

class KTNode;
class KTSequence;

// Action tag of the pending delayed call.
inline constexpr int kDelayedCallActionTag = 65512345;

// Runs delay-then-call on `node` (tagged kDelayedCallActionTag) after stopping a pending one,
// and returns it (owned by the node's action manager). `selector` is a member of `node`
// itself. Null for a null node.
KTSequence* runDelayedCall(KTNode* node, CallFuncSelector selector, float delay);

}  // namespace kite
