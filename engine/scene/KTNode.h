#pragma once
// KTNode: the element of the scene graph. A node has a transform (position, rotation, scale,
// skew, anchor), z-ordered children, a tag, and hooks into the scheduler and the action
// manager. A node is "running" between onEnter and onExit, i.e. while it hangs in the running
// scene; timers, updates and actions registered while it is not running start paused.
//
// Ownership: a node retains its children, its scheduler and action manager, its user object
// and shader program and its grid; it does not retain its parent or its user data. It owns its
// component container and its camera. Children lose their parent pointer when the node dies.

#include <cstdint>

#include "base/KTGeometry.h"
#include "base/KTMacros.h"
#include "base/KTObject.h"
#include "scene/KTSelectors.h"

namespace kite {

class KTAction;
class KTActionManager;
class KTArray;
class KTCamera;
class KTComponent;
class KTComponentContainer;
class KTGLProgram;
class KTGridEffect;
class KTScheduler;
class KTTouch;

class KTNode : public KTObject {
public:
    KTNode();
    ~KTNode() override;

    // Autoreleased node; null when init fails.
    static KTNode* create();
    virtual bool init();

    // ---- properties ----
    // Stores z and, when the node has a parent, lets the parent re-sort it.
    virtual void setZOrder(int z);
    // Only writes the field (the parent's bookkeeping calls this).
    virtual void storeZOrder(int z);
    virtual int getZOrder() const;
    virtual void setVertexZ(float z);
    virtual float getVertexZ() const;
    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const;
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const;
    virtual void setScale(float scale);
    // Scale x (meaningful when both scales are equal).
    virtual float getScale() const;
    virtual void setScaleXY(float scaleX, float scaleY);
    virtual void setPosition(const KTPoint& position);
    virtual const KTPoint& getPosition() const;
    virtual void setPositionXY(float x, float y);
    virtual void getPositionXY(float* x, float* y) const;
    virtual void setPositionX(float x);
    virtual float getPositionX() const;
    virtual void setPositionY(float y);
    virtual float getPositionY() const;
    virtual void setSkewX(float degrees);
    virtual float getSkewX() const;
    virtual void setSkewY(float degrees);
    virtual float getSkewY() const;
    // Normalised anchor (0..1 of the content size).
    virtual void setAnchorPoint(const KTPoint& anchor);
    virtual const KTPoint& getAnchorPoint() const;
    virtual const KTPoint& getAnchorPointInPoints() const;
    virtual void setContentSize(const KTSize& size);
    virtual const KTSize& getContentSize() const;
    virtual void setVisible(bool visible);
    virtual bool isVisible() const;
    // Clockwise, in degrees; sets both rotation x and y.
    virtual void setRotation(float degrees);
    virtual float getRotation() const;
    virtual void setRotationX(float degrees);
    virtual float getRotationX() const;
    virtual void setRotationY(float degrees);
    virtual float getRotationY() const;
    virtual void setArrivalOrder(uint32_t order);
    virtual uint32_t getArrivalOrder() const;
    virtual void setGLServerState(int state);
    virtual int getGLServerState() const;
    // When true, the position places the lower-left corner instead of the anchor.
    virtual void setAnchorIgnoredForPosition(bool ignored);
    virtual bool isAnchorIgnoredForPosition() const;

    // ---- children ----
    // Adds and retains the child. A null child or a child that already has a parent is
    // refused (logged).
    virtual void addChild(KTNode* child);
    virtual void addChildAtZ(KTNode* child, int z);
    virtual void addChildAtZWithTag(KTNode* child, int z, int tag);
    virtual KTNode* getChildByTag(int tag) const;
    // The children array (null before the first child); not a copy, do not modify.
    virtual KTArray* getChildren() const;
    virtual uint32_t getChildrenCount() const;
    // Only stores the pointer; use addChild/removeChild to change the tree.
    virtual void setParent(KTNode* parent);
    virtual KTNode* getParent() const;
    virtual void removeFromParent();
    virtual void removeFromParentWithCleanup(bool cleanup);
    virtual void removeChild(KTNode* child);
    virtual void removeChildWithCleanup(KTNode* child, bool cleanup);
    virtual void removeChildByTag(int tag);
    virtual void removeChildByTagWithCleanup(int tag, bool cleanup);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // Gives the child a new z and a new arrival order (so it goes last among equal z).
    virtual void reorderChild(KTNode* child, int z);
    // Stable sort by z order, then arrival order; only after an add or reorder.
    virtual void sortChildren();

