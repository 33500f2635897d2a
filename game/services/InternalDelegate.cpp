#include "game/services/InternalDelegate.h"

namespace {
InternalDelegate* g_sharedDelegate = nullptr;
}

InternalDelegate* InternalDelegate::sharedDelegate() {
    if (!g_sharedDelegate) g_sharedDelegate = new InternalDelegate();
    return g_sharedDelegate;
}

void InternalDelegate::purgeInternalDelegate() {
    delete g_sharedDelegate;
    g_sharedDelegate = nullptr;
}

void InternalDelegate::initAdsAdmob() {}

void InternalDelegate::initPushMessage(const void*) {}

void InternalDelegate::registerDeviceToken(const void*, unsigned long) {}

void InternalDelegate::onPushMessageReceived(const void*) {}
