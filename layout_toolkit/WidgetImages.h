#pragma once
// How the texture-based widgets (button, check box) load one image into a renderer.

#include "layout_toolkit/Widget.h"

namespace kite::ui {

// Loads `name` into `renderer` (a KTScale9Sprite when `scale9`, else a KTSprite): type 0 an
// image file, 1 a sprite-frame name of the shared cache; other types load nothing. An image
// that cannot be loaded leaves the renderer as it was (the engine logs why). False when nothing
// was loaded.
bool loadImageInto(KTNode* renderer, bool scale9, const char* name, int type);

}  // namespace kite::ui
