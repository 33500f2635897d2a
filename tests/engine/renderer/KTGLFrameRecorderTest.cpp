// The director leaves out a frame whose picture is the one on screen, and draws every change
// in the frame it happens.
#include "renderer/KTGLFrameRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

#include "actions/KTActionInterval.h"
#include "base/KTAutoreleasePool.h"
#include "engine/renderer/RenderNodeTestSupport.h"
#include "platform/KTImage.h"
#include "renderer/KTFrameCapture.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTRenderTexture.h"
#include "scene/KTScene.h"
#include "text/KTTextFieldTTF.h"

using namespace kite;
using namespace kite::test;

namespace {

int g_presents = 0;

// The test window, counting its presents.
class CountingSurface : public WindowSurface {
public:
    void present() override { ++g_presents; }
};

// A rectangle whose colour its per-frame update may change.
class UpdatedRect : public ColorRectNode {
public:
    std::function<void()> onUpdate;
    void update(float) override {
        if (onUpdate) onUpdate();
    }
};

// A rectangle drawn from indices in client memory; with `hint` its draw also makes a call that
// changes nothing it shows.
class IndexedRect : public KTNode {
public:
    Rgba color = kRed;
    bool hint = false;
    void draw() override {
        const ClientQuad quad(GLTestContext::kWidth, GLTestContext::kHeight, color);
        KT_GL(BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
        if (hint) KT_GL(Hint(GL_GENERATE_MIPMAP_HINT, GL_DONT_CARE));
        const GLushort indices[] = {0, 1, 2, 3};
        KT_GL(DrawElements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, indices));
    }
};

KTScene* sceneWith(KTNode* child) {
    auto* scene = new KTScene();
    scene->init();
    scene->autorelease();
    scene->addChild(child);
    return scene;
}

}  // namespace

class KTGLFrameRecorderTest : public RenderNodeTest {
protected:
    void SetUp() override {
        // One scene for every test: the director keeps each scene it ran.
        if (!s_root) {
            s_root = new KTScene();
            s_root->init();
        }
        if (!s_textReady) {
            // The text system's shared objects, made for the first label, stay for the run.
            ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
            auto* field = new KTTextFieldTTF();
            ASSERT_TRUE(field->initWithString("", "DejaVu Sans", 40));
            field->setPlaceHolder("name");
            field->release();
            s_textReady = true;
        }
        RenderNodeTest::SetUp();
        KTDirector* director = KTDirector::sharedDirector();
        static CountingSurface surface;
        if (!s_viewSet) {
            // The shared view presents through the counting surface from here on.
            director->getOpenGLView()->endView();
            ASSERT_EQ(KTEGLView::createWithSurface(&surface), director->getOpenGLView());
            s_viewSet = true;
        }
        director->startAnimation();
        KT_GL(ClearColor(0, 0, 0, 1));  // the director's, whatever an earlier test left
        runRoot();
        frame();
    }
    // The director keeps what running a scene makes.
    void runRoot() {
        if (KTDirector::sharedDirector()->getRunningScene() == s_root) return;
        KTDirector::sharedDirector()->runWithScene(s_root);
        ++m_liveAtStart;
    }
    void TearDown() override {
        s_root->removeAllChildrenWithCleanup(true);
        frame();
        KTFrameCapture::purge();
        RenderNodeTest::TearDown();
    }

    // One director frame; true when it was presented.
    static bool frame() {
        const int before = g_presents;
        // The frame drains and drops a pool of its own, as the game's first one is kept.
        KTAutoreleasePoolManager::sharedManager()->push();
        KTDirector::sharedDirector()->mainLoop();
        return g_presents != before;
    }
    static Rgba centre() { return screenPixel(GLTestContext::kWidth / 2, GLTestContext::kHeight / 2); }

    static UpdatedRect* makeRect(Rgba color) {
        auto* rect = new UpdatedRect();
        rect->setContentSize(KTSize(GLTestContext::kWidth, GLTestContext::kHeight));
        rect->setColorForTest(color);
        rect->autorelease();
        return rect;
    }

