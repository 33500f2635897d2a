/*
 * Holds two image names in function-local statics, both empty until a setter fills them; the
 * getters return copies, and a set name stays until it is replaced.
 */
#include "game/services/NewAdLayer.h"

namespace {
std::string& iconImage() {
    static std::string image;
    return image;
}
std::string& resultPicture() {
    static std::string image;
    return image;
}
}  // namespace

std::string NewAdLayer::homeIconImage() { return iconImage(); }

void NewAdLayer::setHomeIconImageForTesting(const std::string& image) { iconImage() = image; }

std::string NewAdLayer::resultImage() { return resultPicture(); }

void NewAdLayer::setResultImageForTesting(const std::string& image) { resultPicture() = image; }
