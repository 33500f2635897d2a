#include "game/screens/AwardLayer.h"

void AwardLayer::checkDailyAward(kite::KTScene*) {}