    // Runs the scene until its frames stand still (a run of changes before may have its next
    // few frames let through unrecorded).
    static void settle(KTNode* child) {
        s_root->addChild(child);
        int presented = 0;
        while (presented < 20 && frame()) ++presented;
        ASSERT_LT(presented, 20) << "a still scene is presented again";
        ASSERT_FALSE(frame()) << "a still scene is presented again";
    }

    static inline KTScene* s_root = nullptr;
    static inline bool s_viewSet = false;
    static inline bool s_textReady = false;
};

TEST_F(KTGLFrameRecorderTest, AStillSceneIsDrawnOnceAndThenLeftAsItIs) {
    UpdatedRect* rect = makeRect(kRed);
    s_root->addChild(rect);
    EXPECT_TRUE(frame());
    EXPECT_EQ(centre(), kRed);
    frame();  // the state the first frame left behind is now the state every frame starts from
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(frame()) << "frame " << i;
    // The picture left on screen is the scene's.
    EXPECT_EQ(centre(), kRed);
}

TEST_F(KTGLFrameRecorderTest, EveryKindOfChangeIsDrawnInTheFrameItHappens) {
    struct Case {
        const char* what;
        std::function<void(UpdatedRect*)> change;
        Rgba expected;
        int frames;  // frames until it shows (an action's first step may only start it)
    };
    const std::vector<Case> cases = {
        {"a change made between frames, as input handlers make", [](UpdatedRect* r) { r->setColorForTest(kGreen); },
         kGreen, 1},
        {"the frame's update", [](UpdatedRect* r) {
             r->onUpdate = [r] { r->setColorForTest(kBlue); };
             r->scheduleUpdate();
         },
         kBlue, 1},
        {"an action", [](UpdatedRect* r) {
             r->runAction(KTMoveTo::create(0, KTPoint(GLTestContext::kWidth, 0)));
         },
         Rgba{0, 0, 0, 255}, 2},
        {"a new scene", [](UpdatedRect*) {
             KTDirector::sharedDirector()->runWithScene(sceneWith(makeRect(kGreen)));
         },
         kGreen, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpdatedRect* rect = makeRect(kRed);
        settle(rect);
        EXPECT_EQ(centre(), kRed);
        c.change(rect);
        // Each frame shows the scene as it is after the frame's update.
        for (int i = 0; i < c.frames; ++i) {
            frame();
            const bool moved = rect->getPosition().x > 0;
            if (!moved && i + 1 < c.frames) {
                EXPECT_EQ(centre(), kRed);
                continue;
            }
            EXPECT_EQ(centre(), c.expected);
            break;
        }
        rect->unscheduleUpdate();
        s_root->removeAllChildrenWithCleanup(true);
        if (KTDirector::sharedDirector()->getRunningScene() != s_root) {
            ++m_liveAtStart;  // the new scene stays with the director
            runRoot();
            KTDirector::sharedDirector()->getRunningScene()->removeAllChildrenWithCleanup(true);
            frame();
        }
    }
}

TEST_F(KTGLFrameRecorderTest, AWindowThatLostItsPictureIsDrawnAgainAtOnce) {
    for (const char* why : {"uncovered", "focus back"}) {
        SCOPED_TRACE(why);
        settle(makeRect(kRed));
        // The window system lost the picture: nothing the game sent to GL changed.
        driverGLFunctions().ClearColor(0, 0, 1, 1);
        driverGLFunctions().Clear(GL_COLOR_BUFFER_BIT);
        driverGLFunctions().ClearColor(0, 0, 0, 1);
        EXPECT_FALSE(frame());
        EXPECT_EQ(centre(), kBlue);
        if (std::string(why) == "uncovered") {
            KTDirector::sharedDirector()->redrawNextFrame();
        } else {
            KTDirector::sharedDirector()->pause();
            KTDirector::sharedDirector()->resume();
        }
        EXPECT_TRUE(frame());
        EXPECT_EQ(centre(), kRed);
    }
}

TEST_F(KTGLFrameRecorderTest, ACaptureOfAStillSceneGetsItsPicture) {
    settle(makeRect(kGreen));
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("kite-still-capture-" + std::to_string(getpid()) + ".png")).string();
    bool saved = false;
    KTFrameCapture::Request request;
    request.path = file;
    request.saved = [&saved](bool ok) { saved = ok; };
    KTFrameCapture::saveNextFrame(std::move(request));
    EXPECT_TRUE(frame());
    KTFrameCapture::finishWrites();
    ASSERT_TRUE(saved);
    KTImage* image = new KTImage();
    ASSERT_TRUE(image->initWithImageFile(file.c_str(), KTImageFormat::PNG));
    const unsigned char* p = image->getData() + (static_cast<size_t>(image->getHeight() / 2) * image->getWidth() +
                                                 image->getWidth() / 2) * 4;
    EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), kGreen);
    image->release();
    std::filesystem::remove(file);
}

