/*
 * Hands the delegate, if one is set, its own copy of each sample.
 */
#include "scene/KTAccelerometer.h"

namespace kite {

void KTAccelerometer::deliver(const KTAcceleration& sample) {
    if (!m_delegate) return;
    KTAcceleration copy = sample;
    m_delegate->onAcceleration(&copy);
}

}  // namespace kite
