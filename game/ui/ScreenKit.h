#pragma once
// Small building blocks of the screens: labels at the display's scale, the fit rule, text
// buttons drawn from the tile texture, the red badge dot.
//
// Labels are rendered at the GL view's scale (pixels per design unit) and shown at its
// inverse, so a label of size 30 is 30 design units high and sharp on every window.

#include <string>

#include "base/KTGeometry.h"
#include "base/KTTypes.h"
#include "scene/KTSelectors.h"

namespace kite {
class KTLabelTTF;
class KTMenuItemSprite;
class KTObject;
class KTSprite;
}  // namespace kite

namespace ScreenKit {
// The colour with each channel turned over (255 - c).
kite::KTColor3B inverse(const kite::KTColor3B& c);


// The interface font.
extern const char kFont[];

// A menu item of `width` x `height` design units filled with `fill`, showing `text` in `ink`;
// it darkens while pressed. Null when the tile texture or the font cannot be loaded.
kite::KTMenuItemSprite* textButton(const std::string& text, float width, float height, const kite::KTColor3B& fill,
                                   const kite::KTColor3B& ink, kite::KTObject* target, kite::MenuSelector selector);

// The GL view's horizontal scale, pixels per design unit (1 without a view).
float displayScale();

// An image fitted into a window (both in design units): the width it is shown at. Tall images
// keep 20 units above and below, every image 20 at each side; small ones grow up to 1.75 times.
float fittedWidth(const kite::KTSize& image, const kite::KTSize& window);

// A label of `size` design units in `font` (rendered at the display scale, shown at its
// inverse). Null only when the label cannot be made.
kite::KTLabelTTF* label(const std::string& text, const char* font, float size, const kite::KTColor3B& ink);
// The same in the interface font.
kite::KTLabelTTF* label(const std::string& text, float size, const kite::KTColor3B& ink);

// The fit rule: the label's scale becomes min(1 / display scale, maxWidth / its rendered
// width), so it shows at its design size unless that is wider than maxWidth; a text that would
// shrink below a readable size wraps instead (fitLabelWrapping). Returns the scale.
float fitLabel(kite::KTLabelTTF* label, float maxWidth);

// The smallest text, in design units, that a label is shrunk to (about 14 pixels in the game's
// window); a label designed smaller keeps its size.
constexpr float kMinReadableSize = 22;
// The label's scale that shows it at kMinReadableSize, or at its design size when smaller.
float readableScale(kite::KTLabelTTF* label);
// The fit rule without going below a readable size: a text that would have to shrink further
// wraps, centred, into about two lines of maxWidth and shrinks only as far as it must to stay
// within maxHeight (0: any height) and to keep its widest word on one line, never below
// readableScale. Returns the scale.
float fitLabelWrapping(kite::KTLabelTTF* label, float maxWidth, float maxHeight = 0);
// A row's label and its value (siblings, on one line, the value to the right): when they would
// come closer than `gap`, the value shrinks first, then the label, each to a readable size,
// and then the value (an address: never cut) wraps onto more lines within its room.
void fitRow(kite::KTLabelTTF* label, kite::KTLabelTTF* value, float gap);

// The red badge dot ("white_circle.png" in the tile red) at 0.6 of its image size on screen
// when its parent is a caption shown at the inverse display scale. Null when the image is missing.
kite::KTSprite* badgeDot();

// The localized text of an English key.
std::string localized(const char* key);

}  // namespace ScreenKit
