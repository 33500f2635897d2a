/*
 * Drives the game frame by frame: each pass of the main loop measures the time since the last one,
 * updates the scheduler, switches to a waiting scene, draws it and presents the picture if needed.
 * Requests such as a new scene, a redraw or the final purge are only noted when made and carried
 * out by a later pass. Time comes from two replaceable sources, a clock and a stop clock; the
 * totals remembered at the last frame let the time the process stood still be taken out. A view
 * has to be set before anything can be shown.
 */
#include "scene/KTDirector.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <climits>
#include <cstdio>
#include <cstring>

#include "actions/KTActionManager.h"
#include "base/KTArray.h"
#include "base/KTAutoreleasePool.h"
#include "base/KTConfiguration.h"
#include "base/KTMacros.h"
#include "base/KTSharedPurge.h"
#include "platform/KTApplication.h"
#include "platform/KTGLView.h"
#include "renderer/KTFrameCapture.h"
#include "renderer/KTGL.h"
#include "renderer/KTGLFrameRecorder.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTMatrix.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTStencilBits.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureCache.h"
#include "platform/KTFileUtils.h"
#include "platform/KTImage.h"
#include "scene/KTScene.h"
#include "scene/KTAccelerometer.h"
#include "scene/KTKeypadDispatcher.h"
#include "scene/KTScheduler.h"
#include "scene/KTTouchDispatcher.h"
#include "text/KTLabelAtlas.h"
#include "text/KTStatsDigits.h"

