/*
 * Builds messaging requests from a picture and a text and sends them through the platform's
 * messaging service. An activity sheet entry is used in order: prepare() stores the items, then
 * perform() sends the stored picture and text. The static sendImageContent() needs no instance and
 * reads the picture from a file.
 */
#include "game/services/WechatActivity.h"

#include <fstream>
#include <sstream>

#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "platform/KTImage.h"

using namespace kite;

WechatActivity::WechatActivity(bool isWechatSession) : m_isWechatSession(isWechatSession) {}

WechatActivity::~WechatActivity() { KT_SAFE_RELEASE(m_image); }

std::string WechatActivity::activityTitle() const {
    return Sharer::sharedSharer()->getLocalizedString()->getString(m_isWechatSession ? "Wechat" : "Moments");
}

std::string WechatActivity::activityType() const { return m_isWechatSession ? kChatType : kMomentsType; }

std::string WechatActivity::activityImage() const {
    return m_isWechatSession ? "wechat_icon_ios.png" : "wechat_moment_ios.png";
}

bool WechatActivity::canPerform(const ShareItems&) {
    MessagingService* messaging = PlatformServices::shared()->messaging();
    return messaging->isApiSupported() && messaging->isInstalled();
}

void WechatActivity::prepare(const ShareItems& items) {
    // Empty items leave the values of an earlier call in place.
    if (!items.text.empty()) m_text = items.text;
    if (!items.url.empty()) m_url = items.url;
    if (items.image) {
        // Retaining before releasing matters when the same picture is prepared twice: the other
        // order could free it in between.
        items.image->retain();
        KT_SAFE_RELEASE(m_image);
        m_image = items.image;
    }
}

void WechatActivity::perform() {
    sendImageContent(m_image, m_text, m_isWechatSession);
    engineLog("share: the %s entry finished", m_isWechatSession ? "chat" : "Moments");
}

bool WechatActivity::sendImageContent(KTImage* image, const std::string& text, bool toChat) {
    MessagingRequest request;
    request.image = image;
    // A post to Moments carries no title, so the text is dropped there.
    if (toChat) request.title = text;
    request.scene = toChat ? 0 : 1;
    return PlatformServices::shared()->messaging()->send(request);
}

bool WechatActivity::sendImageContent(const std::string& imagePath, const std::string& text, bool toChat,
                                      bool response) {
    MessagingRequest request;
    std::ifstream in(imagePath, std::ios::binary);
    if (in) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        request.imageBytes = bytes.str();
    }
    request.response = response;
    // A reply carries the picture bytes and the response mark; the text, its flag and the scene
    // stay at their defaults.
    if (!response) {
        request.textOnly = toChat;
        if (toChat) request.text = text;
        request.scene = toChat ? 0 : 1;
    }
    return PlatformServices::shared()->messaging()->send(request);
}
