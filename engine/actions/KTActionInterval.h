#pragma once
// Interval actions: changes spread over a duration, and the composites that chain, run
// together or repeat other actions.
//
// Every creator returns an autoreleased action. Composites retain their members for their
// whole life and release them in their destructor. `startWithTarget` resets all running
// state, so one action object runs on one node at a time; run a copy on further nodes.

#include <cstdarg>
#include <cstdint>

#include "actions/KTAction.h"
#include "base/KTGeometry.h"
#include "base/KTTypes.h"

namespace kite {

class KTArray;

// Smallest duration an interval action keeps: a requested 0 becomes this, so a
// zero-length action still shows progress 0 and then 1.
constexpr float kActionMinDuration = 1.1920929e-7f;

class KTActionInterval : public KTFiniteTimeAction {
public:
    KTObject* copyWithZone(CopyZone* zone) override;

    // Stores the duration (0 becomes kActionMinDuration) and clears the running state.
    bool initWithDuration(float duration);

    float getElapsed() const { return m_elapsed; }
    bool isDone() const override;
    void startWithTarget(KTNode* target) override;
    // Turns elapsed time into progress 0..1 and calls update; the first step after a start
    // does not count its dt.
    void step(float dt) override;
    KTFiniteTimeAction* reverse() override;

protected:
    float m_elapsed = 0.0f;
    bool m_firstTick = true;
};

// Does nothing and is always done; pads a lone member of a sequence or spawn.
class ExtraAction : public KTFiniteTimeAction {
public:
    static ExtraAction* create();
    // Always a new ExtraAction; the zone is ignored.
    KTObject* copyWithZone(CopyZone* zone) override;
    void update(float t) override {}
    void step(float dt) override {}
    bool isDone() const override { return true; }
    KTFiniteTimeAction* reverse() override;
};

// Two members run one after the other. Longer lists nest pairs from the left: ((a, b), c).
class KTSequence : public KTActionInterval {
public:
    ~KTSequence() override;

    static KTSequence* createWithTwoActions(KTFiniteTimeAction* first, KTFiniteTimeAction* second);
    // The list ends with null. Null when the first action is null; a lone action is
    // paired with an ExtraAction.
    static KTSequence* create(KTFiniteTimeAction* first, ...);
    static KTSequence* createWithVariableList(KTFiniteTimeAction* first, va_list args);
    // Null for a null or empty array, or an element that is not a finite-time action.
    static KTSequence* createWithArray(KTArray* actions);

    // (Re)initialises: duration is the sum; the new members are retained, old ones released.
    bool initWithTwoActions(KTFiniteTimeAction* first, KTFiniteTimeAction* second);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
    void stop() override;
    void update(float t) override;
    // Null when either member has no reverse.
    KTFiniteTimeAction* reverse() override;

    KTFiniteTimeAction* getFirstAction() const { return m_actions[0]; }
    KTFiniteTimeAction* getSecondAction() const { return m_actions[1]; }

protected:
    KTFiniteTimeAction* m_actions[2] = {nullptr, nullptr};
    float m_split = 0.0f;
    int m_last = -1;
};

// Runs the inner action a fixed number of times. Zero times is done at once and never
// touches the inner action.
class KTRepeat : public KTActionInterval {
public:
    ~KTRepeat() override;

    static KTRepeat* create(KTFiniteTimeAction* action, uint32_t times);
    bool initWithAction(KTFiniteTimeAction* action, uint32_t times);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
    void stop() override;
    void update(float t) override;
    bool isDone() const override;
    KTFiniteTimeAction* reverse() override;

    KTFiniteTimeAction* getInnerAction() const { return m_innerAction; }
    uint32_t getTimes() const { return m_times; }

protected:
    uint32_t m_times = 0;
    uint32_t m_total = 0;
    float m_nextBoundary = 0.0f;
    bool m_instant = false;
    KTFiniteTimeAction* m_innerAction = nullptr;
};

// Repeats the inner action until removed; time past the end of one run carries into the next.
class KTRepeatForever : public KTActionInterval {
public:
    ~KTRepeatForever() override;

    static KTRepeatForever* create(KTActionInterval* action);
    bool initWithAction(KTActionInterval* action);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    KTFiniteTimeAction* reverse() override;

    KTActionInterval* getInnerAction() const { return m_innerAction; }

protected:
    KTActionInterval* m_innerAction = nullptr;
};

// Two members run at the same time; the shorter is padded with a delay to the longer's length.
class KTSpawn : public KTActionInterval {
public:
    ~KTSpawn() override;

    static KTSpawn* createWithTwoActions(KTFiniteTimeAction* first, KTFiniteTimeAction* second);
    static KTSpawn* create(KTFiniteTimeAction* first, ...);
    static KTSpawn* createWithVariableList(KTFiniteTimeAction* first, va_list args);
    static KTSpawn* createWithArray(KTArray* actions);

    // (Re)initialises with the padded members; old members are released.
    bool initWithTwoActions(KTFiniteTimeAction* first, KTFiniteTimeAction* second);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
    void stop() override;
    void update(float t) override;
    KTFiniteTimeAction* reverse() override;