namespace kite {

namespace {
// Holds the creation reference of the shared director; purgeDirector gives it back and the
// destructor clears the pointer.
KTDisplayLinkDirector* g_sharedDirector = nullptr;

void monotonicClock(KTTimeRecord* record) {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    // Splits the microseconds into whole seconds and a rest: 12345678 becomes 12 s and 345678 us.
    record->tv_sec = micros / 1000000;
    record->tv_usec = static_cast<int32_t>(micros % 1000000);
}

KTDirector::ClockFunction g_clock = monotonicClock;
KTStopClock g_stopClock = nullptr;

// Without a stop clock each call returns the same default totals, so no stop is ever seen between
// two readings.
KTStops readStops() { return g_stopClock ? g_stopClock() : KTStops{}; }

float secondsBetween(const KTTimeRecord& from, const KTTimeRecord& to) {
    // Seconds and microseconds are subtracted before the conversion to float, which could not hold
    // a large clock value exactly. The second part may be negative: from 1.9 s to 2.1 s gives 1 -
    // 0.8 = 0.2.
    return static_cast<float>(to.tv_sec - from.tv_sec) + static_cast<float>(to.tv_usec - from.tv_usec) / 1000000.0f;
}
}  // namespace

int KTDirector::getTimeOfDay(KTTimeRecord* record) {
    if (record) g_clock(record);
    return 0;
}

void KTDirector::setClock(ClockFunction clock) { g_clock = clock ? clock : monotonicClock; }

void KTDirector::setStopClock(KTStopClock stopClock) {
    g_stopClock = stopClock;
    // Another clock's totals are no measure for this one's: they count from here.
    if (!g_sharedDirector) return;
    const KTStops stops = readStops();
    g_sharedDirector->m_stopsAtFrame = g_sharedDirector->m_stopsAtInput = stops.count;
    g_sharedDirector->m_stoodAtUpdate = stops.seconds;
}

KTDirector* KTDirector::sharedDirector() {
    if (!g_sharedDirector) {
        // The pointer is stored before init runs, so anything init creates that asks for the
        // shared director gets this one instead of making a second.
        g_sharedDirector = new KTDisplayLinkDirector();
        g_sharedDirector->m_invalid = false;
        g_sharedDirector->init();
    }
    return g_sharedDirector;
}

bool KTDirector::hasSharedDirector() { return g_sharedDirector != nullptr; }

KTDirector::KTDirector() = default;

bool KTDirector::init() {
    setDefaultValues();
    m_runningScene = nullptr;
    m_nextScene = nullptr;
    m_scenesStack = new KTArray(10);
    m_accumDt = 0.0f;
    m_frameRate = 0.0f;
    m_totalFrames = m_frames = 0;
    m_secondsPerFrame = 0.0f;
    m_paused = false;
    m_purgeDirectorInNextLoop = false;
    m_lastUpdate = new KTTimeRecord();
    m_winSizeInPoints = sizeZero;
    m_openGLView = nullptr;
    m_contentScaleFactor = 1.0f;

    m_scheduler = new KTScheduler();
    m_actionManager = new KTActionManager();
    // Actions run before every other per-frame update.
    m_scheduler->scheduleUpdateForTarget(m_actionManager, INT_MIN, false);

    m_touchDispatcher = new KTTouchDispatcher();
    m_touchDispatcher->init();
    m_keypadDispatcher = new KTKeypadDispatcher();
    m_keypadDispatcher->init();
    m_accelerometer = new KTAccelerometer();

    // The pool that catches objects autoreleased before the first frame ends; mainLoop pops after
    // each frame.
    KTAutoreleasePoolManager::sharedManager()->push();
    return true;
}

KTDirector::~KTDirector() {
    releaseStatsLabels();
    KT_SAFE_RELEASE(m_runningScene);
    KT_SAFE_RELEASE(m_scenesStack);
    KT_SAFE_RELEASE(m_scheduler);
    KT_SAFE_RELEASE(m_actionManager);
    KT_SAFE_RELEASE(m_touchDispatcher);
    KT_SAFE_RELEASE(m_keypadDispatcher);
    KT_SAFE_DELETE(m_accelerometer);
    // The pools go after the members, so objects autoreleased while those are destroyed are still
    // drained.
    KTAutoreleasePoolManager::sharedManager()->pop();
    KTAutoreleasePoolManager::purgeSharedManager();
    delete m_lastUpdate;
    if (g_sharedDirector == this) g_sharedDirector = nullptr;
}

void KTDirector::setDefaultValues() {
    KTConfiguration* conf = KTConfiguration::sharedConfiguration();
    double fps = conf->getNumber("kite.fps", 60);
    // Written as a negated test so that NaN is caught along with zero and negative rates; all of
    // them fall back to 60.
    if (!(fps > 0)) fps = 60;
    m_oldAnimationInterval = m_animationInterval = 1.0 / fps;
    m_displayStats = conf->getBool("kite.display_fps", false);

    const char* projection = conf->getCString("kite.gl.projection", "3d");
    // A projection name that matches none of the three leaves m_projection as it was.
    if (std::strcmp(projection, "3d") == 0) {
        m_projection = kKTDirectorProjection3D;
    } else if (std::strcmp(projection, "2d") == 0) {
        m_projection = kKTDirectorProjection2D;
    } else if (std::strcmp(projection, "custom") == 0) {
        m_projection = kKTDirectorProjectionCustom;
    }

    const char* pixelFormat = conf->getCString("kite.texture.pixel_format_for_png", "rgba8888");
    if (std::strcmp(pixelFormat, "rgba8888") == 0) {
        KTTexture2D::setDefaultAlphaPixelFormat(kKTTexture2DPixelFormat_RGBA8888);
    } else if (std::strcmp(pixelFormat, "rgba4444") == 0) {
        KTTexture2D::setDefaultAlphaPixelFormat(kKTTexture2DPixelFormat_RGBA4444);
    } else if (std::strcmp(pixelFormat, "rgba5551") == 0) {
        KTTexture2D::setDefaultAlphaPixelFormat(kKTTexture2DPixelFormat_RGB5A1);
    }
    KTTexture2D::PVRImagesHavePremultipliedAlpha(conf->getBool("kite.texture.pvrv2_has_alpha_premultiplied", false));
}

void KTDirector::setScheduler(KTScheduler* scheduler) {
    if (m_scheduler == scheduler) return;
    KT_SAFE_RETAIN(scheduler);
    KT_SAFE_RELEASE(m_scheduler);
    m_scheduler = scheduler;
}

void KTDirector::setTouchDispatcher(KTTouchDispatcher* touchDispatcher) {
    if (m_touchDispatcher == touchDispatcher) return;
    KT_SAFE_RETAIN(touchDispatcher);
    KT_SAFE_RELEASE(m_touchDispatcher);
    m_touchDispatcher = touchDispatcher;
    if (m_openGLView) m_openGLView->setTouchDelegate(m_touchDispatcher);
}

void KTDirector::setKeypadDispatcher(KTKeypadDispatcher* keypadDispatcher) {
    // There is no early return for the same dispatcher here; retaining first is what keeps it
    // alive through the release.
    KT_SAFE_RETAIN(keypadDispatcher);
    KT_SAFE_RELEASE(m_keypadDispatcher);
    m_keypadDispatcher = keypadDispatcher;
}

void KTDirector::setAccelerometer(KTAccelerometer* accelerometer) {
    // The accelerometer is owned outright and deleted, not released, so this test also prevents
    // deleting the very object being set.
    if (m_accelerometer == accelerometer) return;
    delete m_accelerometer;
    m_accelerometer = accelerometer;
}

void KTDirector::setActionManager(KTActionManager* actionManager) {
    if (m_actionManager == actionManager) return;
    KT_SAFE_RETAIN(actionManager);
    KT_SAFE_RELEASE(m_actionManager);
    m_actionManager = actionManager;
}

// Takes ownership of the view and deletes the previous one. The order matters: the window size
// must be known before setGLDefaultValues sets the projection from it, and the view must be stored
// before the statistics labels ask for its size.
void KTDirector::setOpenGLView(KTEGLView* view) {
    if (!view) {
        engineLog("director: refusing a null GL view; keeping the current one");
        return;
    }
    if (view == m_openGLView) return;
    KTConfiguration::sharedConfiguration()->queryGLCapabilities();
    delete m_openGLView;
    m_openGLView = view;
    m_winSizeInPoints = view->getDesignResolutionSize();
    m_redrawWanted = true;
    createStatsLabel();
    setGLDefaultValues();
    view->setWheelDelegate(&m_wheelDispatcher);
    if (m_touchDispatcher) {
        view->setTouchDelegate(m_touchDispatcher);
        m_touchDispatcher->setDispatchEvents(true);
    }
}

void KTDirector::setGLDefaultValues() {
    setAlphaBlending(true);
    setDepthTest(false);
    setProjection(m_projection);
    KT_GL(ClearColor(0.0f, 0.0f, 0.0f, 1.0f));
}

void KTDirector::setAlphaBlending(bool on) {
    if (on) {
        // Expects colours already multiplied by their alpha: half-transparent white is stored as
        // 0.5 and gives 0.5 + 0.5 * background.
        glStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glStateBlendFunc(GL_ONE, GL_ZERO);
    }
}

void KTDirector::setDepthTest(bool on) {
    if (on) {
        KT_GL(ClearDepthf(1.0f));
        KT_GL(Enable(GL_DEPTH_TEST));
        // With LEQUAL a node drawn later at the same depth still covers the earlier one, so
        // drawing order holds among nodes of equal z.
        KT_GL(DepthFunc(GL_LEQUAL));
    } else {
        KT_GL(Disable(GL_DEPTH_TEST));
    }
}

void KTDirector::setViewport() {
    if (m_openGLView) m_openGLView->setViewPortInPoints(0, 0, m_winSizeInPoints.width, m_winSizeInPoints.height);
}

// Reads m_winSizeInPoints, so it has to run again when that size changes. Both built-in
// projections leave the model-view matrix current; the custom one leaves the matrices to the
// application. An unknown value keeps the previous m_projection, though the viewport has been set
// by then.
void KTDirector::setProjection(int projection) {
    KTSize size = m_winSizeInPoints;
    setViewport();
    switch (projection) {
        case kKTDirectorProjection2D: {
            matrixMode(kMatrixModeProjection);
            loadIdentity();
            Mat4 ortho;
            mat4OrthographicProjection(&ortho, 0, size.width, 0, size.height, -1024, 1024);
            multiplyMatrix(&ortho);
            matrixMode(kMatrixModeModelView);
            loadIdentity();
            break;
        }
        case kKTDirectorProjection3D: {
            // Puts the eye where a 60 degree view shows the z = 0 plane at about one unit per
            // point. For a height of 320 the eye is at 276.7, and 2 * 276.7 * tan(30) = 319.5
            // units are visible. The far plane at twice that distance cuts off whatever lies more
            // than 276.7 behind the plane.
            float zEye = size.height / 1.1566f;
            Mat4 perspective, lookAt;
            matrixMode(kMatrixModeProjection);
            loadIdentity();
            // A view without height would divide by zero, so it gets a square aspect.
            float aspect = size.height > 0 ? size.width / size.height : 1.0f;
            mat4PerspectiveProjection(&perspective, 60, aspect, 0.1f, zEye * 2);
            multiplyMatrix(&perspective);
            matrixMode(kMatrixModeModelView);
            loadIdentity();
            Vec3 eye, center, up;
            vec3Fill(&eye, size.width / 2, size.height / 2, zEye);
            vec3Fill(&center, size.width / 2, size.height / 2, 0.0f);
            vec3Fill(&up, 0.0f, 1.0f, 0.0f);
            mat4LookAt(&lookAt, &eye, &center, &up);
            multiplyMatrix(&lookAt);
            break;
        }
        case kKTDirectorProjectionCustom:
            break;
        default:
            engineLog("director: unknown projection %d", projection);
            return;
    }
    m_projection = projection;
    glStateSetProjectionMatrixDirty();
}

void KTDirector::runWithScene(KTScene* scene) {
    KT_ASSERT(scene != nullptr, "runWithScene needs a scene");
    if (!scene) {
        engineLog("director: runWithScene called without a scene");
        return;
    }
    m_scenesStack->addObject(scene);
    // Only queued here: the next drawScene makes it the running scene, and setNextScene takes the
    // running reference then.
    m_nextScene = scene;
    startAnimation();
}

// Slows the loop to four frames a second; drawing goes on, but drawScene skips the scheduler. The
// first test matters: a second pause would save 0.25 as the interval to return to.
void KTDirector::pause() {
    if (m_paused) return;
    m_oldAnimationInterval = m_animationInterval;
    setAnimationInterval(1 / 4.0);
    m_paused = true;
}

void KTDirector::resume() {
    if (!m_paused) return;
    setAnimationInterval(m_oldAnimationInterval);
    // setAnimationInterval restarts the clock only while the loop is running, so it is done here
    // for a stopped loop too.
    restartFrameClock();
    m_paused = false;
    m_redrawWanted = true;
    m_deltaTime = 0;
}

KTSize KTDirector::getWinSizeInPixels() const {
    return KTSize(m_winSizeInPoints.width * m_contentScaleFactor, m_winSizeInPoints.height * m_contentScaleFactor);
}

KTSize KTDirector::getVisibleSize() const { return m_openGLView ? m_openGLView->getVisibleSize() : sizeZero; }

KTPoint KTDirector::getVisibleOrigin() const { return m_openGLView ? m_openGLView->getVisibleOrigin() : pointZero; }

namespace {
// Inverts a column-major 4x4 matrix in double precision.
bool invertMatrix(const double m[16], double out[16]) {
    // Gauss-Jordan elimination on the matrix with the identity beside it: the row steps that turn
    // the left half into the identity turn the right half into the inverse. Returns false, leaving
    // `out` untouched, when no usable pivot is left.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[c * 4 + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        // The largest remaining value of the column becomes the pivot, which avoids dividing by
        // zero and keeps rounding errors small.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        }
        if (std::fabs(a[pivot][col]) < 1e-300) return false;
        if (pivot != col) {
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
        }
        double inv = 1.0 / a[col][col];
        for (int c = 0; c < 8; ++c) a[col][c] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            double f = a[r][col];
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = a[r][c + 4];
    }
    return true;
}
}  // namespace