TEST_F(KTGLFrameRecorderTest, ASceneDrawingIntoATextureEveryFrameIsAlwaysDrawn) {
    UpdatedRect* rect = makeRect(kRed);
    KTRenderTexture* target = KTRenderTexture::create(8, 8);
    ASSERT_NE(target, nullptr);
    target->retain();
    rect->onUpdate = [target] {
        target->begin();
        KT_GL(Clear(GL_COLOR_BUFFER_BIT));
        target->end();
    };
    rect->scheduleUpdate();
    s_root->addChild(rect);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(frame()) << "frame " << i;
    rect->unscheduleUpdate();
    target->release();
}

namespace {

// One frame of `calls` made straight through the recorder's table; true when it was sent.
bool recordedFrame(const std::function<void(GLFunctions&)>& calls, bool redraw = false,
                   const std::function<void(GLFunctions&)>& afterSend = nullptr) {
    KTGLFrameRecorder::beginFrame();
    calls(loadedGLFunctions());
    const bool sent = KTGLFrameRecorder::endFrame(redraw);
    if (afterSend) afterSend(loadedGLFunctions());
    KTGLFrameRecorder::frameDone();
    return sent;
}

}  // namespace

TEST_F(KTGLFrameRecorderTest, AStillTextFieldShowingItsPlaceholderIsLeftAsItIs) {
    // The field draws its placeholder in another colour and sets its own back: the quad it
    // uploads each frame holds the bytes its buffer already holds.
    const auto makeField = [] {
        auto* field = new KTTextFieldTTF();
        EXPECT_TRUE(field->initWithString("", "DejaVu Sans", 40));
        field->setPlaceHolder("name");
        field->autorelease();
        return field;
    };
    KTTextFieldTTF* field = makeField();
    field->setColor(KTColor3B{255, 255, 255});
    field->setPlaceHolderColor(KTColor3B{0, 255, 0});
    field->setPosition(KTPoint(GLTestContext::kWidth / 2, GLTestContext::kHeight / 2));
    settle(field);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(frame()) << "frame " << i;
    // What it shows is still drawn in the frame it changes.
    field->setString("x");
    EXPECT_TRUE(frame());
    field->setString("");
    EXPECT_TRUE(frame());
    // Still again, it is left as it is again (after the few frames a run of changes lets
    // through unrecorded).
    int presented = 0;
    while (presented < 20 && frame()) ++presented;
    EXPECT_LT(presented, 20);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(frame()) << "frame " << i << " after";
}

