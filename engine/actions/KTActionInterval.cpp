// The interval base, the padding action and the composites (sequence, repeat, repeat
// forever, spawn, delay). The actions that change a node are in KTActionIntervalNode.cpp.
#include "actions/KTActionInterval.h"

#include <algorithm>
#include <cmath>

#include "actions/KTActionInstant.h"
#include "base/KTArray.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"

namespace kite {

namespace {

// Copies an object for a composite: the composite retains it through its init.
template <typename T>
T* autoreleasedCopy(T* action) {
    return static_cast<T*>(action->copy()->autorelease());
}

// Folds a null-terminated list into nested pairs; a lone action gets an ExtraAction partner.
template <typename Composite>
Composite* foldVariableList(KTFiniteTimeAction* first, va_list args) {
    // An empty list gives null without a log line.
    if (!first) return nullptr;
    KTFiniteTimeAction* prev = first;
    bool onlyOne = true;
    // Nests to the left: A, B, C become ((A, B), C). The list must end with a null pointer,
    // because that is the only thing that stops the loop.
    while (KTFiniteTimeAction* next = va_arg(args, KTFiniteTimeAction*)) {
        prev = Composite::createWithTwoActions(prev, next);
        if (!prev) return nullptr;
        onlyOne = false;
    }
    // A composite needs exactly two members, so a single action is paired with a filler.
    if (onlyOne) return Composite::createWithTwoActions(first, ExtraAction::create());
    // The cast holds because at least one pass has replaced prev with a Composite.
    return static_cast<Composite*>(prev);
}

// Same left nesting as the variable list, but each element's type is checked. One wrong element
// rejects the whole list; pairs built up to then are autoreleased and need no cleanup here. `who`
// names the calling creator in the log.
template <typename Composite>
Composite* foldArray(KTArray* actions, const char* who) {
    if (!actions || actions->count() == 0) return nullptr;
    auto* prev = dynamic_cast<KTFiniteTimeAction*>(actions->objectAtIndex(0));
    if (!prev) {
        engineLog("%s: element 0 is not a finite-time action", who);
        return nullptr;
    }
    const uint32_t count = actions->count();
    if (count == 1) return Composite::createWithTwoActions(prev, ExtraAction::create());
    for (uint32_t i = 1; i < count; ++i) {
        auto* next = dynamic_cast<KTFiniteTimeAction*>(actions->objectAtIndex(i));
        if (!next) {
            engineLog("%s: element %u is not a finite-time action", who, i);
            return nullptr;
        }
        prev = Composite::createWithTwoActions(prev, next);
    }
    // With two or more elements the loop has run, so prev is a Composite here.
    return static_cast<Composite*>(prev);
}

// Retains the new pair before releasing the old one, so re-initialising with the same
// members keeps them alive.
void replaceMembers(KTFiniteTimeAction*& slotA, KTFiniteTimeAction*& slotB, KTFiniteTimeAction* a,
                    KTFiniteTimeAction* b) {
    // The same action may fill both slots: it is then retained twice, and later released once per
    // slot.
    a->retain();
    b->retain();
    KT_SAFE_RELEASE(slotA);
    KT_SAFE_RELEASE(slotB);
    slotA = a;
    slotB = b;
}

}  // namespace

// ---- KTActionInterval ----

KTObject* KTActionInterval::copyWithZone(CopyZone* zone) {
    KTActionInterval* copy = nullptr;
    if (zone && zone->copyObject) {
        copy = static_cast<KTActionInterval*>(zone->copyObject);
    } else {
        copy = new KTActionInterval();
    }
    CopyZone baseZone(copy);
    KTFiniteTimeAction::copyWithZone(&baseZone);
    // Besides the duration this resets the clock, so a copy of a half-finished action starts from
    // the beginning.
    copy->initWithDuration(m_duration);
    return copy;
}

bool KTActionInterval::initWithDuration(float duration) {
    // Only an exact 0 is replaced. This keeps later divisions by m_duration, such as a sequence's
    // split, from dividing by zero.
    m_duration = duration == 0.0f ? kActionMinDuration : duration;
    m_elapsed = 0.0f;
    m_firstTick = true;
    return true;
}

bool KTActionInterval::isDone() const { return m_elapsed >= m_duration; }

// Resetting the clock here lets one action run again, which the repeating actions rely on.
void KTActionInterval::startWithTarget(KTNode* target) {
    KTFiniteTimeAction::startWithTarget(target);
    m_elapsed = 0.0f;
    m_firstTick = true;
}

void KTActionInterval::step(float dt) {
    // The first step after a start counts as time 0 whatever dt is, so the action begins at its
    // start value. With a duration of 2 and steps of 0.5, progress goes 0, 0.25, 0.5.
    if (m_firstTick) {
        m_firstTick = false;
        m_elapsed = 0.0f;
    } else {
        m_elapsed += dt;
    }
    float progress = m_elapsed / std::max(m_duration, kActionMinDuration);
    // Progress is held within 0..1: an elapsed time of 2.5 in a duration of 2 gives 1.25 and
    // becomes 1. NaN fails every ordinary comparison, so it is tested by name and treated as the
    // end.
    if (std::isnan(progress) || progress >= 1.0f) {
        progress = 1.0f;
    } else if (!(progress > 0.0f)) {
        progress = 0.0f;
    }
    update(progress);
}

// Null means that there is no reverse. Composites and eases test for it and return null
// themselves.
KTFiniteTimeAction* KTActionInterval::reverse() { return nullptr; }

// ---- ExtraAction ----

ExtraAction* ExtraAction::create() {
    auto* action = new ExtraAction();
    action->autorelease();
    return action;
}

// The zone is ignored and a new object is always returned, so a subclass could not have its own
// object filled in through this method.
KTObject* ExtraAction::copyWithZone(CopyZone*) { return new ExtraAction(); }

KTFiniteTimeAction* ExtraAction::reverse() { return ExtraAction::create(); }

// ---- KTSequence ----

KTSequence::~KTSequence() {
    KT_SAFE_RELEASE(m_actions[0]);
    KT_SAFE_RELEASE(m_actions[1]);
}

// Members are checked before the allocation, so the init that follows cannot fail and its result
// is not tested.
KTSequence* KTSequence::createWithTwoActions(KTFiniteTimeAction* first, KTFiniteTimeAction* second) {
    if (!first || !second) {
        engineLog("KTSequence::createWithTwoActions: a member is null (first %p, second %p)",
                  static_cast<void*>(first), static_cast<void*>(second));
        return nullptr;
    }
    auto* sequence = new KTSequence();
    sequence->initWithTwoActions(first, second);
    sequence->autorelease();
    return sequence;
}

// The arguments must be finite-time actions followed by a null pointer.
KTSequence* KTSequence::create(KTFiniteTimeAction* first, ...) {
    va_list args;
    va_start(args, first);
    KTSequence* sequence = createWithVariableList(first, args);
    va_end(args);
    return sequence;
}

KTSequence* KTSequence::createWithVariableList(KTFiniteTimeAction* first, va_list args) {
    return foldVariableList<KTSequence>(first, args);
}

KTSequence* KTSequence::createWithArray(KTArray* actions) {
    return foldArray<KTSequence>(actions, "KTSequence::createWithArray");
}

bool KTSequence::initWithTwoActions(KTFiniteTimeAction* first, KTFiniteTimeAction* second) {
    if (!first || !second) {
        engineLog("KTSequence::initWithTwoActions: a member is null (first %p, second %p)",
                  static_cast<void*>(first), static_cast<void*>(second));
        return false;
    }
    // The durations add up: members of 1 and 3 seconds make a sequence of 4.
    initWithDuration(first->getDuration() + second->getDuration());
    replaceMembers(m_actions[0], m_actions[1], first, second);
    return true;
}

KTObject* KTSequence::copyWithZone(CopyZone* zone) {
    KTSequence* copy = nullptr;
    if (zone && zone->copyObject) {
        copy = static_cast<KTSequence*>(zone->copyObject);
    } else {
        copy = new KTSequence();
    }
    CopyZone baseZone(copy);
    KTActionInterval::copyWithZone(&baseZone);
    // Both members are copied, so original and copy can run on different nodes without sharing
    // progress. The init recomputes the duration from the copies.
    copy->initWithTwoActions(autoreleasedCopy(m_actions[0]), autoreleasedCopy(m_actions[1]));
    return copy;
}

// m_split is the share of the total that belongs to the first member: 1 and 3 seconds give 0.25.
// No member is started here; update starts each one when its turn comes, and m_last = -1 records
// that none has run.
void KTSequence::startWithTarget(KTNode* target) {
    KTActionInterval::startWithTarget(target);
    m_split = m_actions[0]->getDuration() / m_duration;
    m_last = -1;
}

void KTSequence::stop() {
    // Only the current member needs stopping, because update stops a member whenever it moves on
    // to the other.
    if (m_last != -1) m_actions[m_last]->stop();
    KTActionInterval::stop();
}

// Picks the member that t falls into, finishes or rewinds the other one when the turn changes, and
// passes on t rescaled to the chosen member's own 0..1. With a split of 0.25, t = 0.1 gives the
// first member 0.4 and t = 0.5 gives the second about 0.333.
void KTSequence::update(float t) {
    int found = 0;
    float localTime = 0.0f;
    if (m_split > t) {
        found = 0;
        localTime = m_split != 0.0f ? t / m_split : 1.0f;
        // Driven backwards: the second member ran before, so rewind it.
        if (m_last == 1) {
            m_actions[1]->update(0.0f);
            m_actions[1]->stop();
        }
    } else {
        found = 1;
        // With a split of 1 the second member has no share of the time, and the division would be
        // by zero; it is run straight at its end.
        localTime = m_split == 1.0f ? 1.0f : (t - m_split) / (1.0f - m_split);
        if (m_last == -1) {
            // The first member never ran (an instant or zero-share member): run it whole.
            m_actions[0]->startWithTarget(m_target);
            m_actions[0]->update(1.0f);
            m_actions[0]->stop();
        } else if (m_last == 0) {
            // The last update may have left the first member short, say at 0.9, so it is brought
            // to exactly 1 before the second starts from that state.
            m_actions[0]->update(1.0f);
            m_actions[0]->stop();
        }
    }
    // An instant member that already ran is not run twice.
    if (found == m_last && m_actions[found]->isDone()) return;
    // Starting only on a change of member matters, because a start resets the member and would
    // repeat its setup on each frame.
    if (found != m_last) m_actions[found]->startWithTarget(m_target);
    m_actions[found]->update(localTime);
    m_last = found;
}

// The order is swapped as well: A then B becomes B's reverse followed by A's. If either member has
// no reverse, the sequence has none.
KTFiniteTimeAction* KTSequence::reverse() {
    KTFiniteTimeAction* secondReversed = m_actions[1]->reverse();
    KTFiniteTimeAction* firstReversed = m_actions[0]->reverse();
    if (!secondReversed || !firstReversed) return nullptr;
    return createWithTwoActions(secondReversed, firstReversed);
}

// ---- KTRepeat ----

KTRepeat::~KTRepeat() { KT_SAFE_RELEASE(m_innerAction); }

KTRepeat* KTRepeat::create(KTFiniteTimeAction* action, uint32_t times) {
    auto* repeat = new KTRepeat();
    if (!repeat->initWithAction(action, times)) {
        delete repeat;
        return nullptr;
    }
    repeat->autorelease();
    return repeat;
}

bool KTRepeat::initWithAction(KTFiniteTimeAction* action, uint32_t times) {
    if (!action) {
        engineLog("KTRepeat::initWithAction: no action to repeat (times %u)", times);
        return false;
    }
    // With 0 times the product is 0, which initWithDuration raises to the minimum duration.
    initWithDuration(action->getDuration() * static_cast<float>(times));
    m_times = times;
    action->retain();
    KT_SAFE_RELEASE(m_innerAction);
    m_innerAction = action;
    // An instant body runs in the boundary loop of update, once per crossed boundary; with
    // all boundaries at 0 it runs exactly `times` times on the step that reaches the end.
    m_instant = dynamic_cast<KTActionInstant*>(action) != nullptr;
    m_total = 0;
    return true;
}

KTObject* KTRepeat::copyWithZone(CopyZone* zone) {
    KTRepeat* copy = nullptr;
    if (zone && zone->copyObject) {
        copy = static_cast<KTRepeat*>(zone->copyObject);
    } else {
        copy = new KTRepeat();
    }
    CopyZone baseZone(copy);
    KTActionInterval::copyWithZone(&baseZone);
    // The copy gets the same number of repetitions, and its count of finished ones starts again at
    // 0.
    copy->initWithAction(autoreleasedCopy(m_innerAction), m_times);
    return copy;
}

void KTRepeat::startWithTarget(KTNode* target) {
    m_total = 0;
    // The first boundary is one repetition's share of the total: an action of 1 second repeated 4
    // times gives 0.25. update moves it forward by the same share after each repetition.
    m_nextBoundary = m_innerAction->getDuration() / m_duration;
    KTActionInterval::startWithTarget(target);
    // With 0 times the inner action is never started, and stop and update skip it under the same
    // condition.
    if (m_times > 0) m_innerAction->startWithTarget(target);
}

void KTRepeat::stop() {
    if (m_times > 0) m_innerAction->stop();
    KTActionInterval::stop();
}

void KTRepeat::update(float t) {
    if (m_times == 0) return;
    const float share = m_innerAction->getDuration() / m_duration;
    if (t < m_nextBoundary) {
        // Multiplying by the count and dropping the whole part gives the progress inside the
        // current repetition: with 4 times, t = 0.3 is 1.2 and becomes 0.2.
        m_innerAction->update(std::fmod(static_cast<float>(m_times) * t, 1.0f));
        return;
    }
    // A long frame can cross several boundaries, and each crossed repetition is finished, stopped
    // and restarted in turn. With 4 times and a jump from the start to t = 0.6, the loop passes
    // 0.25 and 0.5, leaving m_total at 2 and the next boundary at 0.75.
    while (t > m_nextBoundary && m_total < m_times) {
        m_innerAction->update(1.0f);
        ++m_total;
        m_innerAction->stop();
        // The last repetition has run whole: running it again would repeat its steps.
        if (m_total == m_times) return;
        m_innerAction->startWithTarget(m_target);
        m_nextBoundary += share;
    }
    // The loop needs t strictly beyond the boundary, so a last repetition ending exactly at 1 is
    // counted here. With 1 time the boundary is 1, and t = 1 takes this path.
    if (t >= 1.0f && m_total < m_times) ++m_total;
    if (!m_instant) {
        if (m_total == m_times) {
            m_innerAction->update(1.0f);
            m_innerAction->stop();
        } else {
            // Progress within the current repetition, scaled to the inner action's 0..1.
            const float repetitionStart = m_nextBoundary - share;
            // Continuing the jump to 0.6: the repetition started at 0.5, so the inner action gets
            // 0.1 / 0.25 = 0.4.
            m_innerAction->update(share > 0.0f ? (t - repetitionStart) / share : t);
        }
    }
}

// Counts finished repetitions instead of reading the clock, so a repeat of 0 times is done at
// once.
bool KTRepeat::isDone() const { return m_total == m_times; }

KTFiniteTimeAction* KTRepeat::reverse() {
    KTFiniteTimeAction* innerReversed = m_innerAction->reverse();
    if (!innerReversed) return nullptr;
    return create(innerReversed, m_times);
}

// ---- KTRepeatForever ----

KTRepeatForever::~KTRepeatForever() { KT_SAFE_RELEASE(m_innerAction); }

KTRepeatForever* KTRepeatForever::create(KTActionInterval* action) {
    auto* repeat = new KTRepeatForever();
    if (!repeat->initWithAction(action)) {
        delete repeat;
        return nullptr;
    }
    repeat->autorelease();
    return repeat;
}

// No duration is worked out here, because step drives the inner action by that action's own clock.
bool KTRepeatForever::initWithAction(KTActionInterval* action) {
    if (!action) {
        engineLog("KTRepeatForever::initWithAction: no action to repeat");
        return false;
    }
    action->retain();
    KT_SAFE_RELEASE(m_innerAction);
    m_innerAction = action;
    return true;
}

KTObject* KTRepeatForever::copyWithZone(CopyZone* zone) {
    KTRepeatForever* copy = nullptr;
    if (zone && zone->copyObject) {
        copy = static_cast<KTRepeatForever*>(zone->copyObject);
    } else {
        copy = new KTRepeatForever();
    }
    CopyZone baseZone(copy);
    KTActionInterval::copyWithZone(&baseZone);
    copy->initWithAction(autoreleasedCopy(m_innerAction));
    return copy;
}

void KTRepeatForever::startWithTarget(KTNode* target) {
    KTActionInterval::startWithTarget(target);
    m_innerAction->startWithTarget(target);
}

// Passes dt to the inner action's step, so its clock advances; the other composites here send
// their members update calls instead.
void KTRepeatForever::step(float dt) {
    m_innerAction->step(dt);
    if (m_innerAction->isDone()) {
        // The time beyond the end is carried into the next round, otherwise every cycle would lose
        // a little. With a duration of 1 and an elapsed time of 1.25, the new round begins at
        // 0.25.
        const float overshoot = m_innerAction->getElapsed() - m_innerAction->getDuration();
        m_innerAction->startWithTarget(m_target);
        // The first step after a start only consumes the first tick.
        m_innerAction->step(0.0f);
        // Only one restart happens per call. An overshoot longer than the inner duration stays in
        // the inner action's elapsed time and is worked off by later steps.
        m_innerAction->step(overshoot);
    }
}

KTFiniteTimeAction* KTRepeatForever::reverse() {
    // The reverse must itself be an interval action, since only that kind has the clock step
    // depends on; anything else gives null.
    auto* innerReversed = dynamic_cast<KTActionInterval*>(m_innerAction->reverse());
    if (!innerReversed) return nullptr;
    return create(innerReversed);
}

// ---- KTSpawn ----

KTSpawn::~KTSpawn() {
    KT_SAFE_RELEASE(m_first);
    KT_SAFE_RELEASE(m_second);
}

KTSpawn* KTSpawn::createWithTwoActions(KTFiniteTimeAction* first, KTFiniteTimeAction* second) {
    if (!first || !second) {
        engineLog("KTSpawn::createWithTwoActions: a member is null (first %p, second %p)",
                  static_cast<void*>(first), static_cast<void*>(second));
        return nullptr;
    }
    auto* spawn = new KTSpawn();
    spawn->initWithTwoActions(first, second);
    spawn->autorelease();
    return spawn;
}

// Like the sequence's list, this one must end with a null pointer. Three actions become nested
// pairs that all start together.
KTSpawn* KTSpawn::create(KTFiniteTimeAction* first, ...) {
    va_list args;
    va_start(args, first);
    KTSpawn* spawn = createWithVariableList(first, args);
    va_end(args);
    return spawn;
}

KTSpawn* KTSpawn::createWithVariableList(KTFiniteTimeAction* first, va_list args) {
    return foldVariableList<KTSpawn>(first, args);
}

KTSpawn* KTSpawn::createWithArray(KTArray* actions) { return foldArray<KTSpawn>(actions, "KTSpawn::createWithArray"); }

// Makes both members equally long by following the shorter one with a delay. With 3 and 1 seconds,
// the second becomes a sequence of itself and a 2 second delay, so m_second may differ from the
// action passed in.
bool KTSpawn::initWithTwoActions(KTFiniteTimeAction* first, KTFiniteTimeAction* second) {
    if (!first || !second) {
        engineLog("KTSpawn::initWithTwoActions: a member is null (first %p, second %p)", static_cast<void*>(first),
                  static_cast<void*>(second));
        return false;
    }
    const float d1 = first->getDuration();
    const float d2 = second->getDuration();
    initWithDuration(std::max(d1, d2));
    if (d1 > d2) {
        second = KTSequence::createWithTwoActions(second, KTDelayTime::create(d1 - d2));
    } else if (d2 > d1) {
        first = KTSequence::createWithTwoActions(first, KTDelayTime::create(d2 - d1));
    }
    // The padding sequence is autoreleased, so the retain made here is what keeps it.
    replaceMembers(m_first, m_second, first, second);
    return true;
}

KTObject* KTSpawn::copyWithZone(CopyZone* zone) {
    KTSpawn* copy = nullptr;
    if (zone && zone->copyObject) {
        copy = static_cast<KTSpawn*>(zone->copyObject);
    } else {
        copy = new KTSpawn();
    }
    CopyZone baseZone(copy);
    KTActionInterval::copyWithZone(&baseZone);
    // The members are copied with any padding they already have; when their durations compare
    // equal, init adds no further delay.
    copy->initWithTwoActions(autoreleasedCopy(m_first), autoreleasedCopy(m_second));
    return copy;
}

// Both members start at once, unlike a sequence, which starts each in its turn.
void KTSpawn::startWithTarget(KTNode* target) {
    KTActionInterval::startWithTarget(target);
    m_first->startWithTarget(target);
    m_second->startWithTarget(target);
}

void KTSpawn::stop() {
    m_first->stop();
    m_second->stop();
    KTActionInterval::stop();
}

// The same t suits both members because init has made their durations match.
void KTSpawn::update(float t) {
    if (m_first) m_first->update(t);
    if (m_second) m_second->update(t);
}

// A padded member reverses into the delay followed by the action, so with 3 and 1 seconds the
// short action runs in the last second, the mirror image of the forward run.
KTFiniteTimeAction* KTSpawn::reverse() {
    KTFiniteTimeAction* firstReversed = m_first->reverse();
    KTFiniteTimeAction* secondReversed = m_second->reverse();
    if (!firstReversed || !secondReversed) return nullptr;
    return createWithTwoActions(firstReversed, secondReversed);
}

// ---- KTDelayTime ----

KTDelayTime* KTDelayTime::create(float duration) {
    auto* delay = new KTDelayTime();
    delay->initWithDuration(duration);
    delay->autorelease();
    return delay;
}

KTObject* KTDelayTime::copyWithZone(CopyZone* zone) {
    KTDelayTime* copy = nullptr;
    if (zone && zone->copyObject) {
        copy = static_cast<KTDelayTime*>(zone->copyObject);
    } else {
        copy = new KTDelayTime();
    }
    CopyZone baseZone(copy);
    // The base copies everything a delay holds, so nothing is left to fill in here.
    KTActionInterval::copyWithZone(&baseZone);
    return copy;
}

// Waiting is the same in both directions, so the reverse is a new delay of equal length, without
// this one's tag.
KTFiniteTimeAction* KTDelayTime::reverse() { return create(m_duration); }

}  // namespace kite
