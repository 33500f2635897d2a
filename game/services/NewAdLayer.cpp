#include "game/services/NewAdLayer.h"

namespace {
std::string& iconImage() {
    static std::string image;
    return image;
}
}  // namespace

std::string NewAdLayer::homeIconImage() { return iconImage(); }

void NewAdLayer::setHomeIconImageForTesting(const std::string& image) { iconImage() = image; }
