/*
 * Builds the labels, buttons and badge dots that screens share, and works out sizes for them. Text
 * is made at the display's scale and shrunk back by the same factor, so label(), fitLabel() and
 * the button faces all depend on displayScale(). The builders return null when a texture, sprite
 * or label can't be made.
 */
#include "game/core/ScreenKit.h"

#include <algorithm>

#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "platform/KTGLView.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenuItem.h"

using namespace kite;

namespace ScreenKit {

const char kFont[] = "SourceSansPro-Bold.ttf";

// Falls back to 1 without a view or with a scale of 0, so callers can divide by it.
float displayScale() {
    KTEGLView* view = KTEGLView::sharedOpenGLView();
    return view && view->getScaleX() > 0 ? view->getScaleX() : 1.0f;
}

// In a 640 x 960 window (limits 600 and 920), a 200 x 100 image gets 350, 400 x 200 gets 600, and
// 400 x 800 gets 460, held back by its height.
float fittedWidth(const KTSize& image, const KTSize& window) {
    const float w = image.width, h = image.height;
    const float margin = window.width - 40;
    if (w >= margin) return margin;
    if (1.75f * w <= margin) return 1.75f * w;
    if (1.75f * h <= window.height - 40 || h <= 0) return margin;
    return std::min(margin, w * (window.height - 40) / h);
}

namespace {

KTSprite* face(const std::string& text, float width, float height, const KTColor3B& fill, const KTColor3B& ink) {
    KTTexture2D* texture = KTTextureCache::sharedTextureCache()->addImage("whiteBlock.png");
    if (!texture) return nullptr;
    KTSprite* sprite = KTSprite::createWithTextureRect(texture, KTRect(0, 0, width, height));
    KTLabelTTF* caption = label(text, height * 0.5f, ink);
    if (!sprite || !caption) return nullptr;
    sprite->setColor(fill);
    // A caption wider than the face shrinks to fit it.
    const float captionWidth = caption->getContentSize().width * caption->getScale();
    // The factor multiplies the scale label() set: a caption 240 wide on a face 200 wide shrinks
    // by 0.75.
    if (captionWidth > width * 0.9f) caption->setScale(caption->getScale() * width * 0.9f / captionWidth);
    caption->setPosition(KTPoint(width / 2, height / 2));
    sprite->addChild(caption);
    return sprite;
}
}  // namespace

KTLabelTTF* label(const std::string& text, const char* font, float size, const KTColor3B& ink) {
    const float s = displayScale();
    KTLabelTTF* result = KTLabelTTF::createWithString(text.c_str(), font, size * s);
    if (!result) return nullptr;
    result->setScale(1 / s);
    result->setColor(ink);
    return result;
}

KTLabelTTF* label(const std::string& text, float size, const KTColor3B& ink) { return label(text, kFont, size, ink); }

// Measures the unscaled width, so it can be called again after the text changes. At display scale
// 2 with maxWidth 100, a content width of 400 gets 0.25, while 150 keeps 0.5.
float fitLabel(KTLabelTTF* label, float maxWidth) {
    if (!label) return 1;
    float scale = 1 / displayScale();
    const float width = label->getContentSize().width;
    if (width > 0) scale = std::min(scale, maxWidth / width);
    label->setScale(scale);
    return scale;
}

KTSprite* badgeDot() {
    KTSprite* dot = KTSprite::createWithFile("white_circle.png");
    if (!dot) return nullptr;
    dot->setColor(TileColors[3]);
    dot->setScale(0.6f * displayScale());
    dot->setAnchorPoint(KTPoint(0, 0));
    return dot;
}

KTMenuItemSprite* textButton(const std::string& text, float width, float height, const KTColor3B& fill,
                             const KTColor3B& ink, KTObject* target, MenuSelector selector) {
    // Three quarters of the fill, 200 becoming 150; the products are ints, so they can't overflow
    // a byte.
    KTColor3B pressed{static_cast<uint8_t>(fill.r * 3 / 4), static_cast<uint8_t>(fill.g * 3 / 4),
                      static_cast<uint8_t>(fill.b * 3 / 4)};
    KTSprite* normal = face(text, width, height, fill, ink);
    KTSprite* selected = face(text, width, height, pressed, ink);
    if (!normal || !selected) return nullptr;
    return KTMenuItemSprite::create(normal, selected, nullptr, target, selector);
}

std::string localized(const char* key) { return Sharer::sharedSharer()->getLocalizedString()->getString(key); }

}  // namespace ScreenKit
