#pragma once
// The remote switch: a plain text fetched from the makers' server at most every few minutes.
// This build has no server: requests are counted and logged.

class CloudConfig {
public:
    // Asks for the switch when it is due.
    static void requestSwitch();
    static int switchRequests();
    static void resetForTesting();

    CloudConfig() = delete;
};