TEST_F(KTGLFrameRecorderTest, IdenticalFramesOfOddSizedCopiesAreLeftOut) {
    // Copies of 4 bytes leave gaps before the next copy; a frame of 4-float copies before them
    // filled those places with other bytes in each of the recorder's two buffers.
    const GLfloat first[4] = {1, 2, 3, 4}, second[4] = {5, 6, 7, 8}, one = 1, two = 2;
    recordedFrame([&](GLFunctions& g) { g.VertexAttrib4fv(1, first); }, true);
    recordedFrame([&](GLFunctions& g) { g.VertexAttrib4fv(1, second); }, true);
    int sent = 0;
    for (int i = 0; i < 10; ++i) {
        sent += recordedFrame([&](GLFunctions& g) {
            g.VertexAttrib1fv(1, &one);
            g.VertexAttrib1fv(2, &two);
        });
    }
    EXPECT_EQ(sent, 1);
}

TEST_F(KTGLFrameRecorderTest, AnEmptyCopyAtTheEndOfTheRecordingIsComparedWithinIt) {
    // Names 0 are ignored by GL: the calls change nothing but are recorded with their copies.
    // The first copy is larger than any earlier frame's, so it fills a fresh store, and the
    // second ends where that store ends.
    const std::vector<GLuint> names((size_t{1} << 21) + 1, 0);
    const auto calls = [&](GLFunctions& g) {
        g.DeleteTextures(static_cast<GLsizei>(names.size()), names.data());
        g.DeleteTextures(1023, names.data());
        g.DeleteTextures(0, names.data());
    };
    recordedFrame(calls, true);
    recordedFrame(calls, true);
    EXPECT_FALSE(recordedFrame(calls));
}

TEST_F(KTGLFrameRecorderTest, ACallAfterTheFrameIsSentIsAChangeForTheNext) {
    const auto clear = [](GLFunctions& g) { g.Clear(GL_COLOR_BUFFER_BIT); };
    KT_GL(ClearColor(1, 0, 0, 1));
    recordedFrame(clear);
    EXPECT_FALSE(recordedFrame(clear));
    // After the frame is sent, before it is over (as what a frame releases may do).
    recordedFrame(clear, true, [](GLFunctions& g) { g.ClearColor(0, 0, 1, 1); });
    EXPECT_TRUE(recordedFrame(clear));
    EXPECT_EQ(centre(), kBlue);
    KT_GL(ClearColor(0, 0, 0, 1));
}

TEST_F(KTGLFrameRecorderTest, APictureThatKeepsChangingShowsEachFrameAndIsLeftAloneOnceStill) {
    // Frames that keep changing go straight through for a while, unrecorded: each still shows
    // its own picture, and once the picture stands still it is left out again.
    UpdatedRect* rect = makeRect(kRed);
    settle(rect);
    const Rgba colors[] = {kGreen, kBlue, kRed};
    int step = 0;
    rect->onUpdate = [&] { rect->setColorForTest(colors[step % 3]); };
    rect->scheduleUpdate();
    for (; step < 60; ++step) {
        EXPECT_TRUE(frame()) << "frame " << step;
        EXPECT_EQ(centre(), colors[step % 3]) << "frame " << step;
    }
    rect->unscheduleUpdate();
    // It settles in a few frames, not at the end of the run let through.
    int presented = 0;
    while (presented < 20 && frame()) ++presented;
    EXPECT_LT(presented, 10);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(frame()) << "still frame " << i;
    EXPECT_EQ(centre(), colors[59 % 3]);
    EXPECT_GT(KTGLFrameRecorder::counts().passed, 0u);
}

