/*
 * Turns a display record into a node and later moves the shown node after its bone. createDisplay
 * picks a maker by the record's type, and the maker stores its node in the KTDecorativeDisplay,
 * which retains it. KTDisplayManager runs this once per record while it fills its list, so
 * switching displays builds nothing. updateDisplay does not touch the records: it works on the
 * node, type, skin and detector that the bone holds for its current display.
 */
#include "armature/KTDisplayFactory.h"

#include <string>

#include "armature/KTArmature.h"
#include "armature/KTArmatureDataManager.h"
#include "armature/KTArmatureRecords.h"
#include "armature/KTBone.h"
#include "armature/KTColliderDetector.h"
#include "armature/KTDisplayManager.h"
#include "armature/KTSkin.h"
#include "armature/KTTransformHelper.h"
#include "base/KTArray.h"
#include "base/KTLog.h"
#include "effects/KTParticleSystemQuad.h"

namespace kite::armature::DisplayFactory {

namespace {

// From this data version on, a sprite record's own skin data places the skin; older data uses the
// bone's record instead.
constexpr float kVersionCombined = 0.3f;

// Cuts at the last dot only: "arm.left.png" gives "arm.left", a name without a dot stays whole,
// and ".png" gives an empty name, which leads to an empty skin.
std::string withoutExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void setUpSpriteDisplay(KTBone* bone, KTDecorativeDisplay* display, const std::string& textureName, KTSkin* skin) {
    KTTextureData* texture = KTArmatureDataManager::getInstance()->getTextureData(textureName);
    if (!texture) return;
    skin->setAnchorPoint(KTPoint(texture->pivotX, texture->pivotY));
    // A detector is made only when there are contours. Otherwise the display keeps a null
    // detector, which updateDisplay and the manager both check for.
    if (texture->contourDataList->count() > 0) {
        KTColliderDetector* detector = KTColliderDetector::create(bone);
        detector->addContours(texture->contourDataList);
        display->setColliderDetector(detector);
    }
}

}  // namespace

void createDisplay(KTBone* bone, KTDecorativeDisplay* display) {
    if (!display || !display->getDisplayData()) return;
    switch (display->getDisplayData()->displayType) {
    case kDisplaySprite:
        createSpriteDisplay(bone, display);
        break;
    case kDisplayArmature:
        createArmatureDisplay(bone, display);
        break;
    case kDisplayParticle:
        createParticleDisplay(bone, display);
        break;
    default:
        break;
    }
}

void createSpriteDisplay(KTBone* bone, KTDecorativeDisplay* display) {
    KTDisplayData* data = display->getDisplayData();
    const std::string textureName = withoutExtension(data->displayName);
    KTSkin* skin = textureName.empty() ? KTSkin::create()
                                       : KTSkin::createWithSpriteFrameName((textureName + ".png").c_str());
    // Stored before the null check, so a missing sprite frame leaves the display with a null node,
    // which the manager shows as no display.
    display->setDisplay(skin);
    if (!skin) return;
    // The bone must be set before the skin data: setSkinData ends by combining the skin's
    // transform with the bone's.
    skin->setBone(bone);
    setUpSpriteDisplay(bone, display, textureName, skin);
    KTArmature* armature = bone ? bone->getArmature() : nullptr;
    if (!armature) return;
    KTArmatureData* armatureData = armature->getArmatureData();
    auto* sprite = dynamic_cast<KTSpriteDisplayData*>(data);
    if (armatureData && armatureData->dataVersion >= kVersionCombined && sprite) {
        skin->setSkinData(sprite->skinData);
    } else {
        skin->setSkinData(bone->getBoneData());
    }
}

void createArmatureDisplay(KTBone* bone, KTDecorativeDisplay* display) {
    const std::string& name = display->getDisplayData()->displayName;
    int depth = 0;
    // Walks outwards from the bone's armature through the parent bones. It runs before the
    // armature is created because display lists make their nodes at once, so an armature
    // containing itself would go on building.
    for (KTArmature* outer = bone ? bone->getArmature() : nullptr; outer;
         outer = outer->getParentBone() ? outer->getParentBone()->getArmature() : nullptr) {
        if (outer->getName() == name) {
            engineLog("DisplayFactory: armature \"%s\" cannot show itself", name.c_str());
            return;
        }
        // Counts the armatures already around the new one. With a limit of 8, seven of them still
        // allow an eighth, while the eighth step of the walk refuses a ninth.
        if (++depth >= kMaxArmatureNesting) {
            engineLog("DisplayFactory: armature \"%s\" nests deeper than %d levels", name.c_str(), kMaxArmatureNesting);
            return;
        }
    }
    display->setDisplay(KTArmature::create(name.c_str(), bone));
}

void createParticleDisplay(KTBone* /*bone*/, KTDecorativeDisplay* display) {
    // The system is not added to the armature: the armature visits it while drawing and the
    // bone drives its updates, so its positions are in armature space.
    KTParticleSystemQuad* system = KTParticleSystemQuad::createWithFile(display->getDisplayData()->displayName.c_str());
    if (system) system->removeFromParentWithCleanup(false);
    display->setDisplay(system);
}

namespace {

// Only position and scale are taken from the bone's matrix; its rotation and skew are not passed
// on. They are set before the update, so this time step already runs at the bone's new place.
void updateParticleDisplay(KTBone* bone, KTParticleSystem* system, float dt) {
    KTBaseData* record = KTBaseData::create();
    TransformHelper::matrixToRecord(bone->getArmatureTransform(), record);
    system->setPosition(KTPoint(record->x, record->y));
    system->setScaleX(record->scaleX);
    system->setScaleY(record->scaleY);
    system->update(dt);
}

}  // namespace

void updateDisplay(KTBone* bone, float dt, bool dirty) {
    // The bone's copies of its current display: a frame does not visit the display manager.
    KTNode* node = bone->getShownNode();
    if (!node) return;
    switch (bone->getShownType()) {
    case kDisplaySprite:
        // Only skins and detectors wait for dirty. Nested armatures and particle systems advance
        // with dt, so they are updated even when the bone stands still.
        if (dirty) {
            if (KTSkin* skin = bone->getShownSkin()) skin->updateFromBone();
        }
        break;
    case kDisplayArmature:
        if (auto* armature = dynamic_cast<KTArmature*>(node)) {
            armature->sortChildren();
            armature->update(dt);
        }
        break;
    case kDisplayParticle:
        if (auto* system = dynamic_cast<KTParticleSystem*>(node)) updateParticleDisplay(bone, system, dt);
        break;
    default:
        node->setAdditionalTransform(bone->getArmatureTransform());
        break;
    }

    if (!dirty) return;
    KTColliderDetector* detector = bone->getShownDetector();
    if (!detector || !bone->getArmature()) return;
    KTAffineTransform t = node->getNodeToParentTransform();
    // Moves the transform's origin from the node's corner to its anchor point. With a plain shift
    // of (10, 20) and an anchor at (5, 5) in points, the translation becomes (15, 25). For a skin
    // this relies on updateFromBone having run above, since its parent transform is the one
    // computed there.
    const KTPoint anchor = pointApplyAffineTransform(node->getAnchorPointInPoints(), t);
    t.tx = anchor.x;
    t.ty = anchor.y;
    // The node's transform ends in armature space; the armature's own transform then takes it into
    // the space of the armature's parent.
    detector->updateTransform(affineTransformConcat(t, bone->getArmature()->getNodeToParentTransform()));
}

}  // namespace kite::armature::DisplayFactory
