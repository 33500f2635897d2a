#pragma once
// The game's fixed facts in one place: its version as the screens show it and the addresses it
// links to. The addresses are placeholders of this build; a release puts its own here.

namespace GameConfig {

// The version, shown after the platform's name ("Linux v3.2.6").
constexpr char kVersion[] = "3.2.6";
constexpr char kPlatformName[] = "Linux";
// The saved flag of the rating question of this version.
constexpr char kRateVersionKey[] = "rateV3.2.6";

// The download link at the end of a shared result.
constexpr char kDownloadUrl[] = "https://tonvale.example/download";
// The social page of the home screen's "Like us" question.
constexpr char kSocialPageUrl[] = "https://tonvale.example/social";

// The about screen's contact points: the feedback address, the game's name as one word on the
// social services (handles are "@" + it + "_" + the service) and its pages there.
constexpr char kFeedbackAddress[] = "feedback@tonvale.example";
constexpr char kProductName[] = "Tonvale";
constexpr char kFacebookPageUrl[] = "https://tonvale.example/facebook";
constexpr char kTwitterPageUrl[] = "https://tonvale.example/twitter";
constexpr char kWechatPageUrl[] = "https://tonvale.example/wechat";
constexpr char kWeiboPageUrl[] = "https://tonvale.example/weibo";

}  // namespace GameConfig
