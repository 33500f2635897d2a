#pragma once
// KTDirector: owns the frame loop, the one running scene, the window size and the per-frame
// services (scheduler, action manager). KTDisplayLinkDirector is the concrete director driven
// by the platform's display-refresh driver through mainLoop().
//
// Ownership: the director retains its scheduler, action manager, touch and keypad
// dispatchers, running scene and scene stack; it owns (deletes) the accelerometer facade and
// the GL view it is given.

#include <cstdint>

#include "base/KTGeometry.h"
#include "base/KTObject.h"
#include "platform/KTStopClock.h"
#include "scene/KTTypeInfo.h"
#include "scene/KTWheel.h"

namespace kite {

class KTScheduler;
class KTActionManager;
class KTScene;
class KTEGLView;
class KTArray;
class KTTouchDispatcher;
class KTKeypadDispatcher;
class KTAccelerometer;
class KTLabelAtlas;

// Seconds and microseconds of the director's clock.
struct KTTimeRecord {
    int64_t tv_sec = 0;
    int32_t tv_usec = 0;
};

enum KTDirectorProjection : int {
    kKTDirectorProjection2D = 0,
    kKTDirectorProjection3D = 1,
    kKTDirectorProjectionCustom = 2,
    kKTDirectorProjectionDefault = kKTDirectorProjection3D,
};

class KTDirector : public KTObject, public TypeInfo {
public:
    static KTDirector* sharedDirector();
    // True once the shared director exists (lets teardown code avoid creating one).
    static bool hasSharedDirector();

    ~KTDirector() override;
    virtual bool init();
    KT_TYPE_INFO(KTDirector)

    virtual void setAnimationInterval(double seconds) = 0;
    virtual void stopAnimation() = 0;
    virtual void startAnimation() = 0;
    virtual void mainLoop() = 0;

    virtual KTScheduler* getScheduler() const { return m_scheduler; }
    virtual void setScheduler(KTScheduler* scheduler);
    virtual KTActionManager* getActionManager() const { return m_actionManager; }
    virtual void setActionManager(KTActionManager* actionManager);
    // The game time the last frame advanced: the time since the frame before, less the time the
    // program stood still in it as the stop clock saw it (stopped and continued, the machine
    // asleep), so a slow frame counts whole however slow and a stop counts not at all. A gap
    // longer than maxFrameStep() that no stop explains (a stop no stop clock sees)
    // is taken for a stop: the frame after it advances one animation interval. Never negative.
    virtual float getDeltaTime() const { return m_deltaTime; }
    // The longest frame that counts whole: kMaxFrameStep, or the animation interval when that
    // is longer. Far beyond what a slow machine takes to draw a frame.
    double maxFrameStep() const;
    static constexpr double kMaxFrameStep = 5.0;
    // True while input read now may have been made while the game stood still: the stop clock
    // saw a stop since input was last read (presses made on a stopped process's picture are
    // queued and read after it goes on), or the clock has run on for longer than maxFrameStep()
    // since the last frame began. A frame that is merely slow is no stop: presses made during it
    // count.
    bool isStandingStill() const;
    // The platform has read all the input waiting: what it reads next was made after this.
    void noteInputRead();
    // Where the director learns of stops; the platform sets it. Null: none is seen, and only a gap
    // beyond maxFrameStep() is taken for one.
    static void setStopClock(KTStopClock stopClock);
    // The dispatcher the GL view hands its touches to (set as its touch delegate).
    virtual KTTouchDispatcher* getTouchDispatcher() const { return m_touchDispatcher; }
    virtual void setTouchDispatcher(KTTouchDispatcher* touchDispatcher);
    virtual KTKeypadDispatcher* getKeypadDispatcher() const { return m_keypadDispatcher; }
    virtual void setKeypadDispatcher(KTKeypadDispatcher* keypadDispatcher);
    virtual KTAccelerometer* getAccelerometer() const { return m_accelerometer; }
    // Takes ownership; the previous facade is deleted unless it is the same.
    virtual void setAccelerometer(KTAccelerometer* accelerometer);

    void setDefaultValues();
    // Takes ownership of the view and makes the touch dispatcher its touch delegate, with
    // dispatching on. A null view is refused (logged); the current view is kept.
    void setOpenGLView(KTEGLView* view);
    KTEGLView* getOpenGLView() const { return m_openGLView; }
    void setGLDefaultValues();
    void setProjection(int projection);
    int getProjection() const { return m_projection; }
    void setViewport();
    void setAlphaBlending(bool on);
    void setDepthTest(bool on);

    // Appends the scene to the scene stack; it becomes the running scene at the next frame.
    void runWithScene(KTScene* scene);
    KTScene* getRunningScene() const { return m_runningScene; }

    void pause();
    // Runs the scheduler again; the next frame is drawn whatever it shows.
    void resume();
    // The next frame is drawn and presented even when its picture is the one on screen (the
    // window was uncovered or resized, the context is new). Other frames whose picture would
    // be the one on screen are left out: see KTGLFrameRecorder.h.
    void redrawNextFrame() { m_redrawWanted = true; }
    bool isPaused() const { return m_paused; }
    double getAnimationInterval() const { return m_animationInterval; }

