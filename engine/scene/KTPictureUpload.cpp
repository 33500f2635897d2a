#include "scene/KTPictureUpload.h"

#include <algorithm>

#include "base/KTLog.h"
#include "base/KTMacros.h"
#include "platform/KTImage.h"
#include "platform/linux/KTHeapPages.h"
#include "renderer/KTTexture2D.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"
#include "scene/KTSprite.h"

namespace kite {

namespace {
size_t s_running = 0;
}  // namespace

size_t KTPictureUpload::runningCount() { return s_running; }

KTPictureUpload* KTPictureUpload::create(KTImage* image) {
    if (!image || !image->getData() || image->getWidth() == 0 || image->getHeight() == 0) {
        engineLog("KTPictureUpload: no picture to upload");
        return nullptr;
    }
    auto* upload = new KTPictureUpload();
    upload->autorelease();
    image->retain();
    upload->m_image = image;
    upload->m_pixelsWide = image->getWidth();
    upload->m_pixelsHigh = image->getHeight();
    const size_t rowBytes = static_cast<size_t>(upload->m_pixelsWide) * 4;
    upload->m_rowsPerStrip = static_cast<unsigned>(std::max<size_t>(1, kStripBytes / rowBytes));
    upload->m_stripCount = (upload->m_pixelsHigh + upload->m_rowsPerStrip - 1) / upload->m_rowsPerStrip;
    // The strips' storage comes from fresh heap, a strip a frame: made ready off the main thread
    // now, before the first strip (each texture also holds one row past each seam, and the driver
    // takes some of its own beside each: 3 to 7 KiB a strip on llvmpipe; without room for that the
    // last strips came to fresh heap again).
    constexpr size_t kDriverBytesPerStrip = 16 * 1024;
    prepareHeapAhead(rowBytes * (upload->m_pixelsHigh + 2 * upload->m_stripCount) +
                     kDriverBytesPerStrip * upload->m_stripCount);
    return upload;
}

KTPictureUpload::~KTPictureUpload() {
    KT_SAFE_RELEASE(m_image);
    for (KTTexture2D* strip : m_strips) strip->release();
}

void KTPictureUpload::stripRows(size_t index, unsigned* first, unsigned* end, unsigned* textureFirst) const {
    *first = static_cast<unsigned>(index) * m_rowsPerStrip;
    *end = std::min(m_pixelsHigh, *first + m_rowsPerStrip);
    // One row more above, where there is one, for filtering across the seam.
    *textureFirst = *first > 0 ? *first - 1 : 0;
}

bool KTPictureUpload::uploadNextStrip() {
    if (!m_image) return true;
    unsigned first = 0, end = 0, textureFirst = 0;
    stripRows(m_strips.size(), &first, &end, &textureFirst);
    // And one more below.
    const unsigned textureEnd = std::min(m_pixelsHigh, end + 1);
    auto* strip = new KTTexture2D();
    if (!strip->initWithImageRows(m_image, textureFirst, textureEnd - textureFirst)) {
        engineLog("KTPictureUpload: strip %zu of %zu (rows %u to %u of %u x %u) could not be made", m_strips.size() + 1,
                  m_stripCount, first, end, m_pixelsWide, m_pixelsHigh);
        strip->release();
        m_failed = true;
        KT_SAFE_RELEASE_NULL(m_image);
        return true;
    }
    m_strips.push_back(strip);
    // The decoded pixels go as soon as the last strip holds them.
    if (m_strips.size() == m_stripCount) KT_SAFE_RELEASE_NULL(m_image);
    return m_image == nullptr;
}

void KTPictureUpload::start(KTObject* target, CallFuncOSelector callback) {
    m_target = target;
    m_callback = callback;
    if (m_scheduled) return;
    m_scheduled = true;
    ++s_running;
    KTDirector::sharedDirector()->getScheduler()->scheduleUpdateForTarget(this, 0, false);
}

void KTPictureUpload::cancel() {
    m_target = nullptr;
    m_callback = nullptr;
    if (!m_scheduled) return;
    m_scheduled = false;
    --s_running;
    // Without a director (the game has ended) its scheduler is gone, and this upload with it;
    // none is made anew just to be told.
    if (!KTDirector::hasSharedDirector()) return;
    KTDirector::sharedDirector()->getScheduler()->unscheduleUpdateForTarget(this);
}

void KTPictureUpload::update(float) {
    if (!m_scheduled || !uploadNextStrip()) return;
    finish();
}

void KTPictureUpload::finish() {
    // The scheduler may hold the last reference; the callback comes first.
    retain();
    KTObject* target = m_target;
    const CallFuncOSelector callback = m_callback;
    cancel();
    if (target && callback) (target->*callback)(this);
    release();
}

KTSprite* KTPictureUpload::createSprite() const {
    if (!isComplete()) return nullptr;
    KTSprite* picture = KTSprite::create();
    if (!picture) return nullptr;
    // Points, as the strips' textures give them.
    const float scale = KTDirector::hasSharedDirector() ? KTDirector::sharedDirector()->getContentScaleFactor() : 1.f;
    const float width = static_cast<float>(m_pixelsWide) / scale;
    picture->setContentSize(KTSize(width, static_cast<float>(m_pixelsHigh) / scale));
    for (size_t i = 0; i < m_strips.size(); ++i) {
        unsigned first = 0, end = 0, textureFirst = 0;
        stripRows(i, &first, &end, &textureFirst);
        const KTRect shown(0.f, static_cast<float>(first - textureFirst) / scale, width,
                           static_cast<float>(end - first) / scale);
        KTSprite* strip = KTSprite::createWithTextureRect(m_strips[i], shown);
        if (!strip) return nullptr;
        strip->setAnchorPoint(KTPoint(0.f, 0.f));
        strip->setPosition(KTPoint(0.f, static_cast<float>(m_pixelsHigh - end) / scale));
        picture->addChild(strip);
    }
    return picture;
}

}  // namespace kite
