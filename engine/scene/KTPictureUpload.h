#pragma once
// KTPictureUpload: a decoded picture made into textures one strip of rows per frame, so that a
// large picture costs no frame more than a slice of it.
//
// What costs is a texture's storage: the GL driver allocates and clears all of it when the
// texture is specified, so an empty texture the size of a large picture costs a frame as much
// as uploading the picture into it (some 60 ms for 2048 x 2048 on a software renderer, most of
// it touching fresh memory). Each strip is therefore a texture of its own of at most
// kStripBytes, and the picture is drawn by a sprite whose children are the strips
// (createSprite). A strip's texture also holds the row on each side of its part, so that
// linear filtering across a seam reads the true neighbour and a scaled picture shows no line.
//
// Ownership: create() returns an autoreleased upload that retains the image until the last
// strip is made (or one fails), then releases it. start() schedules the upload on the
// director's scheduler, which retains it while it runs; the target is not retained, so its
// owner calls cancel() before the target goes away. The strips' textures are the upload's and
// each sprite's that shows them.
//
// Main (GL) thread only; every strip needs a current GL context.

#include <cstddef>
#include <vector>

#include "base/KTGeometry.h"
#include "base/KTObject.h"
#include "scene/KTSelectors.h"

namespace kite {

class KTImage;
class KTSprite;
class KTTexture2D;

class KTPictureUpload : public KTObject {
public:
    // Each strip's texture holds at most this many bytes of pixels (at least one row): about
    // 1 ms of the main thread for a strip whose memory is new to the process.
    static constexpr size_t kStripBytes = 256 * 1024;

    // Null for a null or empty image.
    static KTPictureUpload* create(KTImage* image);
    ~KTPictureUpload() override;

    // Makes the next strip. True when nothing is left to do: every strip is made, or one
    // failed (hasFailed); the image is released then.
    bool uploadNextStrip();
    // Makes one strip a frame from the next frame on; after the frame that ends it calls
    // (target->*callback)(this), once (the target and callback may be null).
    void start(KTObject* target, CallFuncOSelector callback);
    // Stops a started upload without calling its target; the strips made so far stay. Safe after
    // the director is gone (it makes none).
    void cancel();
    void update(float dt) override;
    // How many started uploads have not ended or been cancelled yet.
    static size_t runningCount();

    bool isComplete() const { return !m_image && !m_failed; }
    bool hasFailed() const { return m_failed; }
    unsigned getPixelsWide() const { return m_pixelsWide; }
    unsigned getPixelsHigh() const { return m_pixelsHigh; }
    size_t getStripCount() const { return m_stripCount; }
    // The textures made so far, top strip first.
    const std::vector<KTTexture2D*>& getStripTextures() const { return m_strips; }

    // A new autoreleased sprite of the picture's size (in points, as a texture of it would
    // be) that draws the strips as its children: scale, place and touch it as one picture.
    // Null until the upload is complete.
    KTSprite* createSprite() const;

private:
    KTPictureUpload() = default;
    // The rows strip i shows, [first, end), top row 0, and the first row its texture holds.
    void stripRows(size_t index, unsigned* first, unsigned* end, unsigned* textureFirst) const;
    void finish();

    KTImage* m_image = nullptr;  // retained until the last strip is made
    std::vector<KTTexture2D*> m_strips;  // retained
    unsigned m_pixelsWide = 0;
    unsigned m_pixelsHigh = 0;
    unsigned m_rowsPerStrip = 0;
    size_t m_stripCount = 0;
    bool m_failed = false;
    bool m_scheduled = false;
    KTObject* m_target = nullptr;  // not retained
    CallFuncOSelector m_callback = nullptr;
};

}  // namespace kite
