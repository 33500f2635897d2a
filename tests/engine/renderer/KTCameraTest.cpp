/*
 * Checks that a camera with default settings leaves the model-view matrix alone, whether applied
 * directly or owned by a node. The tests work inside a pushed matrix and compare snapshots of it,
 * then pop to restore the shared stack.
 */
#include "renderer/KTCamera.h"

#include <gtest/gtest.h>

#include "renderer/KTMatrixStack.h"
#include "engine/renderer/RenderNodeTestSupport.h"

using namespace kite;
using namespace kite::test;

namespace {

class KTCameraTest : public RenderNodeTest {};

Mat4 currentModelView() {
    Mat4 m;
    getMatrix(kMatrixModeModelView, &m);
    return m;
}

void expectSameMatrix(const Mat4& a, const Mat4& b) {
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(a.mat[i], b.mat[i]) << "element " << i;
}

TEST_F(KTCameraTest, NewCameraIsCleanIdentityAndApplyingItChangesNothing) {
    auto* camera = new KTCamera();
    EXPECT_FALSE(camera->isDirty());
    Mat4 identity;
    mat4Identity(&identity);
    expectSameMatrix(camera->getLookAtMatrix(), identity);

    matrixMode(kMatrixModeModelView);
    pushMatrix();
    // Starting from a translated matrix exposes a camera that replaces the current matrix with
    // identity instead of leaving it as it was.
    translateMatrix(3, 4, 0);
    const Mat4 before = currentModelView();
    camera->applyLookAt();
    expectSameMatrix(currentModelView(), before);
    popMatrix();
    camera->release();
}

TEST_F(KTCameraTest, NodeMakesItsCameraOnceAndItsTransformStaysTheSame) {
    KTNode* node = KTNode::create();
    node->setContentSize(KTSize(100, 50));
    node->setAnchorPoint(KTPoint(0.5f, 0.5f));
    node->setPosition(KTPoint(10, 20));

    matrixMode(kMatrixModeModelView);
    pushMatrix();
    node->transform();
    const Mat4 withoutCamera = currentModelView();
    popMatrix();

    KTCamera* camera = node->getCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(node->getCamera(), camera);

    // The earlier pop restored the starting matrix, so both snapshots build on the same base and
    // only the camera differs.
    pushMatrix();
    node->transform();
    expectSameMatrix(currentModelView(), withoutCamera);
    popMatrix();
}

}  // namespace