// Turns a view point, measured from the top left with y down, into scene coordinates by running
// the current projection and model-view backwards. Without a usable size or an invertible matrix
// the point comes back unchanged.
KTPoint KTDirector::convertToGL(const KTPoint& point) const {
    Mat4 projection, modelView, transform;
    getMatrix(kMatrixModeProjection, &projection);
    getMatrix(kMatrixModeModelView, &modelView);
    mat4Multiply(&transform, &projection, &modelView);
    KTSize glSize = m_openGLView ? m_openGLView->getDesignResolutionSize() : m_winSizeInPoints;
    if (glSize.width <= 0 || glSize.height <= 0) return point;

    double m[16], inverse[16];
    // Widened to double because inverting a perspective matrix in float would lose visible
    // precision.
    for (int i = 0; i < 16; ++i) m[i] = transform.mat[i];
    if (!invertMatrix(m, inverse)) return point;
    // The depth of the z = 0 plane, where the scene's nodes lie.
    double zClip = m[15] != 0 ? m[14] / m[15] : 0.0;
    // Maps the view to the range -1 to 1 and flips y. In a 480 x 320 view the point (240, 80)
    // becomes (0, 0.5), which the 2D projection turns back into (240, 240).
    const double clip[4] = {2.0 * point.x / glSize.width - 1.0, 1.0 - 2.0 * point.y / glSize.height, zClip, 1.0};
    double r[4] = {0, 0, 0, 0};
    for (int row = 0; row < 4; ++row) {
        for (int c = 0; c < 4; ++c) r[row] += inverse[c * 4 + row] * clip[c];
    }
    // Dividing by w undoes the perspective; a w of zero has no finite scene point.
    if (r[3] == 0) return point;
    return KTPoint(static_cast<float>(r[0] / r[3]), static_cast<float>(r[1] / r[3]));
}

