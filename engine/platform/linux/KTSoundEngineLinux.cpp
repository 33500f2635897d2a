#include "audio/KTSoundEngine.h"
#include "platform/linux/KTSoundNullEngine.h"

namespace kite::audio {

KTSoundEngine* createPlatformSoundEngine() { return new KTSoundNullEngine(); }

}  // namespace kite::audio
