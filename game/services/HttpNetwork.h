#pragma once
// The game-server requester. The game core only creates it; its requests come with the online services.

#include "base/KTObject.h"

class HttpNetwork : public kite::KTObject {
public:
    HttpNetwork() = default;
};
