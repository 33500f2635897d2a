/*
 * Draws a horizontal bar with one child renderer, either a plain sprite or a nine-slice sprite,
 * and shows a percentage by changing how much of its length is drawn. The renderer is swapped when
 * the mode changes, so the casts below rely on m_scale9Enabled matching its real type. Loading an
 * image records its natural size, sets anchor and mirroring, then scale and position. That last
 * step also settles m_totalLength, which the percentage is applied to.
 */
#include "layout_toolkit/LoadingBar.h"

#include "extensions/KTScale9Sprite.h"
#include "layout_toolkit/WidgetImages.h"
#include "scene/KTSprite.h"

namespace kite::ui {

using extension::KTScale9Sprite;

void LoadingBar::initRenderer() {
    m_barRenderer = KTSprite::create();
    addRenderer(m_barRenderer, -1);
    m_barRenderer->setAnchorPoint(KTPoint(0.0f, 0.5f));
}

// The anchor sits on the edge the bar grows from, so a change of drawn width leaves that edge in
// place. Only the plain sprite is mirrored, as the cast to KTSprite holds only outside nine-slice
// mode.
void LoadingBar::applyDirectionLook() {
    if (m_barType == kLoadingBarLeft) {
        m_barRenderer->setAnchorPoint(KTPoint(0.0f, 0.5f));
        if (!m_scale9Enabled) static_cast<KTSprite*>(m_barRenderer)->setFlipX(false);
    } else if (m_barType == kLoadingBarRight) {
        m_barRenderer->setAnchorPoint(KTPoint(1.0f, 0.5f));
        if (!m_scale9Enabled) static_cast<KTSprite*>(m_barRenderer)->setFlipX(true);
    }
}

void LoadingBar::setDirection(int direction) {
    if (direction == m_barType) return;
    m_barType = direction;
    applyDirectionLook();
    if (direction == kLoadingBarLeft) {
        // The bar is centred on the widget's origin: with a length of 200 the fixed edge lies at x
        // = -100 here and at x = 100 for the other direction.
        m_barRenderer->setPosition(KTPoint(-m_totalLength * 0.5f, 0.0f));
    } else if (direction == kLoadingBarRight) {
        m_barRenderer->setPosition(KTPoint(m_totalLength * 0.5f, 0.0f));
    }
}

void LoadingBar::loadTexture(const char* name, int type) {
    if (!name || !*name) return;
    m_renderBarTexType = type;
    m_textureFile = name;
    (void)loadImageInto(m_barRenderer, m_scale9Enabled, name, type);
    if (m_scale9Enabled && (type == kTextureResLocal || type == kTextureResPlist)) {
        static_cast<KTScale9Sprite*>(m_barRenderer)->setCapInsets(m_capInsets);
    }
    applyColorAndOpacityToRenderer(m_barRenderer);
    // Read only once the new image is in place; this natural size is the base for both the scaling
    // and the cut of a plain image.
    m_barRendererTextureSize = m_barRenderer->getContentSize();
    applyDirectionLook();
    barRendererScaleChangedWithSize();
}

// When the size is ignored, a plain image keeps its own dimensions and dictates m_size; otherwise
// m_size dictates and the renderer is fitted to it.
void LoadingBar::barRendererScaleChangedWithSize() {
    if (m_ignoreSize) {
        if (!m_scale9Enabled) {
            m_totalLength = m_barRendererTextureSize.width;
            m_barRenderer->setScale(1.0f);
            m_size = m_barRendererTextureSize;
        }
    } else {
        m_totalLength = m_size.width;
        if (m_scale9Enabled) {
            static_cast<KTScale9Sprite*>(m_barRenderer)
                ->setPreferredSize(KTSize(static_cast<float>(m_percent) / 100.0f * m_totalLength, m_size.height));
        } else if (m_barRendererTextureSize.width <= 0.0f || m_barRendererTextureSize.height <= 0.0f) {
            m_barRenderer->setScale(1.0f);
            return;
        } else {
            m_barRenderer->setScaleX(m_size.width / m_barRendererTextureSize.width);
            m_barRenderer->setScaleY(m_size.height / m_barRendererTextureSize.height);
        }
    }
    if (m_barType == kLoadingBarLeft) {
        m_barRenderer->setPosition(KTPoint(-m_totalLength * 0.5f, 0.0f));
    } else if (m_barType == kLoadingBarRight) {
        m_barRenderer->setPosition(KTPoint(m_totalLength * 0.5f, 0.0f));
    }
}

void LoadingBar::onSizeChanged() {
    Widget::onSizeChanged();
    barRendererScaleChangedWithSize();
}

void LoadingBar::setPercent(int percent) {
    if (percent < 0 || percent > 100) return;
    // Returns before m_percent is stored, so getPercent keeps reporting the last accepted value.
    if (m_totalLength <= 0.0f) return;
    m_percent = percent;
    const float ratio = static_cast<float>(percent) / 100.0f;
    if (m_scale9Enabled) {
        static_cast<KTScale9Sprite*>(m_barRenderer)->setPreferredSize(KTSize(ratio * m_totalLength, m_size.height));
        return;
    }
    auto* sprite = static_cast<KTSprite*>(m_barRenderer);
    KTRect rect = sprite->getTextureRect();
    // Computed from the natural width, not the current rectangle, so repeated calls do not
    // compound: an image 128 wide at 25 percent is cut to 32.
    rect.size.width = m_barRendererTextureSize.width * ratio;
    sprite->setTextureRectRotated(rect, sprite->isTextureRectRotated(), rect.size);
}

void LoadingBar::setScale9Enabled(bool enabled) {
    if (enabled == m_scale9Enabled) return;
    m_scale9Enabled = enabled;
    removeRenderer(m_barRenderer);
    if (enabled) {
        m_barRenderer = KTScale9Sprite::createEmpty();
    } else {
        m_barRenderer = KTSprite::create();
    }
    // A copy, because loadTexture assigns m_textureFile from the pointer it is given, which would
    // otherwise point into that same string.
    const std::string name = m_textureFile;
    loadTexture(name.c_str(), m_renderBarTexType);
    addRenderer(m_barRenderer, -1);
    switchIgnoreSizeForScale9(enabled, m_prevIgnoreSize);
    setCapInsets(m_capInsets);
    // The new renderer has none of the old one's state, so the percentage is applied to it again.
    setPercent(m_percent);
}

void LoadingBar::setIgnoreSize(bool ignore) {
    if (m_scale9Enabled && ignore) return;
    Widget::setIgnoreSize(ignore);
    m_prevIgnoreSize = ignore;
}

void LoadingBar::setCapInsets(const KTRect& capInsets) {
    m_capInsets = capInsets;
    if (m_scale9Enabled) static_cast<KTScale9Sprite*>(m_barRenderer)->setCapInsets(capInsets);
}

void LoadingBar::updateRenderersColor() { applyColorToRenderer(m_barRenderer); }
void LoadingBar::updateRenderersOpacity() { applyOpacityToRenderer(m_barRenderer); }
void LoadingBar::updateRenderersRGBA() { applyColorAndOpacityToRenderer(m_barRenderer); }

Widget* LoadingBar::createCloneInstance() { return LoadingBar::create(); }

void LoadingBar::copySpecialProperties(Widget* model) {
    auto* bar = dynamic_cast<LoadingBar*>(model);
    if (!bar) return;
    // Set first because setScale9Enabled passes it on. The mode then comes before the texture, so
    // the image goes into the right kind of renderer, and the texture before the percentage, which
    // needs a length.
    m_prevIgnoreSize = bar->m_prevIgnoreSize;
    setScale9Enabled(bar->m_scale9Enabled);
    loadTexture(bar->m_textureFile.c_str(), bar->m_renderBarTexType);
    setCapInsets(bar->m_capInsets);
    setPercent(bar->m_percent);
    setDirection(bar->m_barType);
}

}  // namespace kite::ui
