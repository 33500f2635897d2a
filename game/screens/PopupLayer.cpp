#include "game/screens/PopupLayer.h"

#include <cstdio>

#include "scene/KTDirector.h"
#include "scene/KTScene.h"

using namespace kite;

namespace {
int g_shown = 0;
std::string g_title, g_message;
}  // namespace

PopupLayer* PopupLayer::create(const char* title, const char* message, const char* cancel, const char* ok,
                               PopupDelegate* delegate) {
    auto* popup = new PopupLayer();
    if (!popup->init()) {
        popup->release();
        return nullptr;
    }
    popup->m_title = title ? title : "";
    popup->m_message = message ? message : "";
    popup->m_cancel = cancel ? cancel : "";
    popup->m_ok = ok ? ok : "";
    popup->m_delegate = delegate;
    popup->autorelease();
    return popup;
}

void PopupLayer::show(PopupLayer* popup, int tag) {
    if (!popup) return;
    g_shown += 1;
    g_title = popup->m_title;
    g_message = popup->m_message;
    std::fprintf(stderr, "popup: %s: %s\n", g_title.c_str(), g_message.c_str());
    popup->setTag(tag);
    if (KTScene* scene = KTDirector::sharedDirector()->getRunningScene()) scene->addChildAtZ(popup, 1000);
}

int PopupLayer::shownCount() { return g_shown; }
const std::string& PopupLayer::lastTitle() { return g_title; }
const std::string& PopupLayer::lastMessage() { return g_message; }
void PopupLayer::resetRecord() {
    g_shown = 0;
    g_title.clear();
    g_message.clear();
}
