#pragma once
// The platform glue the application controller talks to at launch and exit: ad networks and
// push messages. This build has no ad network or push service, so the calls are accepted and
// do nothing.

class InternalDelegate {
public:
    static InternalDelegate* sharedDelegate();
    static void purgeInternalDelegate();

    void initAdsAdmob();
    // The launch options of the platform; there are none on the desktop.
    static void initPushMessage(const void* launchOptions);
    static void registerDeviceToken(const void* token, unsigned long length);
    static void onPushMessageReceived(const void* notification);

private:
    InternalDelegate() = default;
};