    // The grid effect the node draws through while it is active; null when none.
    virtual KTGridEffect* getGrid() const;
    // Retains the new grid, releases the old one.
    virtual void setGrid(KTGridEffect* grid);

    virtual int getTag() const;
    virtual void setTag(int tag);
    virtual void* getUserData() const;
    virtual void setUserData(void* data);
    virtual KTObject* getUserObject() const;
    // Retains the new object, releases the old one.
    virtual void setUserObject(KTObject* object);
    virtual KTGLProgram* getShaderProgram() const;
    // Retains the new program, releases the old one.
    virtual void setShaderProgram(KTGLProgram* program);
    // Made on first use; owned by the node.
    virtual KTCamera* getCamera();
    virtual bool isRunning() const;
    // Script handlers are only recorded: no script engine exists.
    virtual void registerScriptHandler(int handler);
    virtual void unregisterScriptHandler();
    int getScriptHandler() const { return m_scriptHandler; }

    // ---- life cycle ----
    virtual void onEnter();
    virtual void onEnterTransitionFinished();
    virtual void onExit();
    virtual void onExitTransitionStarted();
    // Stops the node's actions and timers and those of its children.
    virtual void cleanup();

    // ---- drawing ----
    // Draws the node's own content; empty here.
    virtual void draw();
    // Applies the transform, then draws negative-z children, the node, and the other children
    // (through the grid while one is active).
    virtual void visit();
    // Asks for the cache lines a visit of this node reads first. A parent asks this of the
    // child after the one it visits, so with thousands of children each child's fields arrive
    // while the one before it draws. A subclass whose draw reads fields of its own adds them.
    virtual void prefetchForVisit() const { prefetchLines(this, &m_arrivalOrder + 1); }
    // The content rectangle in the parent's space.
    virtual KTRect getBoundingBox();

    // ---- scheduler and actions ----
    // The old manager drops this node's actions; the new one is retained.
    virtual void setActionManager(KTActionManager* actionManager);
    virtual KTActionManager* getActionManager() const;
    // The old scheduler drops this node's timers and update; the new one is retained.
    virtual void setScheduler(KTScheduler* scheduler);
    virtual KTScheduler* getScheduler() const;

    virtual void updateTransform();
    virtual KTAffineTransform getNodeToParentTransform();
    virtual KTAffineTransform getParentToNodeTransform();
    virtual KTAffineTransform getNodeToWorldTransform();
    virtual KTAffineTransform getWorldToNodeTransform();

    // ---- components ----
    // False when a component of the same name is already attached.
    virtual bool addComponent(KTComponent* component);
    virtual bool removeComponentByName(const char* name);
    virtual bool removeComponent(KTComponent* component);
    virtual void removeAllComponents();

    // Per-frame update: passes dt to the components. Subclasses override it for their work
    // (call this base when they also use components).
    void update(float dt) override;

    // ---- non-virtual helpers ----
    // Multiplies the current model-view matrix by this node's transform, then by the camera's
    // look-at (about the anchor point) when the node has a camera and no active grid.
    void transform();
    // Applies the transforms of every ancestor, root first.
    void transformAncestors();
    KTPoint convertToNodeSpace(const KTPoint& worldPoint);
    KTPoint convertToWorldSpace(const KTPoint& nodePoint);
    // The touch's location (design units, GL orientation) in this node's space.
    KTPoint convertTouchToNodeSpace(const KTTouch* touch);
    // Concatenated after the node's own transform.
    void setAdditionalTransform(const KTAffineTransform& transform);

    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    void schedule(ScheduleSelector selector);
    void scheduleWithInterval(ScheduleSelector selector, float interval);
    void scheduleOnce(ScheduleSelector selector, float delay);
    void unschedule(ScheduleSelector selector);
    void unscheduleAllSelectors();
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();

