#pragma once
// AnalyticsDelegate: the analytics events, levels and page views the game core reports. Every
// call does nothing until one is installed.

#include <map>
#include <string>

#include "game/core/InstalledHook.h"

class AnalyticsDelegate : public InstalledHook<AnalyticsDelegate> {
public:
    virtual ~AnalyticsDelegate() = default;

    virtual void event(const char* /*eventId*/, const char* /*label*/ = nullptr) {}
    virtual void event(const char* /*eventId*/, const std::map<std::string, std::string>& /*attributes*/, int /*counter*/) {}
    virtual void startLevel(const char* /*level*/) {}
    virtual void finishLevel(const char* /*level*/) {}
    virtual void beginLogPageView(const char* /*page*/) {}
    virtual void endLogPageView(const char* /*page*/) {}
};
