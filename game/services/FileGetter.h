#pragma once
// The URL-keyed download cache. The game core only creates it; its downloads come with the online services.

#include "base/KTObject.h"

class FileGetter : public kite::KTObject {
public:
    FileGetter() = default;
};
