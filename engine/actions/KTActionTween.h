#pragma once
// KTActionTween: animates a named value that is not a node property. Over its duration it
// sends a float moving from `from` to `to`, with its key, to the target, which implements
// KTActionTweenDelegate and decides what the key means (a progress bar's "percentage", a
// widget's preferred size).

#include <string>

#include "actions/KTActionInterval.h"

namespace kite {

class KTActionTweenDelegate {
public:
    virtual ~KTActionTweenDelegate() = default;
    // Called with the current value and the tween's key (valid for the call only).
    virtual void updateTweenValue(float value, const char* key) = 0;
};

class KTActionTween : public KTActionInterval {
public:
    // Autoreleased; a null key counts as "".
    static KTActionTween* create(float duration, const char* key, float from, float to);
    bool initWithDuration(float duration, const char* key, float from, float to);

    // Same tag, duration, key and ends.
    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
    // Sends to - delta x (1 - t): exactly `to` at t = 1. A target that is not a tween
    // delegate receives nothing.
    void update(float t) override;
    // The same duration and key with the ends swapped.
    KTFiniteTimeAction* reverse() override;

    const std::string& getKey() const { return m_key; }
    float getFrom() const { return m_from; }
    float getTo() const { return m_to; }

protected:
    std::string m_key;
    float m_from = 0.0f;
    float m_to = 0.0f;
    float m_delta = 0.0f;
};

}  // namespace kite
