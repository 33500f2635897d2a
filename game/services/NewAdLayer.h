#pragma once
// The sequel promotion: which icon the home screen and which image the result
// screen show for it. This build has no promotion
// service, so there is no icon unless a test names one.

#include <string>

class NewAdLayer {
public:
    // The image of the home screen's promotion icon; empty: no icon.
    static std::string homeIconImage();
    static void setHomeIconImageForTesting(const std::string& image);
    // The image of the result screen's promotion; empty: none.
    static std::string resultImage();
    static void setResultImageForTesting(const std::string& image);

    NewAdLayer() = delete;
};
