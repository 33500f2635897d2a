#pragma once
// KTTouchHandler: one registration of a touch delegate with the touch dispatcher: the
// delegate (its KTObject retained while the handler lives) and its priority (lower values
// are served first). KTTargetedTouchHandler adds the swallow flag and the touches the
// delegate claimed.

#include "base/KTObject.h"
#include "scene/KTTouchDelegate.h"

namespace kite {

class KTSet;

class KTTouchHandler : public KTObject {
public:
    ~KTTouchHandler() override;

    KTTouchDelegate* getDelegate() const { return m_delegate; }
    int getPriority() const { return m_priority; }
    void setPriority(int priority) { m_priority = priority; }

    // Set while a removal of this registration waits for the running dispatch to end: the
    // delegate gets no more touches of that dispatch.
    bool isRetired() const { return m_retired; }
    void setRetired(bool retired) { m_retired = retired; }

protected:
    KTTouchHandler() = default;
    // False (logged) for a null delegate or one that is not a KTObject.
    bool initWithDelegate(KTTouchDelegate* delegate, int priority);

private:
    KTTouchDelegate* m_delegate = nullptr;
    KTObject* m_delegateObject = nullptr;  // the same object, retained
    int m_priority = 0;
    bool m_retired = false;
};

class KTStandardTouchHandler : public KTTouchHandler {
public:
    // Autoreleased; null when the delegate is refused.
    static KTStandardTouchHandler* create(KTTouchDelegate* delegate, int priority);
};

class KTTargetedTouchHandler : public KTTouchHandler {
public:
    ~KTTargetedTouchHandler() override;
    // Autoreleased, with an empty claimed set; null when the delegate is refused.
    static KTTargetedTouchHandler* create(KTTouchDelegate* delegate, int priority, bool swallowsTouches);

    bool isSwallowsTouches() const { return m_swallowsTouches; }
    void setSwallowsTouches(bool swallows) { m_swallowsTouches = swallows; }
    // The touches this delegate claimed and that have not ended yet (owned).
    KTSet* getClaimedTouches() const { return m_claimedTouches; }

private:
    bool m_swallowsTouches = false;
    KTSet* m_claimedTouches = nullptr;
};

}  // namespace kite
