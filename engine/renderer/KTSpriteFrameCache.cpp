/*
 * Turns atlas lists into sprite frames and finds them by name or alias. The file loaders resolve
 * and read a list, obtain its texture and pass both to addSpriteFramesWithDictionary, which parses
 * the list's format and stores a frame under each new name. m_frames holds the frames, m_aliases
 * maps an alias to a frame name, and m_loadedFiles remembers the list names already loaded so that
 * a repeated load returns at once. Removal by file reads the list again to learn which names to
 * drop.
 */
#include "renderer/KTSpriteFrameCache.h"

#include <cmath>
#include <vector>

#include "base/KTArray.h"
#include "base/KTBool.h"
#include "base/KTDictionary.h"
#include "base/KTDouble.h"
#include "base/KTGeometry.h"
#include "base/KTInteger.h"
#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "base/KTSharedPurge.h"
#include "base/KTString.h"
#include "platform/KTFileUtils.h"
#include "renderer/KTSpriteFrame.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureCache.h"

namespace kite {

namespace {

// Null until the first request and again after a purge; the cache it points to is owned through
// this pointer.
KTSpriteFrameCache* s_sharedSpriteFrameCache = nullptr;

// Atlas values come from files: read them defensively, a missing or odd value reading as 0.
float floatValue(KTDictionary* dict, const char* key) {
    // A missing key gives null, and a dynamic_cast of null is null, so it fails each test below
    // and ends at 0.
    KTObject* value = dict->objectForKey(std::string(key));
    if (auto* text = dynamic_cast<KTString*>(value)) return text->floatValue();
    if (auto* number = dynamic_cast<KTDouble*>(value)) return static_cast<float>(number->getValue());
    if (auto* number = dynamic_cast<KTInteger*>(value)) return static_cast<float>(number->getValue());
    if (auto* flag = dynamic_cast<KTBool*>(value)) return flag->getValue() ? 1.f : 0.f;
    return 0.f;
}

// A double loses its fraction toward zero, so 3.9 reads as 3.
int intValue(KTDictionary* dict, const char* key) {
    KTObject* value = dict->objectForKey(std::string(key));
    if (auto* text = dynamic_cast<KTString*>(value)) return text->intValue();
    if (auto* number = dynamic_cast<KTInteger*>(value)) return number->getValue();
    if (auto* number = dynamic_cast<KTDouble*>(value)) return static_cast<int>(number->getValue());
    if (auto* flag = dynamic_cast<KTBool*>(value)) return flag->getValue() ? 1 : 0;
    return 0;
}

// Any number other than zero counts as true, negative ones included; a missing value is false.
bool boolValue(KTDictionary* dict, const char* key) {
    KTObject* value = dict->objectForKey(std::string(key));
    if (auto* text = dynamic_cast<KTString*>(value)) return text->boolValue();
    if (auto* flag = dynamic_cast<KTBool*>(value)) return flag->getValue();
    if (auto* number = dynamic_cast<KTInteger*>(value)) return number->getValue() != 0;
    if (auto* number = dynamic_cast<KTDouble*>(value)) return number->getValue() != 0.0;
    return false;
}

const char* textValue(KTDictionary* dict, const char* key) { return dict->valueForKey(std::string(key))->getCString(); }

// Null when the key is missing or holds another type, so callers test the result. They do not
// release it.
KTDictionary* dictionaryValue(KTDictionary* dict, const char* key) {
    return dynamic_cast<KTDictionary*>(dict->objectForKey(std::string(key)));
}

// The atlas image beside a list that names none: the list's name with its extension (in the
// file name, not a directory name) replaced by ".png".
std::string defaultTexturePath(const std::string& plist) {
    // "ui/icons.plist" gives "ui/icons.png". In "v1.2/icons" the last dot comes before the last
    // slash and belongs to the directory, so the result is "v1.2/icons.png".
    const size_t slash = plist.find_last_of('/');
    const size_t dot = plist.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return plist + ".png";
    return plist.substr(0, dot) + ".png";
}

}  // namespace

KTSpriteFrameCache* KTSpriteFrameCache::sharedSpriteFrameCache() {
    // Runs on first use and again after a purge has cleared the pointer. The same purge function
    // is registered both for the shared objects and for cached data.
    if (!s_sharedSpriteFrameCache) {
        s_sharedSpriteFrameCache = new KTSpriteFrameCache();
        if (!s_sharedSpriteFrameCache->init()) engineLog("KTSpriteFrameCache: init failed");
        registerSharedPurge(KTPurgeStage::SpriteFrameCache, &KTSpriteFrameCache::purgeSharedSpriteFrameCache);
        registerCachedDataPurge(KTCachePurgeStage::SpriteFrames, &KTSpriteFrameCache::purgeSharedSpriteFrameCache);
    }
    return s_sharedSpriteFrameCache;
}

// Clearing the pointer lets the next request build a new, empty cache.
void KTSpriteFrameCache::purgeSharedSpriteFrameCache() { KT_SAFE_RELEASE_NULL(s_sharedSpriteFrameCache); }

KTSpriteFrameCache::KTSpriteFrameCache() = default;

// Gives up the cache's hold on its frames; a frame retained elsewhere lives on.
KTSpriteFrameCache::~KTSpriteFrameCache() {
    KT_SAFE_RELEASE(m_frames);
    KT_SAFE_RELEASE(m_aliases);
}

bool KTSpriteFrameCache::init() {
    // Both dictionaries must exist before anything is added or looked up, since the other methods
    // use them without a null test.
    m_frames = new KTDictionary();
    m_aliases = new KTDictionary();
    return true;
}

void KTSpriteFrameCache::addSpriteFramesWithDictionary(KTDictionary* dictionary, KTTexture2D* texture) {
    if (!dictionary) return;
    KTDictionary* metadata = dictionaryValue(dictionary, "metadata");
    // A list without metadata, or without a format in it, is read as format 0.
    const int format = metadata ? intValue(metadata, "format") : 0;
    KTDictionary* frames = dictionaryValue(dictionary, "frames");
    if (!frames) return;
    // Checked before the loop, so a list of an unknown format adds nothing, and the switch's
    // default case can only mean format 3.
    if (format < 0 || format > 3) {
        engineLog("KTSpriteFrameCache: atlas format %d is not one of 0 to 3; no frames added", format);
        return;
    }

    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(frames, element) {
        auto* frameDict = dynamic_cast<KTDictionary*>(element->getObject());
        const std::string& name = element->getStringKey();
        // The first frame stored under a name stays. A later entry of that name is skipped whole,
        // before its aliases are read, as is an entry that is not a dictionary.
        if (!frameDict || m_frames->objectForKey(name)) continue;

        KTRect rect;
        bool rotated = false;
        KTPoint offset;
        KTSize originalSize;
        switch (format) {
            case 0:
                // Format 0 keeps each number under its own key and has no rotation, so rotated
                // stays false.
                rect = KTRect(floatValue(frameDict, "x"), floatValue(frameDict, "y"), floatValue(frameDict, "width"),
                              floatValue(frameDict, "height"));
                offset = KTPoint(floatValue(frameDict, "offsetX"), floatValue(frameDict, "offsetY"));
                // Some exporters write the untrimmed size negative; its magnitude is what counts.
                originalSize = KTSize(static_cast<float>(std::abs(intValue(frameDict, "originalWidth"))),
                                      static_cast<float>(std::abs(intValue(frameDict, "originalHeight"))));
                break;
            case 1:
            case 2:
                rect = rectFromString(textValue(frameDict, "frame"));
                // Only format 2 honours the rotation flag; in format 1 it is ignored even when
                // present.
                rotated = format == 2 && boolValue(frameDict, "rotated");
                offset = pointFromString(textValue(frameDict, "offset"));
                originalSize = sizeFromString(textValue(frameDict, "sourceSize"));
                break;
            default: {
                // Only the origin of textureRect is used, and the size comes from spriteSize: an
                // origin of (10, 20) with a spriteSize of 40 by 30 gives the rect (10, 20, 40,
                // 30).
                const KTRect textureRect = rectFromString(textValue(frameDict, "textureRect"));
                rect = KTRect(textureRect.origin.x, textureRect.origin.y, 0.f, 0.f);
                rect.size = sizeFromString(textValue(frameDict, "spriteSize"));
                rotated = boolValue(frameDict, "textureRotated");
                offset = pointFromString(textValue(frameDict, "spriteOffset"));
                originalSize = sizeFromString(textValue(frameDict, "spriteSourceSize"));
                if (auto* aliases = dynamic_cast<KTArray*>(frameDict->objectForKey(std::string("aliases")))) {
                    KTObject* alias = nullptr;
                    KT_ARRAY_FOREACH(aliases, alias) {
                        if (auto* aliasName = dynamic_cast<KTString*>(alias)) {
                            // The alias stores the frame's name, not the frame, so a lookup
                            // through it depends on m_frames still holding that name.
                            m_aliases->setObject(KTString::create(name), aliasName->getString());
                        }
                    }
                }
                break;
            }
        }

        // The list's numbers are passed on as pixels; the frame derives its point values from
        // them.
        KTSpriteFrame* frame = new KTSpriteFrame();
        (void)frame->initWithTexture(texture, rect, rotated, offset, originalSize);
        m_frames->setObject(frame, name);
        // Drops the creating reference, which leaves the dictionary's own to keep the frame alive.
        frame->release();
    }
}

void KTSpriteFrameCache::addSpriteFramesWithFile(const char* plist) {
    // The key is the name as the caller wrote it, not the resolved path. Another spelling of the
    // same file is read again, but its frames are then skipped as already present.
    if (!plist || m_loadedFiles.count(plist)) return;
    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    const std::string plistPath = files->fullPathForFilename(plist);
    // The dictionary is owned here and must be released once the frames are made.
    KTDictionary* dictionary = files->createDictionaryFromFile(plistPath);
    if (!dictionary) {
        engineLog("KTSpriteFrameCache: cannot read the atlas list '%s'", plistPath.c_str());
        return;
    }

    std::string texturePath;
    KTDictionary* metadata = dictionaryValue(dictionary, "metadata");
    const char* textureFileName = metadata ? textValue(metadata, "textureFileName") : "";
    if (*textureFileName) {
        // A texture name inside the list is resolved relative to the list's own path.
        texturePath = files->fullPathFromRelativeFile(textureFileName, plistPath.c_str());
    } else {
        // Derived from the name the caller gave, not from the resolved path.
        texturePath = defaultTexturePath(plist);
    }

    KTTexture2D* texture =
        texturePath.empty() ? nullptr : KTTextureCache::sharedTextureCache()->addImage(texturePath.c_str());
    if (texture) {
        addSpriteFramesWithDictionary(dictionary, texture);
        // Marked only once the texture has loaded, so a list whose image was missing can be tried
        // again later.
        m_loadedFiles.insert(plist);
    } else {
        engineLog("KTSpriteFrameCache: cannot load the texture '%s' of the atlas list '%s'", texturePath.c_str(),
                  plist);
    }
    dictionary->release();
}

void KTSpriteFrameCache::addSpriteFramesWithFileAndTexture(const char* plist, KTTexture2D* texture) {
    if (!plist || m_loadedFiles.count(plist)) return;
    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    const std::string plistPath = files->fullPathForFilename(plist);
    KTDictionary* dictionary = files->createDictionaryFromFile(plistPath);
    if (!dictionary) {
        engineLog("KTSpriteFrameCache: cannot read the atlas list '%s'", plistPath.c_str());
        return;
    }
    // The caller's texture serves every frame added here; a texture name in the list's metadata is
    // not read.
    addSpriteFramesWithDictionary(dictionary, texture);
    m_loadedFiles.insert(plist);
    dictionary->release();
}

void KTSpriteFrameCache::addSpriteFramesWithFileAndTextureName(const char* plist, const char* textureFileName) {
    if (!textureFileName) return;
    // Loaded before the list is looked at, so a failed image leaves the list unmarked. The image
    // is requested even if the list turns out to be loaded already.
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage(textureFileName);
    if (!texture) {
        engineLog("KTSpriteFrameCache: cannot load the texture '%s' for the atlas list '%s'", textureFileName,
                  plist ? plist : "(none)");
        return;
    }
    addSpriteFramesWithFileAndTexture(plist, texture);
}

KTSpriteFrame* KTSpriteFrameCache::spriteFrameByName(const char* name) {
    if (!name) return nullptr;
    const std::string key(name);
    // A frame's own name wins over an alias spelled the same.
    if (KTObject* frame = m_frames->objectForKey(key)) return static_cast<KTSpriteFrame*>(frame);
    if (auto* target = dynamic_cast<KTString*>(m_aliases->objectForKey(key))) {
        // Aliases are followed one step only, as the target is sought among the frames. Null
        // results when the target frame has been removed.
        return static_cast<KTSpriteFrame*>(m_frames->objectForKey(target->getString()));
    }
    return nullptr;
}

void KTSpriteFrameCache::removeSpriteFramesFromFile(const char* plist) {
    if (!plist) return;
    KTFileUtils* files = KTFileUtils::sharedFileUtils();
    // The cache does not record which list a frame came from, so the file must still be readable
    // for its frames to be found.
    const std::string plistPath = files->fullPathForFilename(plist);
    KTDictionary* dictionary = files->createDictionaryFromFile(plistPath);
    if (!dictionary) {
        engineLog("KTSpriteFrameCache: cannot read the atlas list '%s' to remove its frames", plistPath.c_str());
    } else {
        removeSpriteFramesFromDictionary(dictionary);
        dictionary->release();
    }
    // Cleared even when the list could not be read, so that it can be loaded again. The name must
    // be spelled as it was when loading.
    m_loadedFiles.erase(plist);
}

void KTSpriteFrameCache::removeSpriteFramesFromDictionary(KTDictionary* dictionary) {
    KTDictionary* frames = dictionary ? dictionaryValue(dictionary, "frames") : nullptr;
    if (!frames) return;
    std::vector<std::string> held;
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(frames, element) {
        // Only names the cache holds are gathered. Frames are matched by name alone, so one that
        // another list supplied under the same name is removed too.
        if (m_frames->objectForKey(element->getStringKey())) held.push_back(element->getStringKey());
    }
    for (const std::string& name : held) m_frames->removeObjectForKey(name);
}

}  // namespace kite