TEST_F(KTGLFrameRecorderTest, AChangeIsPresentedOnceAndTheSamePictureAfterItIsNot) {
    // Each change is made in one frame's update; the frames after it draw the same picture
    // without the change's uploads and with the state the change left behind.
    struct Case {
        const char* what;
        std::function<void(KTTextFieldTTF*, UpdatedRect*)> change;
    };
    const std::vector<Case> cases = {
        {"a rectangle's new colour", [](KTTextFieldTTF*, UpdatedRect* r) { r->setColorForTest(kGreen); }},
        {"new text (a texture made and uploaded)", [](KTTextFieldTTF* f, UpdatedRect*) { f->setString("x"); }},
    };
    UpdatedRect* rect = makeRect(kRed);
    auto* field = new KTTextFieldTTF();
    ASSERT_TRUE(field->initWithString("", "DejaVu Sans", 40));
    field->setPlaceHolder("name");
    field->autorelease();
    field->setPosition(KTPoint(GLTestContext::kWidth / 2, GLTestContext::kHeight / 2));
    s_root->addChild(field);
    settle(rect);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool changed = false;
        rect->onUpdate = [&] {
            if (changed) return;
            changed = true;
            c.change(field, rect);
        };
        rect->scheduleUpdate();
        EXPECT_TRUE(frame());
        const Rgba shown = screenPixel(GLTestContext::kWidth / 4, GLTestContext::kHeight / 4);
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(frame()) << "frame " << i << " after the change";
        EXPECT_EQ(screenPixel(GLTestContext::kWidth / 4, GLTestContext::kHeight / 4), shown);
        rect->unscheduleUpdate();
    }
    EXPECT_EQ(screenPixel(GLTestContext::kWidth / 4, GLTestContext::kHeight / 4), kGreen);
}

TEST_F(KTGLFrameRecorderTest, AFrameLeftOutDrawsNothingAndLaterDrawsReachTheWindow) {
    // A frame of the picture on screen made with other calls is left out with its state sent
    // anew: its indexed draws are not, and indexed draws made after it are.
    auto* rect = new IndexedRect();
    rect->autorelease();
    settle(rect);
    EXPECT_EQ(centre(), kRed);
    driverGLFunctions().ClearColor(0, 0, 1, 1);
    driverGLFunctions().Clear(GL_COLOR_BUFFER_BIT);
    driverGLFunctions().ClearColor(0, 0, 0, 1);
    rect->hint = true;
    EXPECT_FALSE(frame());
    EXPECT_EQ(centre(), kBlue) << "a frame left out drew";
    // Between frames (a test drawing the scene to read it back, a capture's own draw).
    rect->color = kGreen;
    rect->draw();
    EXPECT_EQ(centre(), kGreen) << "a draw between frames was lost";
}

namespace {
int g_driverFlushes = 0;
PFNGLFLUSHPROC g_driverFlush = nullptr;
void countingFlush() {
    ++g_driverFlushes;
    g_driverFlush();
}

// An indexed rectangle whose draw asks GL for a uniform's location first, as a clipping node
// does: the recording cannot hold the question, so the frame goes to the driver as it is made.
class AskingRect : public IndexedRect {
public:
    void draw() override {
        KTGLProgram* program = KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionColor);
        KT_GL(GetUniformLocation(program->getProgram(), "u_missing"));
        IndexedRect::draw();
    }
};
}  // namespace

TEST_F(KTGLFrameRecorderTest, AFrameLeftOutAfterItsDrawsReachedTheDriverIsFlushed) {
    // Its draws are in the driver with no present to end them: each such frame is flushed, or a
    // driver gathering draws until the present grows by a frame's draws each time.
    auto* rect = new AskingRect();
    rect->autorelease();
    settle(rect);
    GLFunctions& driver = driverGLFunctions();
    g_driverFlush = driver.Flush;
    ASSERT_NE(g_driverFlush, nullptr);
    driver.Flush = countingFlush;
    g_driverFlushes = 0;
    const KTGLFrameRecorder::Counts before = KTGLFrameRecorder::counts();
    bool presented = false;
    for (int i = 0; i < 5; ++i) presented = frame() || presented;
    const KTGLFrameRecorder::Counts after = KTGLFrameRecorder::counts();
    driver.Flush = g_driverFlush;
    EXPECT_FALSE(presented) << "a still scene is presented again";
    EXPECT_EQ(after.flushed - before.flushed, 5u) << "the frames were recorded whole";
    EXPECT_EQ(after.dropped - before.dropped, 5u);
    EXPECT_EQ(g_driverFlushes, 5);
    EXPECT_EQ(centre(), kRed);
}

