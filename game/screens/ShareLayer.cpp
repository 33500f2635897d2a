#include "game/screens/ShareLayer.h"

#include "base/KTLog.h"

using namespace kite;

namespace {
struct Record {
    int shown = 0;
    std::string text;
    std::string imagePath;
};
Record g_record;
}  // namespace

ShareLayer* ShareLayer::create(const std::string& text, const std::string& imagePath) {
    auto* panel = new ShareLayer();
    panel->m_text = text;
    panel->m_imagePath = imagePath;
    panel->autorelease();
    return panel;
}

void ShareLayer::show(float delay) {
    g_record.shown += 1;
    g_record.text = m_text;
    g_record.imagePath = m_imagePath;
    engineLog("share panel: would open in %.1f s (stand-in)", delay > 0.5f ? delay - 0.5f : 0.0f);
}

int ShareLayer::shownCount() { return g_record.shown; }
const std::string& ShareLayer::lastText() { return g_record.text; }
const std::string& ShareLayer::lastImagePath() { return g_record.imagePath; }
void ShareLayer::resetRecord() { g_record = Record(); }
