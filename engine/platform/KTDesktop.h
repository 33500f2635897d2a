#pragma once
// KTDesktop: hands a link to the desktop, which opens it in the user's browser or mail client.
// The platform decides how (platformOpenURL); a program that must not reach the desktop, such
// as a test, puts its own opener in its place.

#include <functional>
#include <string>

namespace kite {

class KTDesktop {
public:
    // Answers whether the link was handed over.
    using Opener = std::function<bool(const std::string& url)>;

    // Opens the link through the opener in place (the platform's unless replaced). False when
    // it could not be handed over. The link is passed as it is: callers decide which links go.
    static bool openURL(const std::string& url);
    // Replaces the platform's opener; an empty one gives it back. Main thread only.
    static void setOpener(Opener opener);
};

// The platform's opener (platform/linux: the desktop's handler, through SDL).
bool platformOpenURL(const std::string& url);

}  // namespace kite
