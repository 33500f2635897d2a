// The JSON and binary forms of armature data files.

#include "armature/KTDataReaderHelper.h"
#include "base/KTLog.h"

namespace kite::armature {

void KTDataReaderHelper::readJsonText(const char*, size_t, ReadContext& context) {
    KTLOG("armature file %s: JSON armature files are not read yet", context.fileName.c_str());
}

void KTDataReaderHelper::readBinary(const char*, size_t, ReadContext& context) {
    KTLOG("armature file %s: binary armature files are not read yet", context.fileName.c_str());
}

}  // namespace kite::armature