namespace uniform_array_test {

GLuint compile(GLenum kind, const char* text) {
    const GLuint shader = KT_GL(CreateShader(kind));
    KT_GL(ShaderSource(shader, 1, &text, nullptr));
    KT_GL(CompileShader(shader));
    GLint ok = 0;
    KT_GL(GetShaderiv(shader, GL_COMPILE_STATUS, &ok));
    EXPECT_TRUE(ok);
    return shader;
}

const GLfloat kQuad[] = {-1, -1, 1, -1, -1, 1, 1, 1};

// One frame drawing u = {u[0], u[1]} as red and green: element 1 set alone and the whole array
// set, in either order. True when it was presented.
bool frame(GLuint program, GLint whole, GLint second, bool secondFirst, bool redraw) {
    KTGLFrameRecorder::beginFrame();
    KT_GL(BindFramebuffer(GL_FRAMEBUFFER, 0));
    KT_GL(Viewport(0, 0, GLTestContext::kWidth, GLTestContext::kHeight));
    KT_GL(ClearColor(0, 0, 1, 1));
    KT_GL(Clear(GL_COLOR_BUFFER_BIT));
    KT_GL(UseProgram(program));
    const GLfloat values[2] = {1, 0};
    if (secondFirst) KT_GL(Uniform1f(second, 1));
    KT_GL(Uniform1fv(whole, 2, values));
    if (!secondFirst) KT_GL(Uniform1f(second, 1));
    KT_GL(BindBuffer(GL_ARRAY_BUFFER, 0));
    // Only the quad's positions: an array an earlier test left on may point at memory long gone.
    glStateEnableVertexAttribs(kVertexAttribFlagPosition);
    KT_GL(VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, kQuad));
    KT_GL(DrawArrays(GL_TRIANGLE_STRIP, 0, 4));
    const bool presented = KTGLFrameRecorder::endFrame(redraw);
    KTGLFrameRecorder::frameDone();
    return presented;
}

std::vector<int> centre() {
    const std::vector<uint8_t> px =
        GLTestContext::readPixels(GLTestContext::kWidth / 2, GLTestContext::kHeight / 2, 1, 1);
    return {px[0], px[1], px[2]};
}

// A uniform array set whole after one of its elements was set alone shows another picture than
// the other order: the frame is presented and shows it.
TEST(KTGLFrameRecorderUniforms, AnArraySetWholeAfterOneOfItsElementsIsShown) {
    ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
    GLTestContext::makeCurrent();
    const GLuint program = KT_GL(CreateProgram());
    const GLuint vertex =
        compile(GL_VERTEX_SHADER, "attribute vec2 a_pos; void main() { gl_Position = vec4(a_pos, 0.0, 1.0); }");
    const GLuint fragment = compile(GL_FRAGMENT_SHADER,
                                    "precision mediump float; uniform float u[2];"
                                    " void main() { gl_FragColor = vec4(u[0], u[1], 0.0, 1.0); }");
    KT_GL(AttachShader(program, vertex));
    KT_GL(AttachShader(program, fragment));
    KT_GL(BindAttribLocation(program, 0, "a_pos"));
    KT_GL(LinkProgram(program));
    const GLint whole = KT_GL(GetUniformLocation(program, "u"));
    const GLint second = KT_GL(GetUniformLocation(program, "u[1]"));
    ASSERT_GE(whole, 0);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(frame(program, whole, second, false, true));
    EXPECT_EQ(centre(), (std::vector<int>{255, 255, 0}));
    frame(program, whole, second, false, false);
    EXPECT_TRUE(frame(program, whole, second, true, false)) << "a new picture left out";
    EXPECT_EQ(centre(), (std::vector<int>{255, 0, 0}));
    KT_GL(UseProgram(0));
    KT_GL(DeleteProgram(program));
    KT_GL(DeleteShader(vertex));
    KT_GL(DeleteShader(fragment));
    // The calls above went round the engine's cache of GL state: it forgets what it held.
    glStateInvalidateAll();
}

}  // namespace uniform_array_test