void KTDirector::purgeCachedData() { runCachedDataPurges(m_openGLView != nullptr); }

namespace {
constexpr const char* kStatsTextureKey = "kt_fps_images";
}  // namespace

void KTDirector::releaseStatsLabels() {
    KT_SAFE_RELEASE_NULL(m_FPSLabel);
    KT_SAFE_RELEASE_NULL(m_SPFLabel);
    KT_SAFE_RELEASE_NULL(m_drawsLabel);
}

void KTDirector::createStatsLabel() {
    // Runs when statistics are switched and when the view changes. Old labels and their cached
    // texture go first, so switching off ends here and a new view gets a texture of its own.
    if (m_FPSLabel && m_SPFLabel) {
        releaseStatsLabels();
        KTTextureCache::sharedTextureCache()->removeTextureForKey(kStatsTextureKey);
        KTFileUtils::sharedFileUtils()->purgeCachedEntries();
    }
    // Textures need the GL context of a view; a start without statistics makes none.
    if (!m_displayStats || !m_openGLView || !glFunctionsLoaded()) return;

    const KTTexturePixelFormat previousFormat = KTTexture2D::defaultAlphaPixelFormat();
    // The default format is shared by all textures, so it is changed for this one only and put
    // back on each way out.
    KTTexture2D::setDefaultAlphaPixelFormat(kKTTexture2DPixelFormat_RGBA4444);
    KTImage* image = createStatsDigitsImage();
    KTTexture2D* texture = image ? KTTextureCache::sharedTextureCache()->addTextureForImage(image, kStatsTextureKey)
                                 : nullptr;
    KT_SAFE_RELEASE(image);
    if (!texture) {
        engineLog("director: cannot make the statistics digits texture; no statistics will show");
        KTTexture2D::setDefaultAlphaPixelFormat(previousFormat);
        return;
    }

    // Sizes are laid out for a height of 320: at 640 the scale is 2 and the rows lie 34 points
    // apart instead of 17.
    const float scale = m_openGLView->getDesignResolutionSize().height / 320.0f;
    auto makeLabel = [&](const char* text) -> KTLabelAtlas* {
        auto* label = new KTLabelAtlas();
        // Set before init, so it is already in force when the texture is cut into cells.
        label->setIgnoreContentScaleFactor(true);
        if (!label->initWithCharMapTexture(text, texture, kStatsDigitWidth, kStatsDigitHeight, kStatsFirstCharacter)) {
            label->release();
            return nullptr;
        }
        label->setScale(scale);
        return label;
    };
    m_FPSLabel = makeLabel("00.0");
    m_SPFLabel = makeLabel("0.000");
    m_drawsLabel = makeLabel("000");
    KTTexture2D::setDefaultAlphaPixelFormat(previousFormat);
    // All three labels or none: showStats draws them only as a set.
    if (!m_FPSLabel || !m_SPFLabel || !m_drawsLabel) {
        engineLog("director: cannot make the statistics labels");
        releaseStatsLabels();
        return;
    }
    const KTPoint origin = getVisibleOrigin();
    m_drawsLabel->setPosition(KTPoint(origin.x, origin.y + 34.0f * scale));
    m_SPFLabel->setPosition(KTPoint(origin.x, origin.y + 17.0f * scale));
    m_FPSLabel->setPosition(origin);
}

