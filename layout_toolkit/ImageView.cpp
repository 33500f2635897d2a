/*
 * Shows one image through a single renderer, which is a plain sprite or a scale-9 sprite. The flag
 * m_scale9Enabled has to match the renderer's real type, since the casts rely on it unchecked;
 * setScale9Enabled changes both together. The file name, insets and flips live in the view, so
 * loadTexture can rebuild the look of a fresh renderer from them.
 */
#include "layout_toolkit/ImageView.h"

#include "extensions/KTScale9Sprite.h"
#include "layout_toolkit/WidgetImages.h"
#include "scene/KTSprite.h"

namespace kite::ui {

using extension::KTScale9Sprite;

void ImageView::initRenderer() {
    m_imageRenderer = KTSprite::create();
    addRenderer(m_imageRenderer, -1);
}

void ImageView::loadTexture(const char* name, int type) {
    // A null or empty name leaves the present image in place.
    if (!name || !*name) return;
    m_textureFile = name;
    m_imageTexType = type;
    const bool loadable = type == kTextureResLocal || type == kTextureResPlist;
    (void)loadImageInto(m_imageRenderer, m_scale9Enabled, name, type);
    if (m_scale9Enabled && loadable) static_cast<KTScale9Sprite*>(m_imageRenderer)->setCapInsets(m_capInsets);
    m_imageTextureSize = m_imageRenderer->getContentSize();
    imageTextureScaleChangedWithSize();
    reapplyAnchorPoint();
    updateFlippedX();
    updateFlippedY();
    applyColorAndOpacityToRenderer(m_imageRenderer);
}

void ImageView::imageTextureScaleChangedWithSize() {
    if (m_ignoreSize) {
        if (m_scale9Enabled) return;
        m_imageRenderer->setScale(1.0f);
        // Written directly, not through setSize, so onSizeChanged does not call back into this
        // method. A 64 by 32 image makes the widget 64 by 32.
        m_size = m_imageTextureSize;
    } else if (m_scale9Enabled) {
        static_cast<KTScale9Sprite*>(m_imageRenderer)->setPreferredSize(m_size);
    } else {
        fitRenderer(m_imageRenderer, m_imageRenderer->getContentSize(), false);
    }
}

void ImageView::onSizeChanged() {
    Widget::onSizeChanged();
    imageTextureScaleChangedWithSize();
}

void ImageView::setScale9Enabled(bool enabled) {
    if (enabled == m_scale9Enabled) return;
    // Set before the reload, because loadTexture picks its casts by this flag.
    m_scale9Enabled = enabled;
    removeRenderer(m_imageRenderer);
    if (enabled) {
        m_imageRenderer = KTScale9Sprite::createEmpty();
    } else {
        m_imageRenderer = KTSprite::create();
    }
    // A copy, since loadTexture assigns to m_textureFile and must not be given a pointer into that
    // same string.
    const std::string name = m_textureFile;
    loadTexture(name.c_str(), m_imageTexType);
    addRenderer(m_imageRenderer, -1);
    switchIgnoreSizeForScale9(enabled, m_prevIgnoreSize);
    // Needed when no image is named yet: loadTexture then returned before passing the insets on.
    setCapInsets(m_capInsets);
}

void ImageView::setIgnoreSize(bool ignore) {
    // A scale-9 image keeps its own size, so the request is dropped and m_prevIgnoreSize stays
    // unchanged.
    if (m_scale9Enabled && ignore) return;
    Widget::setIgnoreSize(ignore);
    m_prevIgnoreSize = ignore;
}

void ImageView::setCapInsets(const KTRect& capInsets) {
    m_capInsets = capInsets;
    if (m_scale9Enabled) static_cast<KTScale9Sprite*>(m_imageRenderer)->setCapInsets(capInsets);
}

void ImageView::setAnchorPoint(const KTPoint& anchor) {
    Widget::setAnchorPoint(anchor);
    if (m_imageRenderer) m_imageRenderer->setAnchorPoint(anchor);
}

void ImageView::updateFlippedX() {
    if (m_scale9Enabled) {
        // Mirrored through the scale, which is free here because the size of a scale-9 sprite
        // comes from its preferred size. The plain sprite's scale may hold the fit to the widget,
        // so it uses the flip flag.
        m_imageRenderer->setScaleX(m_flipX ? -1.0f : 1.0f);
    } else {
        static_cast<KTSprite*>(m_imageRenderer)->setFlipX(m_flipX);
    }
}

void ImageView::updateFlippedY() {
    if (m_scale9Enabled) {
        m_imageRenderer->setScaleY(m_flipY ? -1.0f : 1.0f);
    } else {
        static_cast<KTSprite*>(m_imageRenderer)->setFlipY(m_flipY);
    }
}

void ImageView::updateRenderersColor() { applyColorToRenderer(m_imageRenderer); }
void ImageView::updateRenderersOpacity() { applyOpacityToRenderer(m_imageRenderer); }
void ImageView::updateRenderersRGBA() { applyColorAndOpacityToRenderer(m_imageRenderer); }

Widget* ImageView::createCloneInstance() { return ImageView::create(); }

void ImageView::copySpecialProperties(Widget* model) {
    auto* view = dynamic_cast<ImageView*>(model);
    if (!view) return;
    // Copied first because setScale9Enabled passes it to switchIgnoreSizeForScale9.
    m_prevIgnoreSize = view->m_prevIgnoreSize;
    setScale9Enabled(view->m_scale9Enabled);
    loadTexture(view->m_textureFile.c_str(), view->m_imageTexType);
    setCapInsets(view->m_capInsets);
}

}  // namespace kite::ui
