#pragma once
// KTShake: jitters its target around wherever the target is. Each shake replaces the offset
// it applied before, so moves that others make to the node during the shake stay in effect,
// and stopping puts the node back where it would be without the shake.

#include "actions/KTActionInterval.h"
#include "base/KTGeometry.h"

namespace kite {

class KTShake : public KTActionInterval {
public:
    // Autoreleased. `frequency` is shakes per run of the action (the offset is held in
    // between); 0 shakes on every update. `dampening` shrinks the strength linearly to 0.
    static KTShake* createWithFrequency(float duration, const KTPoint& strength, bool dampening, int frequency);
    static KTShake* create(float duration, const KTPoint& strength, bool dampening);

    virtual bool initWithDuration(float duration, const KTPoint& strength, bool dampening, int frequency);
    // The strength in use (the initial one scaled down while dampening).
    virtual KTPoint getStrength() const { return m_strength; }
    virtual void setStrength(const KTPoint& strength) { m_strength = strength; }

    // Same tag, duration, strength, dampening and frequency.
    KTObject* copyWithZone(CopyZone* zone) override;
    // Restarted on the node it still shakes (as a repeat-forever does), it first takes
    // away the offset it applied, so the node does not wander.
    void startWithTarget(KTNode* target) override;
    void update(float t) override;
    // Removes the offset; the target stays set.
    void stop() override;
    // A shake has no reverse: null.
    KTFiniteTimeAction* reverse() override { return nullptr; }

    int getFrequency() const { return m_frequency; }
    bool isDampening() const { return m_dampening; }
    const KTPoint& getInitialStrength() const { return m_initialStrength; }

protected:
    float m_interval = 0.0f;
    float m_nextShake = 0.0f;
    bool m_dampening = false;
    KTPoint m_initialStrength;
    KTPoint m_lastOffset;
    KTPoint m_strength;
    // Kept as given: 1 / (1 / n) does not always come back as n in floats.
    int m_frequency = 0;
};

}  // namespace kite
