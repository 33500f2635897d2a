/*
 * Clips by drawing in two passes: visit first sends the stencil node into a stencil-buffer layer,
 * then draws the children against it. The current layer number is shared by nested clipping nodes,
 * so each visit raises it by one, and afterwards puts it and the saved GL stencil state back.
 * Since the stencil is not a child, the enter, exit and cleanup calls are passed on to it by hand,
 * after the node on the way in and before it on the way out.
 */
#include "scene/KTClippingNode.h"

#include <cstdio>

#include "base/KTArray.h"
#include "base/KTLog.h"
#include "renderer/KTGL.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTMatrixStack.h"
#include "renderer/KTShaderCache.h"
#include "renderer/KTStencilBits.h"
#include "scene/KTTextureProtocol.h"

namespace kite {

const char* const KTClippingNode::kNestingWarning =
    "Nesting more than %d stencils is not supported. Everything will be drawn without stencil for this node and "
    "its childs.";

namespace {

// Shared by all clipping nodes, so one warning is logged for the whole process, not one per node
// or frame.
bool g_nestingWarned = false;

// Gives `program` to `node` and its descendants that draw a texture: only they can be cut
// along their transparency. Other nodes (shapes, colour layers) keep their own program.
void giveAlphaTestProgram(KTNode* node, KTGLProgram* program) {
    if (dynamic_cast<KTTextureProtocol*>(node)) node->setShaderProgram(program);
    KTArray* children = node->getChildren();
    if (!children) return;
    for (uint32_t i = 0; i < children->count(); ++i) {
        giveAlphaTestProgram(static_cast<KTNode*>(children->objectAtIndex(i)), program);
    }
}

}  // namespace

KTClippingNode::KTClippingNode() = default;

KTClippingNode::~KTClippingNode() { KT_SAFE_RELEASE(m_stencil); }

KTClippingNode* KTClippingNode::create() { return create(nullptr); }

KTClippingNode* KTClippingNode::create(KTNode* stencil) {
    auto* node = new KTClippingNode();
    if (!node->init() || !node->initWithStencil(stencil)) {
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool KTClippingNode::initWithStencil(KTNode* stencil) {
    // Retained before the old one is released, so passing the node already held cannot destroy it
    // in between.
    if (stencil) stencil->retain();
    KT_SAFE_RELEASE(m_stencil);
    m_stencil = stencil;
    m_alphaThreshold = 1.0f;
    m_inverted = false;
    stencilBitCount();
    return true;
}

void KTClippingNode::setStencil(KTNode* stencil) {
    if (stencil == m_stencil) return;
    if (stencil) stencil->retain();
    KTNode* old = m_stencil;
    m_stencil = stencil;
    if (isRunning()) {
        if (old) {
            old->onExitTransitionStarted();
            old->onExit();
        }
        if (stencil) {
            stencil->onEnter();
            stencil->onEnterTransitionFinished();
        }
    }
    KT_SAFE_RELEASE(old);
}

void KTClippingNode::onEnter() {
    KTNode::onEnter();
    if (m_stencil) m_stencil->onEnter();
}

void KTClippingNode::onEnterTransitionFinished() {
    KTNode::onEnterTransitionFinished();
    if (m_stencil) m_stencil->onEnterTransitionFinished();
}

void KTClippingNode::onExitTransitionStarted() {
    if (m_stencil) m_stencil->onExitTransitionStarted();
    KTNode::onExitTransitionStarted();
}

void KTClippingNode::onExit() {
    if (m_stencil) m_stencil->onExit();
    KTNode::onExit();
}

void KTClippingNode::cleanup() {
    if (m_stencil) m_stencil->cleanup();
    KTNode::cleanup();
}

void KTClippingNode::visit() {
    if (!isVisible()) return;
    const int bits = stencilBitCount();
    if (bits <= 0) {
        KTNode::visit();
        return;
    }
    // A missing or hidden stencil is an empty shape: normal clipping then shows nothing, inverted
    // clipping shows everything.
    if (!m_stencil || !m_stencil->isVisible()) {
        if (m_inverted) KTNode::visit();
        return;
    }
    int& currentLayer = stencilCurrentLayer();
    // Layers must stay below the bit count: with 8 bits, layer 7 is accepted and layer 8 falls
    // back to unclipped drawing.
    const int layer = currentLayer + 1;
    if (layer >= bits) {
        if (!g_nestingWarned) {
            g_nestingWarned = true;
            char warning[200];
            std::snprintf(warning, sizeof warning, kNestingWarning, bits);
            engineLog("%s", warning);
        }
        KTNode::visit();
        return;
    }

    currentLayer = layer;
    KTSavedStencilState saved;
    // Read before stencilBeginShape changes the GL state, so that restore gives an outer clipping
    // node its own test back.
    saved.read();
    stencilBeginShape(layer, m_inverted);
    if (m_alphaThreshold < 1.0f) {
        KTGLProgram* program = KTShaderCache::sharedShaderCache()->programForKey(kShader_PositionTextureColorAlphaTest);
        if (program) {
            program->use();
            program->setUniform1f(program->getUniformLocationForName(kUniformAlphaTestValue), m_alphaThreshold);
            // Repeated on each visit, so nodes added below the stencil since the last frame get
            // the program too.
            giveAlphaTestProgram(m_stencil, program);
        }
    }
    // The stencil needs this node's transform applied by hand; it is popped again so that
    // KTNode::visit starts from the parent's matrix.
    pushMatrix();
    transform();
    m_stencil->visit();
    popMatrix();
    stencilBeginContent(layer, saved);
    KTNode::visit();

    saved.restore();
    currentLayer = layer - 1;
}

}  // namespace kite
