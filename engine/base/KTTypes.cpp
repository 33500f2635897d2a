/*
 * Converts float colours to byte colours. Scaling truncates instead of rounding, so 0.5 becomes
 * 127 and 0.999 becomes 254, while 1 and above give 255.
 */
#include "base/KTTypes.h"

namespace kite {

namespace {
uint8_t channelToByte(float v) {
    if (!(v > 0.0f)) return 0;  // also catches NaN
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(v * 255.0f);
}
}  // namespace

KTColor4B ccc4BFromccc4F(const KTColor4F& c) {
    return KTColor4B{channelToByte(c.r), channelToByte(c.g), channelToByte(c.b), channelToByte(c.a)};
}

KTColor3B ccc3BFromccc4F(const KTColor4F& c) {
    return KTColor3B{channelToByte(c.r), channelToByte(c.g), channelToByte(c.b)};
}

}  // namespace kite