    // Runs the action on this node (paused while the node is not running); returns it.
    KTAction* runAction(KTAction* action);
    void stopAllActions();
    void stopAction(KTAction* action);
    void stopActionByTag(int tag);
    KTAction* getActionByTag(int tag);
    uint32_t getNumberOfRunningActions();

protected:
    // Starts this visit's grid when one is active: retains it (a child's visit may replace the
    // grid) and runs its before-draw step, then, when asked, the ancestors' transforms. Returns
    // the grid, or null. Every non-null result goes back through endGridVisit.
    KTGridEffect* beginGridVisit(bool withAncestors);
    void endGridVisit(KTGridEffect* grid);
    // Asks for the cache lines of the children after the `i`th: the next one's visit fields,
    // and the first line of the one after it (so that asking the next one is not held up).
    void prefetchChildrenAfter(uint32_t i) const;
    // Asks for every cache line of [begin, end) (for reading).
    static void prefetchLines(const void* begin, const void* end) {
        for (auto line = reinterpret_cast<uintptr_t>(begin) & ~uintptr_t{63}; line < reinterpret_cast<uintptr_t>(end);
             line += 64) {
            __builtin_prefetch(reinterpret_cast<const void*>(line));
        }
    }

    // What a transform update reads and writes comes first, together, so that updating
    // thousands of nodes touches few cache lines of each.
    bool m_running = false;
    bool m_transformDirty = true;
    bool m_inverseDirty = true;
    // Set with m_transformDirty by every change of the transform, and cleared only by a
    // subclass that keeps something made from it (a batched sprite's quad) once that caught
    // up; computing the transform leaves it set.
    bool m_transformChanged = true;
    bool m_additionalTransformDirty = false;
    bool m_visible = true;
    bool m_anchorIgnoredForPosition = false;
    bool m_reorderChildDirty = false;
    KTPoint m_position;
    float m_rotationX = 0.0f;
    float m_rotationY = 0.0f;
    // Cosine and negated sine of m_trigAngle degrees: a node that moves without turning
    // reuses them instead of computing them again for each new transform.
    float m_trigAngle = 0.0f;
    float m_trigCos = 1.0f;
    float m_trigSin = -0.0f;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    float m_vertexZ = 0.0f;
    float m_skewX = 0.0f;
    float m_skewY = 0.0f;
    KTPoint m_anchorPointInPoints;
    KTAffineTransform m_transform = affineTransformIdentity;
    KTArray* m_children = nullptr;
    KTNode* m_parent = nullptr;
    // Then what a visit and a draw read (besides the above), so that drawing thousands of
    // nodes one by one touches few cache lines of each.
    KTCamera* m_camera = nullptr;
    KTGridEffect* m_grid = nullptr;
    KTGLProgram* m_shaderProgram = nullptr;
    int m_zOrder = 0;
    int m_glServerState = 0;
    uint32_t m_arrivalOrder = 0;

    KTPoint m_anchorPoint;
    KTSize m_contentSize;
    KTAffineTransform m_additionalTransform = affineTransformIdentity;
    KTAffineTransform m_inverse = affineTransformIdentity;
    int m_tag = -1;
    void* m_userData = nullptr;
    KTObject* m_userObject = nullptr;
    KTScheduler* m_scheduler = nullptr;
    KTActionManager* m_actionManager = nullptr;
    int m_scriptHandler = 0;
    KTComponentContainer* m_componentContainer = nullptr;

private:
    void detachChild(KTNode* child, bool cleanup);
    // Computes m_transform from position, rotation, scale, skew and anchor; clears
    // m_transformDirty.
    void makeNodeToParentTransform();
    // Cosines and negated sines of the two rotation angles (x's kept for the next time).
    void rotationCosSin(float* cx, float* sx, float* cy, float* sy);
    // m_transform of a skewed node from the position and rotation terms.
    void makeSkewedTransform(float x, float y, float cx, float sx, float cy, float sy);
};

}  // namespace kite
