// One sprite scene drawn sprite by sprite and through a batch node must give the same
// pixels and the draw calls each way reports, frame after frame and after a sprite moves
// and turns; a steady frame of single sprites makes only the GL calls that changed.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/scene/SpriteTestSupport.h"
#include "renderer/KTGL.h"
#include "renderer/KTGLStateCache.h"
#include "scene/KTNode.h"
#include "scene/KTSprite.h"
#include "scene/KTSpriteBatchNode.h"

using namespace kite;
using namespace kite::test;

namespace {

constexpr int kCells = 16;  // 16 x 16 sprites of 16 x 16 pixels cover the framebuffer

class KTSpriteSceneDrawTest : public SpriteGLTest {
protected:
    // Fills `parent` with the grid; every sprite tinted by its place.
    static std::vector<KTSprite*> fillGrid(KTNode* parent, KTTexture2D* texture) {
        std::vector<KTSprite*> sprites;
        for (int i = 0; i < kCells * kCells; ++i) {
            KTSprite* sprite = KTSprite::createWithTexture(texture);
            sprite->setScale(8.f);
            sprite->setPosition(KTPoint(static_cast<float>(8 + (i % kCells) * 16), static_cast<float>(8 + (i / kCells) * 16)));
            sprite->setColor(KTColor3B{static_cast<uint8_t>(255 - i % 3 * 100), static_cast<uint8_t>(255 - i % 5 * 50),
                                       static_cast<uint8_t>(255 - i % 7 * 30)});
            parent->addChild(sprite);
            sprites.push_back(sprite);
        }
        return sprites;
    }

