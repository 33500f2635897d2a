/*
 * Chains a delay and a member call into one tagged sequence that the node itself runs.
 */
#include "extensions/KTDelayedCall.h"

#include "actions/KTActionInstant.h"
#include "actions/KTActionInterval.h"
#include "base/KTLog.h"
#include "scene/KTNode.h"

namespace kite {

KTSequence* runDelayedCall(KTNode* node, CallFuncSelector selector, float delay) {
    if (!node) {
        engineLog("runDelayedCall: no node");
        return nullptr;
    }
    KTSequence* sequence = KTSequence::create(KTDelayTime::create(delay), KTCallFunc::create(node, selector), nullptr);
    sequence->setTag(kDelayedCallActionTag);
    // Has to come before runAction: both sequences share the tag, so stopping later could end the
    // new one.
    node->stopActionByTag(kDelayedCallActionTag);
    node->runAction(sequence);
    return sequence;
}

}  // namespace kite
