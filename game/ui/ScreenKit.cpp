#include "game/ui/ScreenKit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/core/LocalizedString.h"
#include "game/core/Sharer.h"
#include "game/core/UserData.h"
#include "platform/KTGLView.h"
#include "platform/KTTextRenderer.h"
#include "renderer/KTTextureCache.h"
#include "scene/KTSprite.h"
#include "text/KTLabelTTF.h"
#include "text/KTMenuItem.h"

using namespace kite;

namespace ScreenKit {

const char kFont[] = "SourceSansPro-Bold.ttf";

float displayScale() {
    KTEGLView* view = KTEGLView::sharedOpenGLView();
    return view && view->getScaleX() > 0 ? view->getScaleX() : 1.0f;
}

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

float fitLabel(KTLabelTTF* label, float maxWidth) { return fitLabelWrapping(label, maxWidth, 0); }

float readableScale(KTLabelTTF* label) {
    const float s = displayScale();
    const float designSize = label->getFontSize() / s;
    return std::min(designSize, kMinReadableSize) / label->getFontSize();
}

namespace {
// The width of the widest piece of the label's text that its lines do not break (a word in
// most scripts), in the label's own units.
float widestWord(KTLabelTTF* label) {
    const KTFontDefinition definition = label->fontDefinition();
    const float pixelsPerUnit = label->getFontSize() > 0 ? definition.fontSize / label->getFontSize() : 1;
    KTTextRenderRequest request;
    request.fontName = definition.fontName;
    request.fontSize = static_cast<float>(definition.fontSize);
    float widest = 0;
    for (std::string& piece : unbreakablePieces(label->getString())) {
        request.text = std::move(piece);
        int width = 0, height = 0;
        if (measureText(request, &width, &height) && pixelsPerUnit > 0)
            widest = std::max(widest, static_cast<float>(width) / pixelsPerUnit);
    }
    return widest;
}
}  // namespace

float fitLabelWrapping(KTLabelTTF* label, float maxWidth, float maxHeight) {
    if (!label) return 1;
    label->setDimensions(KTSize(0, 0));
    const float s = displayScale();
    const float floor = readableScale(label);
    const float width = label->getContentSize().width;
    float scale = width > 0 ? std::min(1 / s, maxWidth / width) : 1 / s;
    label->setScale(scale);
    if (scale >= floor) return scale;
    // Two lines at about twice the scale (a little less, as lines break between words), then
    // smaller while the lines are taller than maxHeight; a smaller scale gives longer lines, so
    // a few rounds settle it.
    label->setHorizontalAlignment(1);
    scale = std::min(1 / s, std::max(floor, 1.8f * scale));
    // A word is not split across lines while it can fit on one at a readable size.
    const float word = widestWord(label);
    if (word * scale > maxWidth) scale = std::max(floor, maxWidth / word);
    for (int round = 0; round < 4; ++round) {
        label->setDimensions(KTSize(std::floor(maxWidth / scale), 0));
        const float height = label->getContentSize().height;
        if (maxHeight <= 0 || height * scale <= maxHeight || scale <= floor) break;
        scale = std::max(floor, maxHeight / height);
    }
    // The texture can come out a pixel wider than the box it was asked for.
    const float wrapped = label->getContentSize().width;
    if (wrapped * scale > maxWidth) scale = maxWidth / wrapped;
    label->setScale(scale);
    return scale;
}

namespace {
float shownWidth(KTNode* node) { return node->getContentSize().width * node->getScaleX(); }
float leftEdge(KTNode* node) { return node->getPositionX() - node->getAnchorPoint().x * shownWidth(node); }
float rightEdge(KTNode* node) { return leftEdge(node) + shownWidth(node); }

// Scales a label about its anchor so that its right (or left) edge stays where it is, down to
// `floor`, to fit `room`; true when it fits.
bool shrinkInto(KTLabelTTF* label, float room, float floor) {
    const float width = label->getContentSize().width;
    if (width <= 0 || width * label->getScaleX() <= room) return true;
    label->setScale(std::max(floor, room / width));
    return width * label->getScaleX() <= room + 0.01f;
}
}  // namespace

void fitRow(KTLabelTTF* label, KTLabelTTF* value, float gap) {
    if (!label || !value) return;
    const float valueRight = rightEdge(value);
    const float labelLeft = leftEdge(label);
    auto valueRoom = [&] { return valueRight - rightEdge(label) - gap; };
    auto placeValue = [&] {
        value->setPositionX(valueRight - (1 - value->getAnchorPoint().x) * shownWidth(value));
    };
    auto placeLabel = [&] { label->setPositionX(labelLeft + label->getAnchorPoint().x * shownWidth(label)); };
    const bool valueFits = shrinkInto(value, valueRoom(), readableScale(value));
    placeValue();
    if (valueFits) return;
    // The label gives what it can above its own readable size.
    const float labelRoom = valueRight - gap - shownWidth(value) - labelLeft;
    shrinkInto(label, labelRoom, readableScale(label));
    placeLabel();
    if (shrinkInto(value, valueRoom(), readableScale(value))) {
        placeValue();
        return;
    }
    // Still too long: the value (an address or a handle, never cut) wraps onto more lines within
    // its room, right-aligned. An address has few places to break, so it may also break after
    // each '@', '.' and '/' (a zero width space there).
    std::string text;
    for (char c : std::string(value->getString())) {
        text += c;
        if (c == '@' || c == '.' || c == '/') text += "\u200B";
    }
    value->setString(text.c_str());
    value->setHorizontalAlignment(2);
    value->setDimensions(KTSize(std::floor(std::max(1.f, valueRoom()) / value->getScaleX()), 0));
    placeValue();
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
    KTColor3B pressed{static_cast<uint8_t>(fill.r * 3 / 4), static_cast<uint8_t>(fill.g * 3 / 4),
                      static_cast<uint8_t>(fill.b * 3 / 4)};
    KTSprite* normal = face(text, width, height, fill, ink);
    KTSprite* selected = face(text, width, height, pressed, ink);
    if (!normal || !selected) return nullptr;
    return KTMenuItemSprite::create(normal, selected, nullptr, target, selector);
}

std::string localized(const char* key) { return Sharer::sharedSharer()->getLocalizedString()->getString(key); }

}  // namespace ScreenKit

KTColor3B ScreenKit::inverse(const KTColor3B& c) {
    return KTColor3B{static_cast<uint8_t>(255 - c.r), static_cast<uint8_t>(255 - c.g), static_cast<uint8_t>(255 - c.b)};
}
