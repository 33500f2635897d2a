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
// The sequel promotion (the home screen's icon and the result screen's image).
constexpr char kPromotionUrl[] = "https://tonvale.example/sequel";
// The social page of the home screen's "Like us" question.
constexpr char kSocialPageUrl[] = "https://tonvale.example/social";

}  // namespace GameConfig