void KTDirector::setDisplayStats(bool on) {
    if (on == m_displayStats) return;
    m_displayStats = on;
    createStatsLabel();
}

// The planned interval wins when it is longer, so the quarter-second frames of a paused director
// are not mistaken for stops.
double KTDirector::maxFrameStep() const { return std::max(kMaxFrameStep, m_animationInterval); }

// True when a stop was counted since noteInputRead last ran, or when the last frame is longer ago
// than a frame may take.
bool KTDirector::isStandingStill() const {
    const KTStops stops = readStops();
    KTTimeRecord now;
    getTimeOfDay(&now);
    return stops.count != m_stopsAtInput || secondsBetween(*m_lastUpdate, now) > maxFrameStep();
}

void KTDirector::noteInputRead() { m_stopsAtInput = readStops().count; }

void KTDirector::restartFrameClock() {
    // Both values move together, since calculateDeltaTime subtracts the stopped time since the one
    // from the time since the other.
    m_stoodAtUpdate = readStops().seconds;
    getTimeOfDay(m_lastUpdate);
}

void KTDirector::calculateDeltaTime() {
    // The stops, the clock, and the stops again: the gap holds every stop counted here, one the
    // process made between the two reads included.
    KTStops stops = readStops();
    KTTimeRecord now;
    getTimeOfDay(&now);
    for (int tries = 0; tries < 3; ++tries) {
        const KTStops again = readStops();
        // Equal readings on both sides of the clock reading mean that no stop fell between them.
        // Otherwise both are taken again, at most three times, so constant stops cannot hold up
        // the frame.
        if (again.count == stops.count && again.seconds == stops.seconds) break;
        stops = again;
        getTimeOfDay(&now);
    }
    // A clock that went backwards counts as no time. If 5.016 s passed and the stop clock rose by
    // 5 s, the game ran for 0.016 s.
    const double gap = std::max(0.0f, secondsBetween(*m_lastUpdate, now));
    // The time the game ran: the gap, less what the stops in it took.
    const double ran = std::max(0.0, gap - (stops.seconds - m_stoodAtUpdate));
    m_frameSeconds = static_cast<float>(ran);
    // A gap no slow frame takes is a stop the stop clock did not see.
    m_frameAfterStop = stops.count != m_stopsAtFrame || ran > maxFrameStep();
    // Past the limit the game moves on by one planned interval, 1/60 s by default, so actions do
    // not jump. m_frameSeconds keeps the full time for the statistics.
    m_deltaTime = ran <= maxFrameStep() ? m_frameSeconds : static_cast<float>(m_animationInterval);
    m_stopsAtFrame = stops.count;
    m_stoodAtUpdate = stops.seconds;
    *m_lastUpdate = now;
}

