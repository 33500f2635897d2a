#pragma once
// Keypad input: the back and menu keys. Layers with the keypad enabled register while they
// run; the platform shell delivers the keys (Escape or the Back key is the back key, the
// Menu key the menu key).
//
// Ownership: a handler retains its delegate's KTObject; the dispatcher retains its handlers.

#include "base/KTObject.h"

namespace kite {

class KTArray;

class KTKeypadDelegate {
public:
    virtual ~KTKeypadDelegate() = default;
    virtual void onBackKey() {}
    virtual void onMenuKey() {}
};

enum KTKeypadMessage : int {
    kTypeBackClicked = 1,
    kTypeMenuClicked = 2,
};

class KTKeypadHandler : public KTObject {
public:
    ~KTKeypadHandler() override;
    // Autoreleased; null (logged) for a null delegate or one that is not a KTObject.
    static KTKeypadHandler* create(KTKeypadDelegate* delegate);
    KTKeypadDelegate* getDelegate() const { return m_delegate; }

private:
    KTKeypadHandler() = default;
    KTKeypadDelegate* m_delegate = nullptr;
    KTObject* m_delegateObject = nullptr;  // the same object, retained
};

class KTKeypadDispatcher : public KTObject {
public:
    KTKeypadDispatcher();
    ~KTKeypadDispatcher() override;
    bool init();
    // Autoreleased.
    static KTKeypadDispatcher* create();

    // Appends a handler (no duplicate check); null does nothing.
    void addDelegate(KTKeypadDelegate* delegate);
    // Removes the first handler of the delegate; null does nothing.
    void removeDelegate(KTKeypadDelegate* delegate);
    void forceAddDelegate(KTKeypadDelegate* delegate);
    void forceRemoveDelegate(KTKeypadDelegate* delegate);

    // Delivers the key to every handler registered when the delivery starts, in order; a
    // handler removed by an earlier one during the delivery is skipped. False for an
    // unknown message.
    bool dispatchKeypadMSG(int message);

    KTArray* getHandlers() const { return m_handlers; }

private:
    KTArray* m_handlers = nullptr;
};

}  // namespace kite
