/*
 * Empty default callbacks, and a destructor that detaches the dying delegate from popups.
 */
#include "game/ui/PopupDelegate.h"

#include "game/core/ScreensDelegate.h"

void PopupDelegate::onPopupButton(PopupLayer*, int) {}
void PopupDelegate::onPopupClosed(PopupLayer*) {}
PopupDelegate::~PopupDelegate() { ScreensDelegate::shared()->detachPopupDelegate(this); }
