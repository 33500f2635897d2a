#pragma once
// KTInputDelegate: a base for behaviour that receives touches, accelerometer samples and the back
// and menu keys without being a layer. The switches act at once: enabling registers with the
// director's touch dispatcher (one by one at the touch priority, swallowing, in touch mode 1;
// all at once at priority 0 in mode 0), makes this the accelerometer's delegate, or adds this
// to the keypad dispatcher; disabling undoes it. Nothing registers or unregisters on its own
// when an owner enters or leaves a scene.
//
// The class that derives from it must also be a KTObject (the dispatchers retain what they
// serve). A receiver destroyed with input still enabled unregisters in its destructor.
// Own callbacks do nothing, except onTouchBegan, which claims every touch.

#include "scene/KTAccelerometer.h"
#include "scene/KTKeypadDispatcher.h"
#include "scene/KTTouchDelegate.h"

namespace kite::extension {

class KTInputDelegate : public KTTouchDelegate, public KTAccelerometerDelegate, public KTKeypadDelegate {
public:
    KTInputDelegate() = default;
    ~KTInputDelegate() override;
    KTInputDelegate(const KTInputDelegate&) = delete;
    KTInputDelegate& operator=(const KTInputDelegate&) = delete;

    bool onTouchBegan(KTTouch* touch, KTEvent* event) override;
    void onAcceleration(KTAcceleration* acceleration) override;

    virtual bool isTouchEnabled() const { return m_touchEnabled; }
    virtual void setTouchEnabled(bool enabled);
    virtual bool isAccelerometerEnabled() const { return m_accelerometerEnabled; }
    // Disabling clears the accelerometer's delegate, whoever set it.
    virtual void setAccelerometerEnabled(bool enabled);
    virtual bool isKeypadEnabled() const { return m_keypadEnabled; }
    virtual void setKeypadEnabled(bool enabled);
    // 0 (kTouchesAllAtOnce) or 1 (kTouchesOneByOne); a change while touch is enabled registers
    // again.
    virtual void setTouchMode(int mode);
    virtual int getTouchMode() const { return m_touchMode; }
    // Used in touch mode 1; a change while touch is enabled registers again.
    virtual void setTouchPriority(int priority);
    virtual int getTouchPriority() const { return m_touchPriority; }

private:
    void registerTouch();

    bool m_touchEnabled = false;
    bool m_accelerometerEnabled = false;
    bool m_keypadEnabled = false;
    int m_touchPriority = 0;
    int m_touchMode = kTouchesAllAtOnce;
};

}  // namespace kite::extension
