#pragma once
// The game's own share panel (Twitter, the messaging app's Moments, save to the photo album).
// This build keeps a plain stand-in: it records what it was asked to show, for the tests and the
// log, and shows nothing.

#include <string>

#include "base/KTObject.h"

class ShareLayer : public kite::KTObject {
public:
    // Autoreleased; not yet shown.
    static ShareLayer* create(const std::string& text, const std::string& imagePath);
    // The panel would slide in max(delay - 0.5, 0) seconds from now.
    void show(float delay);

    const std::string& getText() const { return m_text; }
    const std::string& getImagePath() const { return m_imagePath; }

    // What the last shown panel held; cleared by resetRecord.
    static int shownCount();
    static const std::string& lastText();
    static const std::string& lastImagePath();
    static void resetRecord();

private:
    ShareLayer() = default;
    std::string m_text;
    std::string m_imagePath;
};
