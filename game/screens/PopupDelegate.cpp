/*
 * Empty default callbacks, and a destructor that makes popups forget the dying delegate.
 */
#include "game/screens/PopupDelegate.h"

#include "game/screens/PopupLayer.h"

void PopupDelegate::onPopupButton(PopupLayer*, int) {}
void PopupDelegate::onPopupClosed(PopupLayer*) {}
PopupDelegate::~PopupDelegate() { PopupLayer::detachDelegate(this); }