void KTDirector::drawScene() {
    calculateDeltaTime();
    // Everything the frame sends to GL is recorded, so that a frame whose picture is the one on
    // screen is left out (KTGLFrameRecorder.h).
    const bool recorded = glFunctionsLoaded() && m_openGLView;
    // Has to come before the first GL call of the frame, the clear included, or the recording
    // would not describe the whole picture.
    if (recorded) KTGLFrameRecorder::beginFrame();
    KTFrameCapture::deliverFinished();
    if (!m_paused) m_scheduler->update(m_deltaTime);
    if (glFunctionsLoaded()) {
        // Clipping nodes leave their bits in the stencil buffer: each frame starts clean.
        const GLbitfield stencil = stencilBitCount() > 0 ? GL_STENCIL_BUFFER_BIT : 0;
        KT_GL(Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | stencil));
    }
    // Comes after the scheduler, so a scene queued by an update is already drawn in this same
    // frame.
    if (m_nextScene) setNextScene();
    pushMatrix();
    if (m_runningScene) m_runningScene->visit();
    // The picture of a capture is what the player sees, without the statistics.
    KTFrameCapture::onSceneDrawn(!m_displayStats && m_openGLView && m_openGLView->keepsFrameAfterPresent());
    if (m_displayStats) showStats();
    popMatrix();
    ++m_totalFrames;
    // A frame that is not recorded counts as drawn. m_redrawWanted asks for the frame even if its
    // picture is unchanged, and is used up by this one frame.
    const bool drawn = !recorded || KTGLFrameRecorder::endFrame(m_redrawWanted);
    m_redrawWanted = false;
    if (drawn && m_openGLView) m_openGLView->swapBuffers();
    if (m_displayStats) {
        KTTimeRecord now;
        getTimeOfDay(&now);
        // m_lastUpdate is the start of this frame, so this is the time spent updating, drawing and
        // presenting, not the distance between frames.
        m_secondsPerFrame = secondsBetween(*m_lastUpdate, now);
    }
}