    KTFiniteTimeAction* getFirstAction() const { return m_first; }
    KTFiniteTimeAction* getSecondAction() const { return m_second; }

protected:
    KTFiniteTimeAction* m_first = nullptr;
    KTFiniteTimeAction* m_second = nullptr;
};

class KTRotateTo : public KTActionInterval {
public:
    static KTRotateTo* create(float duration, float angle);
    virtual bool initWithDurationAndAngles(float duration, float angleX, float angleY);

    KTObject* copyWithZone(CopyZone* zone) override;
    // Takes the shorter way round from the target's current rotation.
    void startWithTarget(KTNode* target) override;
    void update(float t) override;

protected:
    float m_destinationX = 0.0f;
    float m_startX = 0.0f;
    float m_differenceX = 0.0f;
    float m_destinationY = 0.0f;
    float m_startY = 0.0f;
    float m_differenceY = 0.0f;
};

class KTRotateBy : public KTActionInterval {
public:
    static KTRotateBy* create(float duration, float angle);
    static KTRotateBy* create(float duration, float angleX, float angleY);
    bool initWithDuration(float duration, float angleX, float angleY);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
    void update(float t) override;
    KTFiniteTimeAction* reverse() override;

protected:
    float m_angleX = 0.0f;
    float m_startX = 0.0f;
    float m_angleY = 0.0f;
    float m_startY = 0.0f;
};

// Moves stack: whatever else moved the node since the previous update stays in effect.
class KTMoveBy : public KTActionInterval {
public:
    static KTMoveBy* create(float duration, const KTPoint& delta);
    bool initWithDuration(float duration, const KTPoint& delta);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
    void update(float t) override;
    KTFiniteTimeAction* reverse() override;

protected:
    KTPoint m_delta;
    KTPoint m_startPosition;
    KTPoint m_previousPosition;
};

class KTMoveTo : public KTMoveBy {
public:
    static KTMoveTo* create(float duration, const KTPoint& position);
    bool initWithDuration(float duration, const KTPoint& position);

    KTObject* copyWithZone(CopyZone* zone) override;
    // Computes the delta from the target's position at start.
    void startWithTarget(KTNode* target) override;

protected:
    KTPoint m_endPosition;
};

struct BezierConfig {
    KTPoint endPosition;
    KTPoint controlPoint1;
    KTPoint controlPoint2;
};

class KTBezierBy : public KTActionInterval {
public:
    // The curve is relative to the node's position at start.
    static KTBezierBy* create(float duration, const BezierConfig& config);
    bool initWithDuration(float duration, const BezierConfig& config);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
    void update(float t) override;
    KTFiniteTimeAction* reverse() override;

protected:
    BezierConfig m_config;
    KTPoint m_startPosition;
    KTPoint m_previousPosition;
};

class KTBezierTo : public KTBezierBy {
public:
    // The curve is in absolute positions.
    static KTBezierTo* create(float duration, const BezierConfig& config);
    bool initWithDuration(float duration, const BezierConfig& config);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;

protected:
    BezierConfig m_toConfig;
};

class KTScaleTo : public KTActionInterval {
public:
    static KTScaleTo* create(float duration, float scale);
    static KTScaleTo* createXY(float duration, float scaleX, float scaleY);
    bool initWithDuration(float duration, float scaleX, float scaleY);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
    void update(float t) override;

protected:
    float m_startScaleX = 1.0f;
    float m_startScaleY = 1.0f;
    float m_endScaleX = 1.0f;
    float m_endScaleY = 1.0f;
    float m_deltaX = 0.0f;
    float m_deltaY = 0.0f;
};

// Each of `times` slices hides the node for its first half and shows it for the second;
// stop restores the visibility the node had at start.
class KTBlink : public KTActionInterval {
public:
    static KTBlink* create(float duration, int times);
    bool initWithDuration(float duration, int times);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
    void stop() override;
    void update(float t) override;
    KTFiniteTimeAction* reverse() override;

protected:
    int m_times = 0;
    bool m_originalVisible = true;
};

// The opacity and colour actions leave a target without KTRGBAProtocol alone.
class KTFadeIn : public KTActionInterval {
public:
    static KTFadeIn* create(float duration);
    KTObject* copyWithZone(CopyZone* zone) override;
    void update(float t) override;
    KTFiniteTimeAction* reverse() override;
};

class KTFadeOut : public KTActionInterval {
public:
    static KTFadeOut* create(float duration);
    KTObject* copyWithZone(CopyZone* zone) override;
    void update(float t) override;
    KTFiniteTimeAction* reverse() override;
};

class KTFadeTo : public KTActionInterval {
public:
    static KTFadeTo* create(float duration, uint8_t opacity);
    bool initWithDuration(float duration, uint8_t opacity);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
    void update(float t) override;

protected:
    uint8_t m_toOpacity = 0;
    uint8_t m_fromOpacity = 0;
};

class KTTintTo : public KTActionInterval {
public:
    static KTTintTo* create(float duration, uint8_t red, uint8_t green, uint8_t blue);
    bool initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue);

    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
    void update(float t) override;

protected:
    KTColor3B m_to{0, 0, 0};
    KTColor3B m_from{0, 0, 0};
};

class KTDelayTime : public KTActionInterval {
public:
    static KTDelayTime* create(float duration);
    KTObject* copyWithZone(CopyZone* zone) override;
    void update(float t) override {}
    KTFiniteTimeAction* reverse() override;
};

}  // namespace kite
