/*
 * Keeps the displays of one bone and switches between them. The list is built from the bone's
 * record with every node made up front, and changeDisplay checks an index before setCurrentDisplay
 * swaps the node. A swap retires the old node and its detector, prepares the new one, and ends in
 * showCurrentDisplay, which lets the bone refresh its own copies. Those copies are what the
 * per-frame update reads, so a change to the current node, type, skin or detector has to reach the
 * bone this way.
 */
#include "armature/KTDisplayManager.h"

#include "armature/KTArmature.h"
#include "armature/KTArmatureRecords.h"
#include "armature/KTBone.h"
#include "armature/KTColliderDetector.h"
#include "armature/KTDisplayFactory.h"
#include "armature/KTSkin.h"
#include "base/KTMacros.h"
#include "base/KTArray.h"
#include "base/KTLog.h"
#include "effects/KTParticleSystemQuad.h"
#include "scene/KTRGBAProtocol.h"

namespace kite::armature {

namespace {

template <typename T>
void replaceRetained(T*& field, T* value) {
    if (field == value) return;
    // The new value is retained before the old one is released, because the old object may hold
    // the last other reference to it.
    KT_SAFE_RETAIN(value);
    KT_SAFE_RELEASE(field);
    field = value;
}

// A display node leaving its bone: out of any parent, its actions and timers ended.
void dropDisplayNode(KTNode* node) {
    if (node->getParent()) {
        node->removeFromParentWithCleanup(true);
    } else {
        node->cleanup();
    }
}

}  // namespace

KTDecorativeDisplay::~KTDecorativeDisplay() {
    // Display nodes hang in no tree; a particle system schedules itself when it is made, and
    // only its clean-up lets the scheduler go of it.
    if (m_display && !m_display->getParent()) m_display->cleanup();
    KT_SAFE_RELEASE(m_display);
    KT_SAFE_RELEASE(m_displayData);
    KT_SAFE_RELEASE(m_colliderDetector);
}

void KTDecorativeDisplay::setDisplay(KTNode* display) {
    if (display != m_display && m_display && !m_display->getParent()) m_display->cleanup();
    replaceRetained(m_display, display);
}
void KTDecorativeDisplay::setDisplayData(KTDisplayData* data) { replaceRetained(m_displayData, data); }
void KTDecorativeDisplay::setColliderDetector(KTColliderDetector* detector) {
    replaceRetained(m_colliderDetector, detector);
    // The bone holds a copy of the current detector, so replacing it must be reported. Other
    // entries of the list have nothing to report.
    if (m_manager && m_manager->getCurrentDisplay() == this) m_manager->showCurrentDisplay();
}

KTDisplayManager* KTDisplayManager::create(KTBone* bone) {
    auto* manager = new KTDisplayManager();
    if (manager->init(bone)) {
        manager->autorelease();
        return manager;
    }
    delete manager;
    return nullptr;
}

KTDisplayManager::~KTDisplayManager() {
    // The node is cleaned up while this manager's own reference still keeps it alive; the list's
    // references go afterwards.
    if (m_displayNode) dropDisplayNode(m_displayNode);
    KT_SAFE_RELEASE(m_displayNode);
    releaseDisplays();
}

void KTDisplayManager::releaseDisplays() {
    // Entries someone else still holds no longer report to this manager.
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(m_displays, object) { static_cast<KTDecorativeDisplay*>(object)->m_manager = nullptr; }
    KT_SAFE_RELEASE(m_displays);
}

bool KTDisplayManager::init(KTBone* bone) {
    // Must come before the list is built, since the factory receives m_bone for every node it
    // makes.
    m_bone = bone;
    buildDisplayList(bone ? bone->getBoneData() : nullptr);
    return true;
}

// Entries keep the order of the records, so a display index is also the index of its record.
// Without a record the list is empty rather than null, and changeDisplay then ignores every index
// from 0 up.
void KTDisplayManager::buildDisplayList(KTBoneData* data) {
    releaseDisplays();
    m_displays = KTArray::create();
    m_displays->retain();
    if (!data) return;
    KTObject* object = nullptr;
    KT_ARRAY_FOREACH(data->displayDataList, object) {
        KTDecorativeDisplay* deco = KTDecorativeDisplay::create();
        deco->setDisplayData(static_cast<KTDisplayData*>(object));
        DisplayFactory::createDisplay(m_bone, deco);
        // Set only after the node is made, so that a detector assigned by the factory does not
        // report to a manager still building its list.
        deco->m_manager = this;
        m_displays->addObject(deco);
    }
}

void KTDisplayManager::changeDisplay(int index, bool force) {
    // Key frames may name a display the bone does not have: ignored.
    if (index >= 0 && (!m_displays || index >= static_cast<int>(m_displays->count()))) return;
    // Stored before the index comparison, so repeating the current index still changes the force
    // flag. With three displays, index 3 has already returned above and leaves both the flag and
    // the display as they were.
    m_forced = force;
    if (index == m_displayIndex) return;
    m_displayIndex = index;
    if (index < 0) {
        if (m_displayNode) setCurrentDisplay(nullptr);
        return;
    }
    setCurrentDisplay(static_cast<KTDecorativeDisplay*>(m_displays->objectAtIndex(static_cast<uint32_t>(index))));
}

void KTDisplayManager::setCurrentDisplay(KTDecorativeDisplay* display) {
    // The old detector is switched off before the new one is switched on. If the same display is
    // passed again, its detector therefore ends up active.
    if (m_currentDisplay && m_currentDisplay->getColliderDetector()) {
        m_currentDisplay->getColliderDetector()->setActive(false);
    }
    m_currentDisplay = display;
    if (display && display->getColliderDetector()) display->getColliderDetector()->setActive(true);

    if (m_displayNode) {
        // The fields are cleared before the node is dropped, so code reached during the clean-up
        // finds no display node here. The reference is released last, which keeps the node valid
        // throughout.
        KTNode* old = m_displayNode;
        m_displayNode = nullptr;
        m_skin = nullptr;
        if (dynamic_cast<KTArmature*>(old) && m_bone) m_bone->setChildArmature(nullptr);
        dropDisplayNode(old);
        old->release();
    }

    KTNode* node = display ? display->getDisplay() : nullptr;
    if (!node) {
        m_displayType = kDisplayNone;
        // The bone is told about an empty display too, or it would go on using the node just
        // dropped.
        showCurrentDisplay();
        return;
    }
    if (auto* armature = dynamic_cast<KTArmature*>(node)) {
        if (m_bone) {
            // The link is made in both directions: the parent bone set here is what the factory
            // follows when it checks nesting.
            m_bone->setChildArmature(armature);
            armature->setParentBone(m_bone);
        }
    } else if (auto* particles = dynamic_cast<KTParticleSystemQuad*>(node)) {
        // A particle effect starts afresh each time it becomes the current display.
        particles->resetSystem();
    }
    if (auto* rgba = dynamic_cast<KTRGBAProtocol*>(node); rgba && m_bone) {
        rgba->setColor(m_bone->getDisplayedColor());
        rgba->setOpacity(m_bone->getDisplayedOpacity());
    }
    node->retain();
    m_displayNode = node;
    // The visibility flag belongs to the manager and outlives the node, so a hidden bone stays
    // hidden across a switch.
    node->setVisible(m_visible);
    // The type comes from the record, not from the node's class. A skin under any other type
    // leaves m_skin null.
    m_displayType = display->getDisplayData() ? display->getDisplayData()->displayType : kDisplayNone;
    m_skin = m_displayType == kDisplaySprite ? dynamic_cast<KTSkin*>(node) : nullptr;
    showCurrentDisplay();
}

void KTDisplayManager::showCurrentDisplay() {
    // A manager that the bone does not use, such as one still being set up, must not overwrite
    // what the bone shows.
    if (m_bone && m_bone->getDisplayManager() == this) m_bone->takeCurrentDisplay();
}

KTDecorativeDisplay* KTDisplayManager::getDisplayAt(int index) const {
    if (!m_displays || index < 0 || index >= static_cast<int>(m_displays->count())) return nullptr;
    return static_cast<KTDecorativeDisplay*>(m_displays->objectAtIndex(static_cast<uint32_t>(index)));
}

void KTDisplayManager::setVisible(bool visible) {
    if (!m_displayNode) return;
    m_visible = visible;
    m_displayNode->setVisible(visible);
}

bool KTDisplayManager::containsPoint(const KTPoint& point) {
    if (!m_visible || m_displayIndex < 0 || !m_currentDisplay || !m_currentDisplay->getDisplayData()) return false;
    // Only sprite displays can be hit; nested armatures and particle systems answer false.
    if (m_currentDisplay->getDisplayData()->displayType != kDisplaySprite) return false;
    // Skins have no children: the skin itself is tested.
    auto* sprite = dynamic_cast<KTSprite*>(m_displayNode);
    if (!sprite) return false;
    KTPoint inside;
    return spriteContainsPoint(sprite, point, inside);
}

KTRect KTDisplayManager::getBoundingBox() const {
    if (!m_displayNode) return KTRect(0.0f, 0.0f, 0.0f, 0.0f);
    return m_displayNode->getBoundingBox();
}

}  // namespace kite::armature
