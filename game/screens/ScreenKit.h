#pragma once
// Small building blocks of the plain screens: text buttons drawn from the tile texture.

#include <string>

#include "base/KTTypes.h"
#include "scene/KTSelectors.h"

namespace kite {
class KTLabelTTF;
class KTMenuItemSprite;
class KTObject;
}  // namespace kite

namespace ScreenKit {

// The interface font.
extern const char kFont[];

// A menu item of `width` x `height` design units filled with `fill`, showing `text` in `ink`;
// it darkens while pressed. Null when the tile texture or the font cannot be loaded.
kite::KTMenuItemSprite* textButton(const std::string& text, float width, float height, const kite::KTColor3B& fill,
                                   const kite::KTColor3B& ink, kite::KTObject* target, kite::MenuSelector selector);

// A label of `size` design units in the interface font (rendered at the view's pixel scale).
kite::KTLabelTTF* label(const std::string& text, float size, const kite::KTColor3B& ink);

// The localized text of an English key.
std::string localized(const char* key);

}  // namespace ScreenKit