    const KTSize& getWinSize() const { return m_winSizeInPoints; }
    KTSize getWinSizeInPixels() const;
    KTSize getVisibleSize() const;
    KTPoint getVisibleOrigin() const;
    float getContentScaleFactor() const { return m_contentScaleFactor; }
    // Written by the GL view when its design resolution changes.
    void setWinSize(const KTSize& size) { m_winSizeInPoints = size; }

    uint32_t getTotalFrames() const { return m_totalFrames; }
    bool isDisplayStats() const { return m_displayStats; }
    // The statistics labels: frames per second, seconds per frame, draw calls.
    KTLabelAtlas* getFPSLabel() const { return m_FPSLabel; }
    KTLabelAtlas* getSPFLabel() const { return m_SPFLabel; }
    KTLabelAtlas* getDrawsLabel() const { return m_drawsLabel; }
    // The statistics labels are made when statistics are first shown, not with the view.
    void setDisplayStats(bool on);
    float getSecondsPerFrame() const { return m_secondsPerFrame; }
    // The frames per second the statistics show: frames over the time they took, measured
    // every half second of frames; a stop starts the measure again.
    float getFrameRate() const { return m_frameRate; }

    // View coordinates (origin top left, y down, design units) to engine coordinates.
    KTPoint convertToGL(const KTPoint& point) const;

    // Drops cached data (memory warning): the caches registered for it run.
    void purgeCachedData();
    // Ends the director at the next tick (nothing in the game asks for it).
    void end() { m_purgeDirectorInNextLoop = true; }

    // Rebuilds the statistics labels (after the view or the design size changed) while
    // statistics show; otherwise drops them.
    void createStatsLabel();

    // The director reads time only through this. Fills the record from a monotonic clock,
    // so a wall-clock step never produces a huge or negative delta. Always returns 0.
    static int getTimeOfDay(KTTimeRecord* record);
    using ClockFunction = void (*)(KTTimeRecord* record);
    // Replaces the clock (tests drive the director with a fake one); null restores the real one.
    static void setClock(ClockFunction clock);

protected:
    KTDirector();
    void drawScene();
    void calculateDeltaTime();
    // The frame clock starts again from now (the animation started, the game resumed).
    void restartFrameClock();
    void setNextScene();
    void showStats();
    void releaseStatsLabels();
    void purgeDirector();

    KTScheduler* m_scheduler = nullptr;
    KTActionManager* m_actionManager = nullptr;
    KTTouchDispatcher* m_touchDispatcher = nullptr;
    KTWheelDispatcher m_wheelDispatcher;  // the GL view's wheel delegate
    KTKeypadDispatcher* m_keypadDispatcher = nullptr;
    KTAccelerometer* m_accelerometer = nullptr;
    float m_deltaTime = 0.0f;
    float m_frameSeconds = 0.0f;  // the time the game ran in the last frame, unbounded
    bool m_frameAfterStop = false;  // the last frame came after a stop
    uint64_t m_stopsAtFrame = 0;    // the stop clock's count when the last frame began
    uint64_t m_stopsAtInput = 0;    // its count when input was last read
    double m_stoodAtUpdate = 0;     // its seconds at m_lastUpdate
    bool m_purgeDirectorInNextLoop = false;
    bool m_redrawWanted = true;  // the next frame is presented whatever it shows
    KTEGLView* m_openGLView = nullptr;
    double m_animationInterval = 1.0 / 60;
    double m_oldAnimationInterval = 1.0 / 60;
    bool m_displayStats = false;
    float m_accumDt = 0.0f;
    float m_frameRate = 0.0f;
    bool m_paused = false;
    uint32_t m_totalFrames = 0;
    uint32_t m_frames = 0;
    float m_secondsPerFrame = 0.0f;
    // Statistics labels (retained; null until the GL view is set).
    KTLabelAtlas* m_FPSLabel = nullptr;
    KTLabelAtlas* m_SPFLabel = nullptr;
    KTLabelAtlas* m_drawsLabel = nullptr;
    KTScene* m_runningScene = nullptr;
    KTScene* m_nextScene = nullptr;
    KTArray* m_scenesStack = nullptr;
    KTTimeRecord* m_lastUpdate = nullptr;
    int m_projection = kKTDirectorProjectionDefault;
    KTSize m_winSizeInPoints;
    float m_contentScaleFactor = 1.0f;
};

class KTDisplayLinkDirector : public KTDirector {
public:
    KT_TYPE_INFO(KTDisplayLinkDirector)
    void mainLoop() override;
    void setAnimationInterval(double seconds) override;
    void startAnimation() override;
    void stopAnimation() override;
    bool isAnimating() const { return !m_invalid; }

private:
    friend class KTDirector;
    bool m_invalid = false;
};

}  // namespace kite
