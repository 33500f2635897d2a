#pragma once
// The daily award check. The award screens are not part of this build yet: the check does
// nothing.

namespace kite {
class KTScene;
}

class AwardLayer {
public:
    // Shows the daily award over the scene when one is due.
    static void checkDailyAward(kite::KTScene* scene);

    AwardLayer() = delete;
};
