/*
 * Casts by the scale9 flag and picks the init call by texture type; the flag must match the
 * renderer's real class, because static_cast checks nothing at run time.
 */
#include "layout_toolkit/WidgetImages.h"

#include "extensions/KTScale9Sprite.h"
#include "scene/KTSprite.h"

namespace kite::ui {

bool loadImageInto(KTNode* renderer, bool scale9, const char* name, int type) {
    // A null or empty name returns here, before the renderer is touched.
    if (!renderer || !name || !*name) return false;
    if (scale9) {
        auto* sprite = static_cast<extension::KTScale9Sprite*>(renderer);
        if (type == kTextureResLocal) return sprite->initWithFile(name);
        if (type == kTextureResPlist) return sprite->initWithSpriteFrameName(name);
        return false;
    }
    auto* sprite = static_cast<KTSprite*>(renderer);
    if (type == kTextureResLocal) return sprite->initWithFile(name);
    if (type == kTextureResPlist) return sprite->initWithSpriteFrameName(name);
    return false;
}

}  // namespace kite::ui
