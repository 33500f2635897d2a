#pragma once
// The action base and the finite-time action base.
//
// An action changes one node (its target) over time. The action manager retains every
// running action and steps it once per frame; an action never retains its target.

#include "base/KTObject.h"

namespace kite {

class KTNode;

constexpr int kActionTagInvalid = -1;

class KTAction : public KTObject {
public:
    KTAction();
    ~KTAction() override;

    // With a zone carrying an object, that object receives this action's tag and is
    // returned; otherwise a new KTAction with the same tag. The caller owns one reference.
    KTObject* copyWithZone(CopyZone* zone) override;

    // Progress operation: interval actions call it with their progress from 0 to 1.
    void update(float t) override {}

    virtual bool isDone() const;
    // Sets target and starting target; subclasses reset all their running state here.
    virtual void startWithTarget(KTNode* target);
    // Forgets the target; the starting target stays so the manager can still find the entry.
    virtual void stop();
    virtual void step(float dt) {}

    int getTag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    KTNode* getTarget() const { return m_target; }
    void setTarget(KTNode* target) { m_target = target; }
    KTNode* getStartingTarget() const { return m_startingTarget; }
    void setStartingTarget(KTNode* target) { m_startingTarget = target; }

protected:
    KTNode* m_startingTarget = nullptr;  // not retained
    KTNode* m_target = nullptr;          // not retained
    int m_tag = kActionTagInvalid;
};

// An action with a duration in seconds; composites are built from these.
class KTFiniteTimeAction : public KTAction {
public:
    // Copies tag and duration (into the zone's object when given).
    KTObject* copyWithZone(CopyZone* zone) override;

    float getDuration() const { return m_duration; }
    void setDuration(float duration) { m_duration = duration; }

    // A new autoreleased action that undoes this one, or null where the class has none.
    virtual KTFiniteTimeAction* reverse();

protected:
    float m_duration = 0.0f;
};

}  // namespace kite