void KTDirector::setNextScene() {
    // The old scene has left completely before the new one enters, so the two are never active
    // together.
    if (m_runningScene) {
        m_runningScene->onExitTransitionStarted();
        m_runningScene->onExit();
        m_runningScene->release();
    }
    m_runningScene = m_nextScene;
    m_runningScene->retain();
    // Cleared before onEnter, so a scene queued from inside that call is kept for the next frame.
    m_nextScene = nullptr;
    m_runningScene->onEnter();
    m_runningScene->onEnterTransitionFinished();
}

void KTDirector::showStats() {
    if (m_frameAfterStop) {
        // A stop is no frame rate: the count starts again from the frame after it.
        m_frames = 0;
        m_accumDt = 0;
    } else {
        // The rate the frames really came at, slow ones included.
        ++m_frames;
        m_accumDt += m_frameSeconds;
    }
    if (m_displayStats && m_FPSLabel && m_SPFLabel && m_drawsLabel) {
        // The texts change about twice a second to stay readable: 31 frames in 0.517 s show as
        // 60.0.
        if (m_accumDt > 0.5f) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3f", static_cast<double>(m_secondsPerFrame));
            m_SPFLabel->setString(text);
            m_frameRate = static_cast<float>(m_frames) / m_accumDt;
            m_frames = 0;
            m_accumDt = 0;
            std::snprintf(text, sizeof text, "%.1f", static_cast<double>(m_frameRate));
            m_FPSLabel->setString(text);
            // Read before the labels are drawn and reset after them, so the figure leaves out the
            // labels' own draw calls.
            std::snprintf(text, sizeof text, "%4lu", static_cast<unsigned long>(drawCallCount));
            m_drawsLabel->setString(text);
        }
        m_drawsLabel->visit();
        m_FPSLabel->visit();
        m_SPFLabel->visit();
    } else if (m_accumDt > 0.5f) {
        // Keeps the frame rate up to date when the labels could not be made.
        m_frameRate = static_cast<float>(m_frames) / m_accumDt;
        m_frames = 0;
        m_accumDt = 0;
    }
    drawCallCount = 0;
}

// Takes everything down in dependency order: captures and schedules stop first, the scene exits
// before its cleanup, and the view goes last because the steps before it may still need its GL
// context.
void KTDirector::purgeDirector() {
    KTFrameCapture::purge();
    m_scheduler->unscheduleAll();
    if (m_runningScene) {
        m_runningScene->onExitTransitionStarted();
        m_runningScene->onExit();
        m_runningScene->cleanup();
        m_runningScene->release();
    }
    m_runningScene = nullptr;
    m_nextScene = nullptr;
    m_scenesStack->removeAllObjects();
    if (m_touchDispatcher) m_touchDispatcher->removeAllDelegates();
    stopAnimation();
    releaseStatsLabels();
    runSharedPurges();
    if (m_openGLView) {
        // The view is cut off from the dispatchers before it ends, so closing it cannot send input
        // to them.
        m_openGLView->setTouchDelegate(nullptr);
        m_openGLView->setWheelDelegate(nullptr);
        m_openGLView->end();
        delete m_openGLView;
        m_openGLView = nullptr;
    }
    // May destroy this director, so no member can be touched afterwards.
    release();
}

// Display-link director

void KTDisplayLinkDirector::mainLoop() {
    if (m_purgeDirectorInNextLoop) {
        // Cleared first, because purgeDirector may destroy the object; nothing on this path uses
        // it after the call.
        m_purgeDirectorInNextLoop = false;
        purgeDirector();
    } else if (!m_invalid) {
        drawScene();
        // Drained only after drawing, so objects autoreleased during the frame live until its end.
        KTAutoreleasePoolManager::sharedManager()->pop();
        KTGLFrameRecorder::frameDone();
    }
}

void KTDisplayLinkDirector::startAnimation() {
    // Time spent stopped must not reach the first frame's delta.
    restartFrameClock();
    m_redrawWanted = true;
    m_invalid = false;
    if (KTApplication* app = KTApplication::sharedApplication()) app->setAnimationInterval(m_animationInterval);
}

void KTDisplayLinkDirector::stopAnimation() { m_invalid = true; }

void KTDisplayLinkDirector::setAnimationInterval(double seconds) {
    m_animationInterval = seconds;
    // A running loop is restarted so that the application gets the new interval; a stopped one
    // only stores it and stays stopped.
    if (!m_invalid) {
        stopAnimation();
        startAnimation();
    }
}

}  // namespace kite
