#pragma once
// Ease actions: wrap one interval action (the inner action) and reshape its progress
// through a curve. The duration stays the inner action's.
//
// An ease retains its inner action and releases it in its destructor. The inner action's
// own elapsed time never advances: it only receives update calls. Creators return an
// autoreleased ease, or null when the inner action is missing.

#include "actions/KTActionInterval.h"

namespace kite {

class KTActionEase : public KTActionInterval {
public:
    ~KTActionEase() override;

    static KTActionEase* create(KTActionInterval* inner);
    bool initWithAction(KTActionInterval* inner);

    // The plain ease copies its tag too; the curve eases' copies start untagged.
    KTObject* copyWithZone(CopyZone* zone) override;
    void startWithTarget(KTNode* target) override;
    void stop() override;
    void update(float t) override;
    // Null when the inner action has no reverse.
    KTFiniteTimeAction* reverse() override;

    virtual KTActionInterval* getInnerAction() const { return m_inner; }

protected:
    KTActionInterval* m_inner = nullptr;  // retained
};

// An ease with a rate parameter; only its subclasses are created.
class KTEaseRateAction : public KTActionEase {
public:
    bool initWithAction(KTActionInterval* inner, float rate);
    float getRate() const { return m_rate; }
    void setRate(float rate) { m_rate = rate; }

protected:
    float m_rate = 0.0f;
};

// t^(1/rate).
class KTEaseOut : public KTEaseRateAction {
public:
    static KTEaseOut* create(KTActionInterval* inner, float rate);
    KTObject* copyWithZone(CopyZone* zone) override;
    void update(float t) override;
    KTFiniteTimeAction* reverse() override;
};

// Declares an ease whose curve has no parameter (defined with KT_DEFINE_PLAIN_EASE from
// actions/KTActionCopy.h). Kept defined: other folders declare their curve eases with it.
#define KT_DECLARE_PLAIN_EASE(Name)                                  \
    class Name : public KTActionEase {                               \
    public:                                                          \
        static Name* create(KTActionInterval* inner);                \
        KTObject* copyWithZone(CopyZone* zone) override;             \
        void update(float t) override;                               \
        KTFiniteTimeAction* reverse() override;                      \
    }

// The in form never reaches 1: it stops 0.1% short of the inner action's end.
KT_DECLARE_PLAIN_EASE(KTEaseExponentialIn);
KT_DECLARE_PLAIN_EASE(KTEaseExponentialOut);
KT_DECLARE_PLAIN_EASE(KTEaseExponentialInOut);
KT_DECLARE_PLAIN_EASE(KTEaseSineIn);
KT_DECLARE_PLAIN_EASE(KTEaseSineOut);
KT_DECLARE_PLAIN_EASE(KTEaseSineInOut);
KT_DECLARE_PLAIN_EASE(KTEaseBackIn);
KT_DECLARE_PLAIN_EASE(KTEaseBackOut);
KT_DECLARE_PLAIN_EASE(KTEaseBackInOut);

// An ease with a period; only its subclasses are created. A period of 0 would divide by
// zero, so the first update replaces it with 0.3 x 1.5 and keeps that.
class KTEaseElastic : public KTActionEase {
public:
    static constexpr float kDefaultPeriod = 0.3f;
    bool initWithAction(KTActionInterval* inner, float period);
    float getPeriod() const { return m_period; }
    void setPeriod(float period) { m_period = period; }

protected:
    // The period for this update, with 0 replaced (and stored) as above.
    float usablePeriod();
    float m_period = kDefaultPeriod;
};

#define KT_DECLARE_ELASTIC_EASE(Name)                                              \
    class Name : public KTEaseElastic {                                            \
    public:                                                                        \
        static Name* create(KTActionInterval* inner);                              \
        static Name* createWithPeriod(KTActionInterval* inner, float period);      \
        KTObject* copyWithZone(CopyZone* zone) override;                           \
        void update(float t) override;                                             \
        KTFiniteTimeAction* reverse() override;                                    \
    }

KT_DECLARE_ELASTIC_EASE(KTEaseElasticIn);
KT_DECLARE_ELASTIC_EASE(KTEaseElasticOut);
KT_DECLARE_ELASTIC_EASE(KTEaseElasticInOut);

// Holds the bounce curve shared by the three bounce eases; never created itself.
class KTEaseBounce : public KTActionEase {
public:
    static float bounceTime(float t);
};

#define KT_DECLARE_BOUNCE_EASE(Name)                                 \
    class Name : public KTEaseBounce {                               \
    public:                                                          \
        static Name* create(KTActionInterval* inner);                \
        KTObject* copyWithZone(CopyZone* zone) override;             \
        void update(float t) override;                               \
        KTFiniteTimeAction* reverse() override;                      \
    }

KT_DECLARE_BOUNCE_EASE(KTEaseBounceIn);
KT_DECLARE_BOUNCE_EASE(KTEaseBounceOut);
KT_DECLARE_BOUNCE_EASE(KTEaseBounceInOut);

#undef KT_DECLARE_ELASTIC_EASE
#undef KT_DECLARE_BOUNCE_EASE

}  // namespace kite