    // Draws `frames` frames of `root`; the draw calls of the last and its pixels.
    static unsigned long drawFrames(KTNode* root, int frames, std::vector<uint8_t>* pixels) {
        unsigned long calls = 0;
        for (int frame = 0; frame < frames; ++frame) {
            KT_GL(Clear(GL_COLOR_BUFFER_BIT));
            const unsigned long before = drawCallCount;
            root->visit();
            calls = drawCallCount - before;
        }
        *pixels = GLTestContext::readPixels(0, 0, GLTestContext::kWidth, GLTestContext::kHeight);
        return calls;
    }
};

TEST_F(KTSpriteSceneDrawTest, SingleAndBatchedDrawTheSamePixelsWithTheirOwnDrawCalls) {
    KTTexture2D* texture = quadrantTexture();
    KTNode* plain = KTNode::create();
    KTSpriteBatchNode* batch = KTSpriteBatchNode::createWithTexture(texture, 0);
    ASSERT_NE(batch, nullptr);
    std::vector<KTSprite*> alone = fillGrid(plain, texture);
    std::vector<KTSprite*> batched = fillGrid(batch, texture);

    // Seventeen frames of 256 sprites drawn one by one.
    std::vector<uint8_t> single, together;
    EXPECT_EQ(drawFrames(plain, 17, &single), static_cast<unsigned long>(kCells * kCells));
    EXPECT_EQ(drawFrames(batch, 2, &together), 1u);
    ASSERT_EQ(single.size(), together.size());
    EXPECT_TRUE(single == together);
    // Cell 0 (bottom left, untinted): red top-left, white bottom-right quarter.
    EXPECT_TRUE(near(pixelAt(4, 12), kRed));
    EXPECT_TRUE(near(pixelAt(12, 4), kWhite));

    // One sprite moves onto cell 0 (which then shows it) in both scenes: only its quad
    // changes in the batch.
    alone[kCells + 1]->setPosition(KTPoint(8.f, 8.f));
    batched[kCells + 1]->setPosition(KTPoint(8.f, 8.f));
    EXPECT_EQ(drawFrames(plain, 1, &single), static_cast<unsigned long>(kCells * kCells));
    EXPECT_EQ(drawFrames(batch, 1, &together), 1u);
    EXPECT_TRUE(single == together);
    // Sprite 17 is tinted (55, 155, 165): its white quarter shows the tint.
    EXPECT_TRUE(near(pixelAt(12, 4), RGB{55, 155, 165}));
    EXPECT_TRUE(near(pixelAt(24, 24), kBlack));  // the cell it left

    // A quarter turn clockwise: the white quarter goes to the bottom left, the green one to
    // the bottom right, again the same in both scenes.
    alone[kCells + 1]->setRotation(90.f);
    batched[kCells + 1]->setRotation(90.f);
    EXPECT_EQ(drawFrames(plain, 1, &single), static_cast<unsigned long>(kCells * kCells));
    EXPECT_EQ(drawFrames(batch, 1, &together), 1u);
    EXPECT_TRUE(single == together);
    EXPECT_TRUE(near(pixelAt(4, 4), RGB{55, 155, 165}));
    EXPECT_TRUE(near(pixelAt(12, 4), RGB{0, 155, 0}));
}

TEST_F(KTSpriteSceneDrawTest, ASteadyFrameOfSingleSpritesSetsOnlyTheirTransformsAndDraws) {
    KTTexture2D* texture = quadrantTexture();
    KTNode* plain = KTNode::create();
    std::vector<KTSprite*> sprites;
    for (int i = 0; i < 3; ++i) {
        KTSprite* sprite = KTSprite::createWithTexture(texture);
        sprite->setScale(8.f);
        sprite->setPosition(KTPoint(static_cast<float>(8 + i * 16), 8.f));
        plain->addChild(sprite);
        sprites.push_back(sprite);
    }
    // The first frames take the sprites' buffer places and upload their quads.
    std::vector<uint8_t> pixels;
    drawFrames(plain, 2, &pixels);

    // Each frame recorded from the GL table: what reaches GL while the scene is visited.
    struct Frame {
        int uploads;     // BufferSubData and BufferData
        int uploadedBytes;
        int transforms;  // UniformMatrix4fv
        int draws;       // DrawArrays and DrawElements
        int others;      // every other call: program, texture, blending, buffer bindings, attributes
        std::string sequence;
    };
    auto recordFrame = [&]() {
        KT_GL(Clear(GL_COLOR_BUFFER_BIT));
        GLRecorder recorder(true);
        const unsigned long before = drawCallCount;
        plain->visit();
        Frame frame{0, 0, 0, 0, 0, recorder.sequence()};
        for (const GLCall& call : recorder.calls()) {
            if (call.name == "BufferSubData" || call.name == "BufferData") {
                ++frame.uploads;
                frame.uploadedBytes += static_cast<int>(call.name == "BufferSubData" ? call.args[2] : call.args[1]);
            } else if (call.name == "UniformMatrix4fv") {
                ++frame.transforms;
            } else if (call.name == "DrawArrays" || call.name == "DrawElements") {
                ++frame.draws;
            } else {
                ++frame.others;
            }
        }
        EXPECT_EQ(drawCallCount - before, 3u);
        return frame;
    };

    // Nothing changed: one transform and one draw per sprite, nothing else.
    Frame steady = recordFrame();
    EXPECT_EQ(steady.uploads, 0) << steady.sequence;
    EXPECT_EQ(steady.transforms, 3) << steady.sequence;
    EXPECT_EQ(steady.draws, 3) << steady.sequence;
    EXPECT_EQ(steady.others, 0) << steady.sequence;

    // A moved sprite changes its transform only: its quad stays in its own space.
    sprites[1]->setPosition(KTPoint(24.f, 40.f));
    Frame moved = recordFrame();
    EXPECT_EQ(moved.uploads, 0) << moved.sequence;
    EXPECT_EQ(moved.transforms, 3) << moved.sequence;
    EXPECT_EQ(moved.draws, 3) << moved.sequence;
    EXPECT_EQ(moved.others, 0) << moved.sequence;

    // A new tint changes the quad's colours: that one quad is uploaded, once.
    sprites[2]->setColor(KTColor3B{255, 0, 0});
    Frame tinted = recordFrame();
    EXPECT_EQ(tinted.uploads, 1) << tinted.sequence;
    EXPECT_EQ(tinted.uploadedBytes, static_cast<int>(sizeof(KTQuad3FColor4BTex2F)));
    EXPECT_EQ(tinted.draws, 3) << tinted.sequence;
    Frame after = recordFrame();
    EXPECT_EQ(after.uploads, 0) << after.sequence;

    // What is drawn: the moved sprite's white quarter untinted, the tinted one's red.
    drawFrames(plain, 1, &pixels);
    EXPECT_TRUE(near(pixelAt(28, 36), kWhite));
    EXPECT_TRUE(near(pixelAt(44, 4), kRed));
    EXPECT_TRUE(near(pixelAt(4, 12), kRed));
}

}  // namespace
