#pragma once
// The interfaces through which the game's popup (PopupLayer, a screen) and its overlays report
// to whoever asked: the screens, the game core and the platform services may each implement
// them without knowing the screens.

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
