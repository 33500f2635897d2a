#pragma once
// What a bone shows: KTDisplayManager holds one KTDecorativeDisplay per display record of the
// bone (the record, the node made for it once, and its collision detector) and which of them
// is current. Switching the display index only changes which node is current. Display nodes are
// not added to any parent: the armature draws skins and nested armatures itself and visits
// other displays (KTArmature::draw).
//
// Ownership: the manager retains its list and the current display node; a decorative display
// retains its node, record and detector. Neither retains the bone.

#include "base/KTGeometry.h"
#include "base/KTMacros.h"
#include "base/KTObject.h"

namespace kite {
class KTArray;
class KTNode;
}  // namespace kite

namespace kite::armature {

class KTBone;
class KTBoneData;
class KTColliderDetector;
class KTDisplayData;
class KTDisplayManager;
class KTSkin;

class KTDecorativeDisplay : public KTObject {
public:
    KT_CREATE_FUNC(KTDecorativeDisplay)
    ~KTDecorativeDisplay() override;
    virtual bool init() { return true; }

    virtual KTNode* getDisplay() const { return m_display; }
    virtual void setDisplay(KTNode* display);
    virtual KTDisplayData* getDisplayData() const { return m_displayData; }
    virtual void setDisplayData(KTDisplayData* data);
    virtual KTColliderDetector* getColliderDetector() const { return m_colliderDetector; }
    virtual void setColliderDetector(KTColliderDetector* detector);

private:
    friend class KTDisplayManager;
    KTDisplayManager* m_manager = nullptr;           // the list holding it, not retained
    KTNode* m_display = nullptr;                     // retained
    KTDisplayData* m_displayData = nullptr;          // retained, the bone record's own
    KTColliderDetector* m_colliderDetector = nullptr;  // retained
};

class KTDisplayManager : public KTObject {
public:
    // Autoreleased manager of the bone, its list built from the bone's record.
    static KTDisplayManager* create(KTBone* bone);
    ~KTDisplayManager() override;

    virtual bool init(KTBone* bone);
    // A new list: one decorative display per display record, each with its node made now.
    virtual void buildDisplayList(KTBoneData* data);
    // Stores force (while set, key frames leave the display alone). A negative index hides the
    // display; an index past the list is ignored; the current index changes nothing more.
    void changeDisplay(int index, bool force);
    virtual void setCurrentDisplay(KTDecorativeDisplay* display);
    virtual KTDecorativeDisplay* getCurrentDisplay() const { return m_currentDisplay; }
    // Entry of the list, or null outside it.
    virtual KTDecorativeDisplay* getDisplayAt(int index) const;
    // Only with a display node: stores the flag and shows or hides the node.
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return m_visible; }
    // Whether the point (world space) lies on the current sprite display.
    virtual bool containsPoint(const KTPoint& point);
    virtual bool containsPoint(float x, float y) { return containsPoint(KTPoint(x, y)); }
    virtual bool isForced() const { return m_forced; }
    virtual void setForced(bool forced) { m_forced = forced; }

    KTNode* getDisplayNode() const { return m_displayNode; }
    int getDisplayType() const { return m_displayType; }
    // The display node when it is a skin shown as a sprite display, else null.
    KTSkin* getSkin() const { return m_skin; }
    int getCurrentDisplayIndex() const { return m_displayIndex; }
    KTArray* getDisplays() const { return m_displays; }
    // The display node's bounding box, or the empty rectangle at the origin.
    KTRect getBoundingBox() const;
    // Hands the current display to the bone (KTBone::takeCurrentDisplay).
    void showCurrentDisplay();

private:
    KTDisplayManager() = default;
    void releaseDisplays();

    KTArray* m_displays = nullptr;  // KTDecorativeDisplay, retained
    KTNode* m_displayNode = nullptr;  // retained
    KTSkin* m_skin = nullptr;         // m_displayNode as a sprite display's skin
    int m_displayType = 3;
    KTDecorativeDisplay* m_currentDisplay = nullptr;  // not retained
    int m_displayIndex = -1;
    bool m_forced = false;
    bool m_visible = true;
    KTBone* m_bone = nullptr;  // not retained
};

}  // namespace kite::armature
