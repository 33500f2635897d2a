#pragma once
// The interfaces through which the game's popup (PopupLayer) and its overlays report to the
// screens that opened them. The core and the services open their notices through
// ScreensDelegate::showNotice, with no delegate.

class PopupLayer;

// What a popup reports. Both calls do nothing unless overridden.
class PopupDelegate {
public:
    // A button was released: 0 the first (left or only) button, 1 the second.
    virtual void onPopupButton(PopupLayer* popup, int buttonTag);
    // The popup finished closing and is about to be removed.
    virtual void onPopupClosed(PopupLayer* popup);
    // Detaches this delegate from every popup of the running scene.
    virtual ~PopupDelegate();
};

// How an overlay tells the screen under it that it has gone away.
class DimissDelegate {
public:
    virtual void onDismiss() = 0;

protected:
    ~DimissDelegate() = default;
};
