/*
 * Builds the scene tree: a node holds children, places them relative to itself and draws them in z
 * order around its own drawing. Setters only mark the transform as stale; the matrix is rebuilt
 * when visit or a coordinate conversion next asks for it. Adding, reordering and z changes
 * likewise mark the child list, and visit sorts it before walking it. Entering and leaving the
 * running state passes down the tree and resumes or pauses the node's scheduler callbacks and
 * actions, so work added to a stopped node waits until onEnter. Callbacks may alter the tree,
 * which is why the life cycle walks use retained copies of the child list.
 */
#include "scene/KTNode.h"

#include <cmath>
#include <vector>

#include "actions/KTAction.h"
#include "actions/KTActionManager.h"
#include "base/KTArray.h"
#include "base/KTNotificationCenter.h"
#include "renderer/KTCamera.h"
#include "renderer/KTGLProgram.h"
#include "renderer/KTGridEffect.h"
#include "renderer/KTMatrix.h"
#include "renderer/KTMatrixStack.h"
#include "scene/KTComponent.h"
#include "scene/KTComponentContainer.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"
#include "scene/KTTouch.h"

namespace kite {

namespace {

// Shared by every node, so a child's arrival order is unique across the process: the sort
// uses it to keep children of equal z in the order they were added or reordered.
uint32_t s_globalArrivalOrder = 1;

constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

// Retains the director's scheduler and action manager, so both outlive this node's use of them
// even if the director later lets go. The component container is created here and deleted in the
// destructor; the component methods and update use it without a null check.
KTNode::KTNode() {
    KTDirector* director = KTDirector::sharedDirector();
    m_scheduler = director->getScheduler();
    KT_SAFE_RETAIN(m_scheduler);
    m_actionManager = director->getActionManager();
    KT_SAFE_RETAIN(m_actionManager);
    m_componentContainer = new KTComponentContainer(this);
}

KTNode::~KTNode() {
    // A dying node must never be called back by a notification it observed.
    KTNotificationCenter::removeObserversOfDyingTarget(this);
    // Components first: detaching them unschedules this node's update on its scheduler.
    if (m_componentContainer) {
        m_componentContainer->removeAll();
        delete m_componentContainer;
        m_componentContainer = nullptr;
    }
    KT_SAFE_RELEASE(m_actionManager);
    KT_SAFE_RELEASE(m_scheduler);
    KT_SAFE_RELEASE(m_camera);
    KT_SAFE_RELEASE(m_grid);
    KT_SAFE_RELEASE(m_shaderProgram);
    KT_SAFE_RELEASE(m_userObject);
    // Children do not own their parent, so one that is still retained elsewhere would be left with
    // a dangling pointer. The parent links are cleared before the array is released.
    if (m_children) {
        KTObject* object = nullptr;
        KT_ARRAY_FOREACH(m_children, object) { static_cast<KTNode*>(object)->setParent(nullptr); }
        m_children->release();
        m_children = nullptr;
    }
}

// The caller gets an autoreleased node and must retain it, or add it to a parent, to keep it
// beyond the current pool. If init fails, the node is deleted at once and null is returned.
KTNode* KTNode::create() {
    auto* node = new KTNode();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool KTNode::init() { return true; }

// ---- properties ----

void KTNode::setZOrder(int z) {
    // Going through the parent also gives the node a new arrival number, so setting the z it
    // already has still moves it behind its siblings of equal z. Without a parent just the value
    // is stored, for addChild to pick up later.
    storeZOrder(z);
    if (m_parent) m_parent->reorderChild(this, z);
}
// Writes the field and nothing more. reorderChild and addChildAtZWithTag use it because setZOrder
// would call back into reorderChild and recurse without end.
void KTNode::storeZOrder(int z) { m_zOrder = z; }
int KTNode::getZOrder() const { return m_zOrder; }
// No dirty flag is needed: the depth is not part of the cached affine transform but is passed
// beside it when the matrix is pushed or multiplied.
void KTNode::setVertexZ(float z) { m_vertexZ = z; }
float KTNode::getVertexZ() const { return m_vertexZ; }

// This setter and those below do no matrix work. m_transformDirty makes getNodeToParentTransform
// rebuild on its next call and m_inverseDirty does the same for getParentToNodeTransform, so
// several changes in one frame cost one rebuild.
void KTNode::setScaleX(float scaleX) {
    m_scaleX = scaleX;
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
}
float KTNode::getScaleX() const { return m_scaleX; }
void KTNode::setScaleY(float scaleY) {
    m_scaleY = scaleY;
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
}
float KTNode::getScaleY() const { return m_scaleY; }
void KTNode::setScale(float scale) {
    m_scaleX = m_scaleY = scale;
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
}
// Reports the x factor alone; after setScaleXY(2, 3) the result is 2. getRotation reads just the x
// angle in the same way.
float KTNode::getScale() const { return m_scaleX; }
void KTNode::setScaleXY(float scaleX, float scaleY) {
    m_scaleX = scaleX;
    m_scaleY = scaleY;
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
}

void KTNode::setPosition(const KTPoint& position) {
    m_position = position;
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
}
const KTPoint& KTNode::getPosition() const { return m_position; }
void KTNode::setPositionXY(float x, float y) { setPosition(KTPoint(x, y)); }
void KTNode::getPositionXY(float* x, float* y) const {
    if (x) *x = m_position.x;
    if (y) *y = m_position.y;
}
void KTNode::setPositionX(float x) { setPosition(KTPoint(x, m_position.y)); }
float KTNode::getPositionX() const { return m_position.x; }
void KTNode::setPositionY(float y) { setPosition(KTPoint(m_position.x, y)); }
float KTNode::getPositionY() const { return m_position.y; }

void KTNode::setSkewX(float degrees) {
    m_skewX = degrees;
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
}
float KTNode::getSkewX() const { return m_skewX; }
void KTNode::setSkewY(float degrees) {
    m_skewY = degrees;
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
}
float KTNode::getSkewY() const { return m_skewY; }

void KTNode::setAnchorPoint(const KTPoint& anchor) {
    if (anchor.equals(m_anchorPoint)) return;
    m_anchorPoint = anchor;
    // The anchor is a fraction of the content size and is cached here in points: (0.5, 0.5) on a
    // 200 by 100 node gives (100, 50). setContentSize recomputes it too, so the cached value must
    // change whenever either input does.
    m_anchorPointInPoints = KTPoint(m_contentSize.width * anchor.x, m_contentSize.height * anchor.y);
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
}
const KTPoint& KTNode::getAnchorPoint() const { return m_anchorPoint; }
const KTPoint& KTNode::getAnchorPointInPoints() const { return m_anchorPointInPoints; }

void KTNode::setContentSize(const KTSize& size) {
    if (size.equals(m_contentSize)) return;
    m_contentSize = size;
    m_anchorPointInPoints = KTPoint(size.width * m_anchorPoint.x, size.height * m_anchorPoint.y);
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
}
const KTSize& KTNode::getContentSize() const { return m_contentSize; }

void KTNode::setVisible(bool visible) { m_visible = visible; }
bool KTNode::isVisible() const { return m_visible; }

void KTNode::setRotation(float degrees) {
    m_rotationX = m_rotationY = degrees;
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
}
float KTNode::getRotation() const { return m_rotationX; }
void KTNode::setRotationX(float degrees) {
    m_rotationX = degrees;
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
}
float KTNode::getRotationX() const { return m_rotationX; }
void KTNode::setRotationY(float degrees) {
    m_rotationY = degrees;
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
}
float KTNode::getRotationY() const { return m_rotationY; }

void KTNode::setArrivalOrder(uint32_t order) { m_arrivalOrder = order; }
uint32_t KTNode::getArrivalOrder() const { return m_arrivalOrder; }
void KTNode::setGLServerState(int state) { m_glServerState = state; }
int KTNode::getGLServerState() const { return m_glServerState; }

void KTNode::setAnchorIgnoredForPosition(bool ignored) {
    if (ignored == m_anchorIgnoredForPosition) return;
    m_anchorIgnoredForPosition = ignored;
    m_transformDirty = m_inverseDirty = m_transformChanged = true;
}
bool KTNode::isAnchorIgnoredForPosition() const { return m_anchorIgnoredForPosition; }

// ---- children ----

void KTNode::addChild(KTNode* child) {
    if (!child) {
        engineLog("KTNode: cannot add a null child to node %u", objectId());
        return;
    }
    // Keeps the z and tag the child was given before it was added.
    addChildAtZWithTag(child, child->getZOrder(), child->getTag());
}

void KTNode::addChildAtZ(KTNode* child, int z) {
    if (!child) {
        engineLog("KTNode: cannot add a null child to node %u", objectId());
        return;
    }
    addChildAtZWithTag(child, z, child->getTag());
}

// The full form that the other add methods end in. A null child, a child that already has a parent
// and the node itself are logged and refused, leaving both nodes unchanged; to move a child,
// remove it from its old parent first.
void KTNode::addChildAtZWithTag(KTNode* child, int z, int tag) {
    if (!child) {
        engineLog("KTNode: cannot add a null child to node %u", objectId());
        return;
    }
    if (child->getParent()) {
        engineLog("KTNode: node %u already has parent %u; not added to node %u", child->objectId(),
                  child->getParent()->objectId(), objectId());
        return;
    }
    if (child == this) {
        engineLog("KTNode: node %u cannot be its own child", objectId());
        return;
    }
    if (!m_children) m_children = new KTArray(4);
    m_reorderChildDirty = true;
    m_children->addObject(child);
    // Z, tag, parent and arrival number are set before onEnter, so the child's callbacks already
    // see its final place in the tree.
    child->storeZOrder(z);
    child->m_tag = tag;
    child->setParent(this);
    child->setArrivalOrder(s_globalArrivalOrder++);
    // A child added to a running node has missed the parent's own onEnter and transition
    // callbacks, so it receives both here. With a stopped parent it waits for the parent's
    // onEnter.
    if (m_running) {
        child->onEnter();
        child->onEnterTransitionFinished();
    }
}

// Looks at direct children, not deeper ones, and returns the first match. Tags need not be unique:
// with duplicates the result depends on the current array order, which a sort can change.
KTNode* KTNode::getChildByTag(int tag) const {
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_children, object) {
        auto* child = static_cast<KTNode*>(object);
        if (child->m_tag == tag) return child;
    }
    return nullptr;
}

KTArray* KTNode::getChildren() const { return m_children; }
uint32_t KTNode::getChildrenCount() const { return m_children ? m_children->count() : 0; }
void KTNode::setParent(KTNode* parent) { m_parent = parent; }
KTNode* KTNode::getParent() const { return m_parent; }

void KTNode::removeFromParent() { removeFromParentWithCleanup(true); }
void KTNode::removeFromParentWithCleanup(bool cleanup) {
    // The parent may hold the last reference, so the node can be destroyed by this call; a caller
    // that goes on using it must retain it first.
    if (m_parent) m_parent->removeChildWithCleanup(this, cleanup);
}

void KTNode::removeChild(KTNode* child) { removeChildWithCleanup(child, true); }

// Runs the leaving callbacks while the child is still in the array and still has its parent; the
// callers unlink it afterwards. With cleanup false its actions and scheduled callbacks are just
// paused by onExit, so a node moved to another running parent carries on with them once it enters
// there.
void KTNode::detachChild(KTNode* child, bool cleanup) {
    if (m_running) {
        child->onExitTransitionStarted();
        child->onExit();
    }
    if (cleanup) child->cleanup();
}

void KTNode::removeChildWithCleanup(KTNode* child, bool cleanup) {
    if (!child || !m_children || !m_children->containsObject(child)) return;
    // The callbacks below may change the tree; keep the child alive through them.
    child->retain();
    detachChild(child, cleanup);
    // A callback may already have removed the child through a nested call. Checking again avoids
    // clearing the parent of a node that has since been added elsewhere.
    if (m_children->containsObject(child)) {
        child->setParent(nullptr);
        m_children->removeObject(child);
    }
    child->release();
}

void KTNode::removeChildByTag(int tag) { removeChildByTagWithCleanup(tag, true); }
void KTNode::removeChildByTagWithCleanup(int tag, bool cleanup) {
    if (KTNode* child = getChildByTag(tag)) removeChildWithCleanup(child, cleanup);
}

void KTNode::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void KTNode::removeAllChildrenWithCleanup(bool cleanup) {
    if (!m_children || m_children->count() == 0) return;
    // Walk a retained snapshot: an onExit or cleanup may remove siblings or add children.
    std::vector<KTNode*> snapshot;
    snapshot.reserve(m_children->count());
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_children, object) {
        object->retain();
        snapshot.push_back(static_cast<KTNode*>(object));
    }
    for (KTNode* child : snapshot) {
        // A sibling removed by an earlier callback has already been exited.
        if (!m_children->containsObject(child)) continue;
        detachChild(child, cleanup);
        if (m_children->containsObject(child)) {
            child->setParent(nullptr);
            m_children->removeObject(child);
        }
    }
    // Children added by the callbacks stay; the snapshot kept the removed ones alive until here.
    for (KTNode* child : snapshot) child->release();
}

// The array itself stays as it is until sortChildren runs in the next visit, so many reorders in
// one frame share a single sort. The new arrival number puts the child last among siblings of
// equal z.
void KTNode::reorderChild(KTNode* child, int z) {
    if (!child) return;
    m_reorderChildDirty = true;
    child->setArrivalOrder(s_globalArrivalOrder++);
    child->storeZOrder(z);
}

// An insertion sort by z, then by arrival number. It suits a list that is nearly in order, as
// after one addition, where just the newcomer has to move. Pointers are shifted inside the array's
// own storage, so no retain or release takes place.
void KTNode::sortChildren() {
    if (!m_reorderChildDirty || !m_children) return;
    KTObject** items = m_children->data->arr;
    const uint32_t count = m_children->count();
    for (uint32_t i = 1; i < count; ++i) {
        auto* moving = static_cast<KTNode*>(items[i]);
        int j = static_cast<int>(i) - 1;
        while (j >= 0) {
            auto* before = static_cast<KTNode*>(items[j]);
            const bool goesFirst = moving->m_zOrder < before->m_zOrder ||
                                   (moving->m_zOrder == before->m_zOrder && moving->m_arrivalOrder < before->m_arrivalOrder);
            // Full ties stop the search, which keeps the sort stable. That matters because visit
            // resets arrival numbers to 0: if A and B have both been drawn and C then arrives with
            // number 9 at the same z, the result is A, B, C.
            if (!goesFirst) break;
            items[j + 1] = items[j];
            --j;
        }
        items[j + 1] = moving;
    }
    m_reorderChildDirty = false;
}

int KTNode::getTag() const { return m_tag; }
void KTNode::setTag(int tag) { m_tag = tag; }
void* KTNode::getUserData() const { return m_userData; }
void KTNode::setUserData(void* data) { m_userData = data; }
KTObject* KTNode::getUserObject() const { return m_userObject; }
void KTNode::setUserObject(KTObject* object) {
    // Retaining the new object before releasing the old one keeps it alive when both are the same
    // object. setShaderProgram and setGrid depend on the same order.
    KT_SAFE_RETAIN(object);
    KT_SAFE_RELEASE(m_userObject);
    m_userObject = object;
}
KTGLProgram* KTNode::getShaderProgram() const { return m_shaderProgram; }
void KTNode::setShaderProgram(KTGLProgram* program) {
    KT_SAFE_RETAIN(program);
    KT_SAFE_RELEASE(m_shaderProgram);
    m_shaderProgram = program;
}
KTCamera* KTNode::getCamera() {
    // Created on first request and kept until the destructor. From then on visit leaves its short
    // path, even if the camera is never changed.
    if (!m_camera) m_camera = new KTCamera();
    return m_camera;
}
KTGridEffect* KTNode::getGrid() const { return m_grid; }
void KTNode::setGrid(KTGridEffect* grid) {
    KT_SAFE_RETAIN(grid);
    KT_SAFE_RELEASE(m_grid);
    m_grid = grid;
}
bool KTNode::isRunning() const { return m_running; }

void KTNode::registerScriptHandler(int handler) {
    unregisterScriptHandler();
    m_scriptHandler = handler;
}
void KTNode::unregisterScriptHandler() { m_scriptHandler = 0; }

// ---- life cycle ----

void KTNode::onEnter() {
    // Set before the children enter, so a child added from one of their callbacks is entered by
    // addChildAtZWithTag itself; it is not in the snapshot below.
    m_running = true;
    if (m_children) {
        std::vector<KTNode*> snapshot;
        KTObject* object = nullptr;
        KT_ARRAY_FOREACH(m_children, object) {
            object->retain();
            snapshot.push_back(static_cast<KTNode*>(object));
        }
        for (KTNode* child : snapshot) {
            // An earlier sibling's callback may have removed this child or entered it already, so
            // both are checked again to avoid a wrong or second onEnter.
            if (!child->isRunning() && child->getParent() == this) child->onEnter();
            child->release();
        }
    }
    // Starts whatever was scheduled or run while the node was stopped, since those calls register
    // the work as paused. It comes after the children, so they have entered before this node's own
    // callbacks resume.
    resumeSchedulerAndActions();
}

namespace {

// Calls fn on every child, walking a retained copy so a callback may change the children.
template <typename Fn>
void forEachChild(KTArray* children, Fn fn) {
    if (!children || children->count() == 0) return;
    std::vector<KTNode*> snapshot;
    snapshot.reserve(children->count());
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(children, object) {
        object->retain();
        snapshot.push_back(static_cast<KTNode*>(object));
    }
    for (KTNode* child : snapshot) {
        fn(child);
        child->release();
    }
}

}  // namespace

void KTNode::onEnterTransitionFinished() {
    forEachChild(m_children, [](KTNode* child) { child->onEnterTransitionFinished(); });
}

void KTNode::onExitTransitionStarted() {
    forEachChild(m_children, [](KTNode* child) { child->onExitTransitionStarted(); });
}

void KTNode::onExit() {
    // Work is paused rather than removed, which lets a later onEnter pick it up again; cleanup is
    // what drops it for good. The running flag falls before the children exit, so anything their
    // callbacks schedule on this node starts paused.
    pauseSchedulerAndActions();
    m_running = false;
    forEachChild(m_children, [](KTNode* child) { child->onExit(); });
}

// Removes the actions and scheduled callbacks of the whole subtree, whether or not it is running.
// The links between parents and children stay intact.
void KTNode::cleanup() {
    stopAllActions();
    unscheduleAllSelectors();
    forEachChild(m_children, [](KTNode* child) { child->cleanup(); });
}

// ---- drawing ----

void KTNode::draw() {}

void KTNode::visit() {
    // Hiding a node hides its whole subtree, but its actions and scheduled callbacks go on.
    // Returning before the push keeps the matrix stack balanced.
    if (!m_visible) return;
    KTGridEffect* grid = nullptr;
    if (!m_camera && !(m_grid && m_grid->isActive())) {
        // The common case (no camera, no grid): the node's transform goes on the stack as it
        // is pushed.
        pushMatrixTimesAffine(getNodeToParentTransform(), m_vertexZ);
    } else {
        // The stack already holds the ancestors' transforms, so the grid is begun without them.
        // The push here or in the branch above is matched by the single popMatrix at the end.
        pushMatrix();
        grid = beginGridVisit(false);
        transform();
    }
    if (m_children && m_children->count() > 0) {
        sortChildren();
        // The array is read again at each step: a child's visit may add or remove children.
        uint32_t i = 0;
        // Children with negative z are drawn behind this node and the rest in front of it, with i
        // carrying on from one loop to the next. For z values -1, 0 and 2 the order is the -1
        // child, this node's draw, then the 0 and 2 children.
        for (; i < m_children->count(); ++i) {
            auto* child = static_cast<KTNode*>(m_children->data->arr[i]);
            if (child->m_zOrder >= 0) break;
            prefetchChildrenAfter(i);
            child->visit();
        }
        draw();
        for (; i < m_children->count(); ++i) {
            prefetchChildrenAfter(i);
            static_cast<KTNode*>(m_children->data->arr[i])->visit();
        }
    } else {
        draw();
    }
    if (m_arrivalOrder) m_arrivalOrder = 0;  // (a store on every visit would dirty the line)
    endGridVisit(grid);
    popMatrix();
}

// A cache hint that does not affect the result. The child two places ahead has its first bytes
// fetched now, so that one step later, when it is the next child, prefetchForVisit can be called
// on it with less waiting. The bounds checks keep both reads inside the array.
void KTNode::prefetchChildrenAfter(uint32_t i) const {
    const uint32_t count = m_children->count();
    KTObject* const* children = m_children->data->arr;
    if (i + 2 < count) __builtin_prefetch(children[i + 2]);
    if (i + 1 < count) static_cast<const KTNode*>(children[i + 1])->prefetchForVisit();
}

// Returns the grid it began, or null when there is none or it is inactive, and that pointer must
// go to endGridVisit. Keeping it in the caller, with a reference held, means the same grid is
// ended even if setGrid replaces it or it turns inactive while the children draw.
KTGridEffect* KTNode::beginGridVisit(bool withAncestors) {
    KTGridEffect* grid = (m_grid && m_grid->isActive()) ? m_grid : nullptr;
    if (!grid) return nullptr;
    grid->retain();
    grid->beforeDraw();
    if (withAncestors) transformAncestors();
    return grid;
}

void KTNode::endGridVisit(KTGridEffect* grid) {
    if (!grid) return;
    grid->afterDraw(this);
    grid->release();
}

// The rectangle is in the parent's coordinates and covers this node's content size; children that
// reach outside it are not counted.
KTRect KTNode::getBoundingBox() {
    KTRect rect(0.0f, 0.0f, m_contentSize.width, m_contentSize.height);
    return rectApplyAffineTransform(rect, getNodeToParentTransform());
}

// ---- scheduler and actions ----

void KTNode::setActionManager(KTActionManager* actionManager) {
    if (actionManager == m_actionManager) return;
    // Actions are not carried over to the new manager. They are removed from the old one, which
    // would otherwise go on driving this node. setScheduler treats scheduled callbacks the same
    // way, and passing the current object changes nothing in either.
    if (m_actionManager) m_actionManager->removeAllActionsFromTarget(this);
    KT_SAFE_RETAIN(actionManager);
    KT_SAFE_RELEASE(m_actionManager);
    m_actionManager = actionManager;
}
KTActionManager* KTNode::getActionManager() const { return m_actionManager; }

void KTNode::setScheduler(KTScheduler* scheduler) {
    if (scheduler == m_scheduler) return;
    if (m_scheduler) m_scheduler->unscheduleAllForTarget(this);
    KT_SAFE_RETAIN(scheduler);
    KT_SAFE_RELEASE(m_scheduler);
    m_scheduler = scheduler;
}
KTScheduler* KTNode::getScheduler() const { return m_scheduler; }

void KTNode::scheduleUpdate() { scheduleUpdateWithPriority(0); }
void KTNode::scheduleUpdateWithPriority(int priority) {
    // The last argument registers the callback as paused while the node is not running; onEnter
    // resumes it. The other schedule methods and runAction follow the same rule.
    if (m_scheduler) m_scheduler->scheduleUpdateForTarget(this, priority, !m_running);
}
void KTNode::unscheduleUpdate() {
    if (m_scheduler) m_scheduler->unscheduleUpdateForTarget(this);
}
void KTNode::schedule(ScheduleSelector selector) { scheduleWithInterval(selector, 0.0f); }
void KTNode::scheduleWithInterval(ScheduleSelector selector, float interval) {
    if (m_scheduler)
        m_scheduler->scheduleSelectorRepeat(selector, this, interval, kScheduleRepeatForever, 0.0f, !m_running);
}
void KTNode::scheduleOnce(ScheduleSelector selector, float delay) {
    if (m_scheduler) m_scheduler->scheduleSelectorRepeat(selector, this, 0.0f, 0, delay, !m_running);
}
void KTNode::unschedule(ScheduleSelector selector) {
    if (!selector || !m_scheduler) return;
    m_scheduler->unscheduleSelector(selector, this);
}
void KTNode::unscheduleAllSelectors() {
    if (m_scheduler) m_scheduler->unscheduleAllForTarget(this);
}
void KTNode::pauseSchedulerAndActions() {
    if (m_scheduler) m_scheduler->pauseTarget(this);
    if (m_actionManager) m_actionManager->pauseTarget(this);
}
void KTNode::resumeSchedulerAndActions() {
    if (m_scheduler) m_scheduler->resumeTarget(this);
    if (m_actionManager) m_actionManager->resumeTarget(this);
}

KTAction* KTNode::runAction(KTAction* action) {
    if (!action) {
        engineLog("KTNode: cannot run a null action on node %u", objectId());
        return nullptr;
    }
    // The action is handed back so that the caller can keep it, for instance to pass to
    // stopAction.
    if (m_actionManager) m_actionManager->addAction(action, this, !m_running);
    return action;
}
void KTNode::stopAllActions() {
    if (m_actionManager) m_actionManager->removeAllActionsFromTarget(this);
}
void KTNode::stopAction(KTAction* action) {
    if (m_actionManager) m_actionManager->removeAction(action);
}
void KTNode::stopActionByTag(int tag) {
    if (m_actionManager) m_actionManager->removeActionByTag(tag, this);
}
KTAction* KTNode::getActionByTag(int tag) {
    return m_actionManager ? m_actionManager->getActionByTag(tag, this) : nullptr;
}
uint32_t KTNode::getNumberOfRunningActions() {
    return m_actionManager ? m_actionManager->getNumberOfRunningActionsInTarget(this) : 0;
}

// ---- transforms ----

void KTNode::updateTransform() {
    forEachChild(m_children, [](KTNode* child) { child->updateTransform(); });
}

KTAffineTransform KTNode::getNodeToParentTransform() {
    if (m_transformDirty) makeNodeToParentTransform();
    return m_transform;
}

// Kept out of line (as is the skew) so that the common path stays short.
[[gnu::noinline]] void KTNode::rotationCosSin(float* cx, float* sx, float* cy, float* sy) {
    // The cache holds the sine and cosine of the last x angle, so a node that keeps its angle
    // while moving skips the trigonometry. The sine is stored negated, which makes positive
    // degrees turn clockwise with y pointing up: at 90 the point (1, 0) goes to (0, -1).
    if (m_rotationX != m_trigAngle) {
        const float rx = m_rotationX * kDegreesToRadians;
        m_trigAngle = m_rotationX;
        m_trigCos = std::cos(rx);
        m_trigSin = -std::sin(rx);
    }
    *cx = m_trigCos;
    *sx = m_trigSin;
    if (m_rotationY == m_rotationX) {
        // A plain rotation (both angles set together): one sine and cosine serve both.
        *cy = *cx;
        *sy = *sx;
    } else {
        // The cache has room for one angle, so a y angle that differs from the x angle is computed
        // again at each rebuild.
        const float ry = m_rotationY * kDegreesToRadians;
        *cy = std::cos(ry);
        *sy = -std::sin(ry);
    }
}

// Handles the skewed case from the same rotation values. The anchor offset is applied here as a
// translation at the end, because the skew moves the anchor as well and the direct formula in
// makeNodeToParentTransform does not account for that.
[[gnu::noinline]] void KTNode::makeSkewedTransform(float x, float y, float cx, float sx, float cy, float sy) {
    m_transform = affineTransformMake(cy * m_scaleX, sy * m_scaleX, -sx * m_scaleY, cx * m_scaleY, x, y);
    const KTAffineTransform skew = affineTransformMake(1.0f, std::tan(m_skewY * kDegreesToRadians),
                                                       std::tan(m_skewX * kDegreesToRadians), 1.0f, 0.0f, 0.0f);
    // The skew acts first, in the node's own axes, and rotation, scale and position follow. A
    // skewX of 45 has tangent 1, so the point (0, 10) becomes (10, 10) before it is rotated.
    m_transform = affineTransformConcat(skew, m_transform);
    const KTPoint& anchor = m_anchorPointInPoints;
    if (anchor.x != 0.0f || anchor.y != 0.0f) m_transform = affineTransformTranslate(m_transform, -anchor.x, -anchor.y);
}

// Rebuilds the cached matrix from position, rotation, scale, skew and anchor. With content 100 by
// 50, anchor (0.5, 0.5), scale 2 and position (200, 100), the anchor in points is (50, 25) and the
// translation becomes (200 - 100, 100 - 50) = (100, 50). The anchor then maps to (100 + 100, 50 +
// 50), which is the position.
void KTNode::makeNodeToParentTransform() {
    float x = m_position.x;
    float y = m_position.y;
    // Adding the anchor cancels its later subtraction for an unscaled, unrotated node, so the
    // position names the node's origin corner. Scale and rotation still turn about the anchor.
    if (m_anchorIgnoredForPosition) {
        x += m_anchorPointInPoints.x;
        y += m_anchorPointInPoints.y;
    }

    // The values for no rotation, which spare unrotated nodes the sine and cosine.
    float cx = 1.0f, sx = 0.0f, cy = 1.0f, sy = 0.0f;
    if (m_rotationX != 0.0f || m_rotationY != 0.0f) {
        if (m_rotationX == m_trigAngle && m_rotationY == m_rotationX) {
            // Turned as when last computed (the common case of a node that moves).
            cx = cy = m_trigCos;
            sx = sy = m_trigSin;
        } else {
            rotationCosSin(&cx, &sx, &cy, &sy);
        }
    }

    if (m_skewX != 0.0f || m_skewY != 0.0f) {
        makeSkewedTransform(x, y, cx, sx, cy, sy);
    } else {
        const KTPoint& anchor = m_anchorPointInPoints;
        if (anchor.x != 0.0f || anchor.y != 0.0f) {
            // Move so that the anchor, after rotation and scale, lands exactly on the position.
            x += cy * -anchor.x * m_scaleX + -sx * -anchor.y * m_scaleY;
            y += sy * -anchor.x * m_scaleX - cx * anchor.y * m_scaleY;
        }
        // The y angle steers the node's x axis (the first two values) and the x angle its y axis
        // (the next two). With equal angles this is a plain rotation; with different ones the axes
        // are no longer perpendicular.
        m_transform = affineTransformMake(cy * m_scaleX, sy * m_scaleX, -sx * m_scaleY, cx * m_scaleY, x, y);
    }

    // Concatenated after the node's own transform, so it acts in the parent's space. The flag is
    // cleared here, so a later rebuild goes without it unless setAdditionalTransform is called
    // again.
    if (m_additionalTransformDirty) {
        m_transform = affineTransformConcat(m_transform, m_additionalTransform);
        m_additionalTransformDirty = false;
    }
    m_transformDirty = false;
}

KTAffineTransform KTNode::getParentToNodeTransform() {
    if (m_inverseDirty) {
        m_inverse = affineTransformInvert(getNodeToParentTransform());
        m_inverseDirty = false;
    }
    return m_inverse;
}

// Applies the node's own transform first and then its ancestors' up to the root. A node at (10,
// 20) under a root at (100, 0) with scale 2, both with zero anchors, has its origin at (120, 40).
// The product is not cached, so the cost grows with depth; vertex z and cameras play no part.
KTAffineTransform KTNode::getNodeToWorldTransform() {
    KTAffineTransform t = getNodeToParentTransform();
    for (KTNode* p = m_parent; p; p = p->getParent()) t = affineTransformConcat(t, p->getNodeToParentTransform());
    return t;
}

KTAffineTransform KTNode::getWorldToNodeTransform() { return affineTransformInvert(getNodeToWorldTransform()); }

// Inverts the full chain to the root for one point. When converting many points, fetch
// getWorldToNodeTransform once and apply it to them.
KTPoint KTNode::convertToNodeSpace(const KTPoint& worldPoint) {
    return pointApplyAffineTransform(worldPoint, getWorldToNodeTransform());
}

KTPoint KTNode::convertToWorldSpace(const KTPoint& nodePoint) {
    return pointApplyAffineTransform(nodePoint, getNodeToWorldTransform());
}

KTPoint KTNode::convertTouchToNodeSpace(const KTTouch* touch) {
    // A null touch gives a default point, which cannot be told apart from a real touch at that
    // place.
    if (!touch) return KTPoint();
    return convertToNodeSpace(touch->getLocation());
}

void KTNode::setAdditionalTransform(const KTAffineTransform& transform) {
    m_additionalTransform = transform;
    m_transformDirty = m_transformChanged = true;
    m_additionalTransformDirty = true;
}

void KTNode::transform() {
    multiplyMatrixByAffine(getNodeToParentTransform(), m_vertexZ);
    // The camera looks about the anchor: the origin is moved there for applyLookAt and then moved
    // back. While a grid is active the camera is left out.
    if (m_camera && !(m_grid && m_grid->isActive())) {
        const KTPoint anchor = m_anchorPointInPoints;
        const bool translate = anchor.x != 0.0f || anchor.y != 0.0f;
        if (translate) translateMatrix(anchor.x, anchor.y, 0.0f);
        m_camera->applyLookAt();
        if (translate) translateMatrix(-anchor.x, -anchor.y, 0.0f);
    }
}

// Recurses to the root before multiplying, so the transforms reach the stack from the outermost
// ancestor inwards. This node's own transform is left to the caller.
void KTNode::transformAncestors() {
    if (!m_parent) return;
    m_parent->transformAncestors();
    m_parent->transform();
}

// ---- components ----

bool KTNode::addComponent(KTComponent* component) { return m_componentContainer->add(component); }
bool KTNode::removeComponentByName(const char* name) { return m_componentContainer->removeByName(name); }
bool KTNode::removeComponent(KTComponent* component) { return m_componentContainer->remove(component); }
void KTNode::removeAllComponents() { m_componentContainer->removeAll(); }

// The base update does nothing but visit the components, and the empty check spares the call for
// nodes without them. It runs when the scheduler calls it, so components depend on this node's
// update being scheduled and not paused.
void KTNode::update(float dt) {
    if (!m_componentContainer->isEmpty()) m_componentContainer->visit(dt);
}

}  // namespace kite
