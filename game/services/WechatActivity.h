#pragma once
// The messaging app's two entries of the activity sheet: a chat (isWechatSession true) and the
// Moments timeline (false). Each sends the sheet's picture with its text through the registry's
// messaging service; the class operation is how the game's own share panel posts a picture.

#include <string>

#include "game/services/PlatformServices.h"

namespace kite {
class KTImage;
}

class WechatActivity : public ShareActivity {
public:
    static constexpr const char* kChatType = "SLServiceTypeSelfWechat";
    static constexpr const char* kMomentsType = "SLServiceTypeSelfWechatMoment";

    explicit WechatActivity(bool isWechatSession);
    ~WechatActivity() override;

    bool isWechatSession() const { return m_isWechatSession; }
    // Localized "Wechat" or "Moments".
    std::string activityTitle() const override;
    std::string activityType() const override;
    // "wechat_icon_ios.png" or "wechat_moment_ios.png".
    std::string activityImage() const override;
    // The messaging app's kit is supported and the app installed.
    bool canPerform(const ShareItems& items) override;
    // Takes the items' text, link and picture (the picture retained).
    void prepare(const ShareItems& items) override;
    // Sends the picture and text to a chat or to Moments.
    void perform() override;

    const std::string& text() const { return m_text; }
    const std::string& url() const { return m_url; }
    kite::KTImage* image() const { return m_image; }

    // A picture message (JPEG); the title is the text when it goes to a chat; scene 0 a chat,
    // 1 Moments. The kit's answer.
    bool sendImageContent(kite::KTImage* image, const std::string& text, bool toChat);
    // The share panel's way: the picture file's bytes; as a reply to the app when response is
    // true, else a request whose text flag and text follow toChat.
    static bool sendImageContent(const std::string& imagePath, const std::string& text, bool toChat, bool response);

private:
    bool m_isWechatSession;
    std::string m_text;
    std::string m_url;
    kite::KTImage* m_image = nullptr;
};
