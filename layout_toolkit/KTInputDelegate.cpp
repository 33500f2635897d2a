/*
 * Connects an object to the director's touch, accelerometer and keypad services and keeps one flag
 * for each. A setter returns early when its flag already has the value asked for, so repeated
 * calls do not register twice, and the flags tell the destructor what is left to undo. Touch mode
 * and priority are read only on registration, which is why changing them while touch is on
 * switches it off and on again.
 */
#include "layout_toolkit/KTInputDelegate.h"

#include "scene/KTDirector.h"
#include "scene/KTTouchDispatcher.h"

namespace kite::extension {

KTInputDelegate::~KTInputDelegate() {
    // The dispatchers retain a registered receiver, so touch and keys are normally off by now;
    // the accelerometer does not retain its delegate and must not keep a dangling one.
    if (!m_touchEnabled && !m_accelerometerEnabled && !m_keypadEnabled) return;
    KTDirector* director = KTDirector::sharedDirector();
    if (m_touchEnabled) director->getTouchDispatcher()->removeDelegate(this);
    // Another receiver may have become the delegate since; that one is left in place.
    if (m_accelerometerEnabled && director->getAccelerometer()->getDelegate() == this) {
        director->getAccelerometer()->setDelegate(nullptr);
    }
    if (m_keypadEnabled) director->getKeypadDispatcher()->removeDelegate(this);
}

bool KTInputDelegate::onTouchBegan(KTTouch* /*touch*/, KTEvent* /*event*/) { return true; }

void KTInputDelegate::onAcceleration(KTAcceleration* /*acceleration*/) {}

void KTInputDelegate::registerTouch() {
    KTTouchDispatcher* dispatcher = KTDirector::sharedDirector()->getTouchDispatcher();
    // Any mode other than kTouchesOneByOne takes the standard branch, even a value outside the two
    // constants, since setTouchMode stores what it is given.
    if (m_touchMode == kTouchesOneByOne) {
        dispatcher->addTargetedDelegate(this, m_touchPriority, true);
    } else {
        dispatcher->addStandardDelegate(this, 0);
    }
}

void KTInputDelegate::setTouchEnabled(bool enabled) {
    if (m_touchEnabled == enabled) return;
    m_touchEnabled = enabled;
    if (enabled) {
        registerTouch();
    } else {
        KTDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
    }
}

void KTInputDelegate::setAccelerometerEnabled(bool enabled) {
    if (m_accelerometerEnabled == enabled) return;
    m_accelerometerEnabled = enabled;
    KTDirector::sharedDirector()->getAccelerometer()->setDelegate(enabled ? this : nullptr);
}

void KTInputDelegate::setKeypadEnabled(bool enabled) {
    if (m_keypadEnabled == enabled) return;
    m_keypadEnabled = enabled;
    KTKeypadDispatcher* keypad = KTDirector::sharedDirector()->getKeypadDispatcher();
    if (enabled) {
        keypad->addDelegate(this);
    } else {
        keypad->removeDelegate(this);
    }
}

void KTInputDelegate::setTouchMode(int mode) {
    if (m_touchMode == mode) return;
    // Stored before the switch below, because registerTouch reads it. Calling
    // setTouchEnabled(true) alone would return early on the unchanged flag.
    m_touchMode = mode;
    if (m_touchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

void KTInputDelegate::setTouchPriority(int priority) {
    if (m_touchPriority == priority) return;
    // In all-at-once mode a change still registers again, at the same fixed priority 0.
    m_touchPriority = priority;
    if (m_touchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

}  // namespace kite::extension
