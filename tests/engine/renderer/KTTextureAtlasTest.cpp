/*
 * Checks the quad array of KTTextureAtlas and the GL calls it makes when drawn. A fixture supplies
 * a small texture, and quads carry a number in one vertex so that shifts and gaps show up when the
 * marks are read back. The first tests edit the array: indices, updates, inserts, removals and
 * capacity changes. The last two record GL calls instead, following changed quads from an edit to
 * the upload made by the draw that needs them. In those tests the order of edits, draws and
 * recorder clears matters, because unsent changes carry over from one draw to the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "renderer/KTGLStateCache.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTTexture2D.h"
#include "renderer/KTTextureAtlas.h"
#include "support/GLTestContext.h"

using namespace kite;
using kite::test::GLRecorder;
using kite::test::GLTestContext;

namespace {

class KTTextureAtlasTest : public kite::test::GLTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(GLTestContext::ensure()) << GLTestContext::error();
        // Textures take their program from the shader cache, which lives for the whole run.
        KTShaderCache::sharedShaderCache()->loadDefaultShaders();
        GLTest::SetUp();
        glStateInvalidateAll();
        m_texture = new KTTexture2D();
        // Autoreleased before the init, so a failed assertion on the next line does not leave the
        // texture without an owner.
        m_texture->autorelease();
        // No pixels are passed: the tests look at quads and recorded calls, not at drawn colours.
        ASSERT_TRUE(m_texture->initWithData(nullptr, KTTexturePixelFormat::RGBA8888, 4, 4, KTSize(4.f, 4.f)));
    }

    KTTextureAtlas* makeAtlas(uint32_t capacity) {
        KTTextureAtlas* atlas = KTTextureAtlas::create(m_texture, capacity);
        EXPECT_NE(atlas, nullptr);
        return atlas;
    }

    // A quad told apart by the x of its top-left vertex.
    static KTQuad3FColor4BTex2F quad(float mark) {
        KTQuad3FColor4BTex2F q{};
        q.tl.vertices.x = mark;
        return q;
    }

    // Marks of the first `count` quads.
    static std::vector<float> marks(KTTextureAtlas* atlas, uint32_t count) {
        std::vector<float> out;
        // Reading through getQuads also marks the whole array as changed, so this helper would
        // disturb a test that counts uploads.
        const KTQuad3FColor4BTex2F* quads = atlas->getQuads();
        for (uint32_t i = 0; i < count; ++i) out.push_back(quads[i].tl.vertices.x);
        return out;
    }

    // `arg` counts from 0 in the GL function's own parameter list: for BufferSubData 1 is the byte
    // offset and 2 the size, for DrawElements 1 is the index count.
    static std::vector<double> argsOf(const GLRecorder& gl, const char* name, size_t arg) {
        std::vector<double> out;
        for (const auto& call : gl.calls()) {
            if (call.name == name) out.push_back(call.args[arg]);
        }
        return out;
    }

    KTTexture2D* m_texture = nullptr;
};

TEST_F(KTTextureAtlasTest, IndicesFollowTheQuadPatternThroughAResize) {
    KTTextureAtlas* atlas = makeAtlas(2);
    // Quad n has vertices 4n to 4n + 3 and is drawn as two triangles: 4n, 4n + 1, 4n + 2 and then
    // 4n + 3, 4n + 2, 4n + 1. After the resize quad 2 must start at 8.
    EXPECT_EQ(std::vector<GLushort>(atlas->getIndices(), atlas->getIndices() + 12),
              (std::vector<GLushort>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5}));
    ASSERT_TRUE(atlas->resizeCapacity(3));
    EXPECT_EQ(std::vector<GLushort>(atlas->getIndices() + 12, atlas->getIndices() + 18),
              (std::vector<GLushort>{8, 9, 10, 11, 10, 9}));
}

TEST_F(KTTextureAtlasTest, UpdateQuadGrowsTheTotalAndStaysInsideTheCapacity) {
    KTTextureAtlas* atlas = makeAtlas(8);
    ASSERT_TRUE(atlas->insertQuad(quad(1), 0));
    ASSERT_TRUE(atlas->insertQuad(quad(2), 1));
    // A write through the pointer leaves the total at 2, yet the mark must survive when the update
    // below raises the total past it.
    atlas->getQuads()[3] = quad(33);

    // Index 5 is past the total but inside the capacity, so the total becomes 6. Slots 2 and 4,
    // which nobody wrote, read as zero.
    EXPECT_TRUE(atlas->updateQuad(quad(6), 5));
    EXPECT_EQ(atlas->getTotalQuads(), 6u);
    EXPECT_EQ(marks(atlas, 6), (std::vector<float>{1, 2, 0, 33, 0, 6}));

    // With a capacity of 8 the last valid index is 7.
    EXPECT_FALSE(atlas->updateQuad(quad(9), 8));
    EXPECT_EQ(atlas->getTotalQuads(), 6u);
}

TEST_F(KTTextureAtlasTest, InsertQuadShiftsLaterQuadsAndRefusesWhenFullOrPastTheTotal) {
    KTTextureAtlas* atlas = makeAtlas(3);
    ASSERT_TRUE(atlas->insertQuad(quad(1), 0));
    ASSERT_TRUE(atlas->insertQuad(quad(2), 1));  // at the total: appends
    EXPECT_FALSE(atlas->insertQuad(quad(7), 3));  // past the total
    ASSERT_TRUE(atlas->insertQuad(quad(0), 0));   // shifts both up
    EXPECT_EQ(marks(atlas, 3), (std::vector<float>{0, 1, 2}));

    // Full: nothing is written past the array or shifted out of it.
    EXPECT_FALSE(atlas->insertQuad(quad(9), 0));
    EXPECT_EQ(atlas->getTotalQuads(), 3u);
    EXPECT_EQ(marks(atlas, 3), (std::vector<float>{0, 1, 2}));
}

TEST_F(KTTextureAtlasTest, RemoveQuadMovesLaterQuadsDown) {
    KTTextureAtlas* atlas = makeAtlas(4);
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(atlas->insertQuad(quad(static_cast<float>(i)), i));
    // Removing the last quad moves nothing; removing the first, below, brings mark 1 down to slot
    // 0.
    EXPECT_TRUE(atlas->removeQuadAtIndex(2));
    EXPECT_EQ(marks(atlas, 2), (std::vector<float>{0, 1}));
    EXPECT_TRUE(atlas->removeQuadAtIndex(0));
    EXPECT_EQ(atlas->getTotalQuads(), 1u);
    EXPECT_EQ(marks(atlas, 1), (std::vector<float>{1}));
    // An index equal to the total is refused and the total stays as it was.
    EXPECT_FALSE(atlas->removeQuadAtIndex(1));
    EXPECT_EQ(atlas->getTotalQuads(), 1u);
}

TEST_F(KTTextureAtlasTest, CapacityIsClampedToWhat16BitIndicesAddress) {
    KTTextureAtlas* atlas = makeAtlas(4);
    for (uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(atlas->insertQuad(quad(static_cast<float>(i + 1)), i));

    // Shrinking drops the quads past the new capacity and lowers the total with it.
    ASSERT_TRUE(atlas->resizeCapacity(2));
    EXPECT_EQ(atlas->getCapacity(), 2u);
    EXPECT_EQ(atlas->getTotalQuads(), 2u);
    EXPECT_EQ(marks(atlas, 2), (std::vector<float>{1, 2}));

    ASSERT_TRUE(atlas->resizeCapacity(5));
    // Growing again gives zeroed slots: marks 3 and 4 were lost in the shrink and do not come
    // back.
    EXPECT_EQ(marks(atlas, 5), (std::vector<float>{1, 2, 0, 0, 0}));

    // A resize past the limit is refused and changes nothing, whereas creating an atlas clamps the
    // capacity, as shown below.
    EXPECT_FALSE(atlas->resizeCapacity(kTextureAtlasMaxQuads + 1));
    EXPECT_EQ(atlas->getCapacity(), 5u);

    // The largest atlas still indexes its last vertex.
    KTTextureAtlas* largest = makeAtlas(kTextureAtlasMaxQuads + 100);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(largest->getCapacity(), kTextureAtlasMaxQuads);
    // The fourth index of a quad is its highest vertex, found three places before the end of the
    // array. For 16384 quads that is 4 * 16384 - 1 = 65535, the largest 16-bit value.
    EXPECT_EQ(largest->getIndices()[kTextureAtlasMaxQuads * 6 - 3], 65535);
}

TEST_F(KTTextureAtlasTest, DrawUploadsOnlyAfterAChangeAndIssuesOneCall) {
    KTTextureAtlas* atlas = makeAtlas(2);
    ASSERT_TRUE(atlas->insertQuad(quad(1), 0));
    ASSERT_TRUE(atlas->insertQuad(quad(2), 1));

    GLRecorder gl(true);
    // Drawing nothing makes no GL call and leaves the changes pending: the first real draw still
    // has to send both quads.
    atlas->drawNumberOfQuads(0, 0);
    EXPECT_EQ(gl.sequence(), "");

    // The buffer was made with room for the whole capacity: changes go into that storage.
    const unsigned long before = drawCallCount;
    atlas->drawQuads();
    atlas->drawQuads();
    EXPECT_EQ(drawCallCount - before, 2u);
    EXPECT_EQ(gl.count("BufferData"), 0);
    // Two draws but one upload, since the second finds nothing changed. A quad takes 96 bytes in
    // the buffer and 6 indices.
    EXPECT_EQ(argsOf(gl, "BufferSubData", 1), (std::vector<double>{0}));
    EXPECT_EQ(argsOf(gl, "BufferSubData", 2), (std::vector<double>{2 * 96}));
    EXPECT_EQ(argsOf(gl, "DrawElements", 1), (std::vector<double>{12, 12}));

    // One changed quad of two goes up alone.
    gl.clear();
    ASSERT_TRUE(atlas->updateQuad(quad(3), 1));
    atlas->drawQuads();
    EXPECT_EQ(gl.count("BufferData"), 0);
    // Quad 1 starts at byte 96, so offset and size are both one quad.
    EXPECT_EQ(argsOf(gl, "BufferSubData", 1), (std::vector<double>{96}));
    EXPECT_EQ(argsOf(gl, "BufferSubData", 2), (std::vector<double>{96}));
    EXPECT_FALSE(atlas->isDirty());

    // Both changed, as an atlas refilled every frame: still no fresh storage.
    gl.clear();
    ASSERT_TRUE(atlas->updateQuad(quad(4), 0));
    ASSERT_TRUE(atlas->updateQuad(quad(5), 1));
    atlas->drawQuads();
    EXPECT_EQ(gl.count("BufferData"), 0);
    EXPECT_EQ(argsOf(gl, "BufferSubData", 2), (std::vector<double>{2 * 96}));
    EXPECT_FALSE(atlas->isDirty());
}

TEST_F(KTTextureAtlasTest, ChangedQuadsPastADrawGoUpWithTheDrawThatReadsThem) {
    KTTextureAtlas* atlas = makeAtlas(8);
    ASSERT_TRUE(atlas->insertQuad(quad(1), 0));
    ASSERT_TRUE(atlas->insertQuad(quad(2), 1));

    // Writing through the quads pointer marks every quad changed; a draw of two sends two.
    GLRecorder gl(true);
    atlas->getQuads()[4] = quad(9);
    atlas->drawQuads();
    EXPECT_EQ(argsOf(gl, "BufferSubData", 1), (std::vector<double>{0}));
    EXPECT_EQ(argsOf(gl, "BufferSubData", 2), (std::vector<double>{2 * 96}));
    // Quads 2 to 7 are still marked but unsent, so the atlas stays dirty after the draw.
    EXPECT_TRUE(atlas->isDirty());

    // Growing the total draws more: the quads it now reads go up, the rest still wait.
    gl.clear();
    atlas->addToTotalQuads(3);
    atlas->drawQuads();
    // The total went from 2 to 5, so quads 2, 3 and 4 go up: 288 bytes from offset 192. The draw
    // covers all five, 30 indices, while quads 5 to 7 wait.
    EXPECT_EQ(argsOf(gl, "BufferSubData", 1), (std::vector<double>{2 * 96}));
    EXPECT_EQ(argsOf(gl, "BufferSubData", 2), (std::vector<double>{3 * 96}));
    EXPECT_EQ(argsOf(gl, "DrawElements", 1), (std::vector<double>{30}));
    EXPECT_TRUE(atlas->isDirty());

    // Past the capacity the draw is clamped to the quads that exist.
    gl.clear();
    atlas->addToTotalQuads(10);
    EXPECT_EQ(atlas->getTotalQuads(), 8u);
    // Asking for 20 quads draws the 8 that exist, 48 indices. That sends the last three waiting
    // quads and leaves the atlas with nothing pending.
    atlas->drawNumberOfQuads(20, 0);
    EXPECT_EQ(argsOf(gl, "BufferSubData", 1), (std::vector<double>{5 * 96}));
    EXPECT_EQ(argsOf(gl, "BufferSubData", 2), (std::vector<double>{3 * 96}));
    EXPECT_EQ(argsOf(gl, "DrawElements", 1), (std::vector<double>{48}));
    EXPECT_FALSE(atlas->isDirty());
    EXPECT_EQ(gl.count("BufferData"), 0);
}

}  // namespace
