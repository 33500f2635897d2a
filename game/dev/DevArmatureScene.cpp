/*
 * Shows several armatures at once and keeps them moving. init() loads the sprite sheet, makes each
 * figure by name or through a render component, registers it with addFigure() and starts it with
 * playNext(). Movement events then come back to onMovementEvent(), which calls playNext() again,
 * so the cycle runs without a timer; a touch enters the same cycle through onTouchBegan().
 * m_figures, m_nextMovement and m_loops are parallel vectors: one index means the same figure in
 * all three, and addFigure() extends them together.
 */
#include "game/dev/DevArmatureScene.h"

#include <rapidjson/document.h>

#include <cmath>
#include <string>

#include "armature/KTArmature.h"
#include "armature/KTArmatureAnimation.h"
#include "armature/KTArmatureDataManager.h"
#include "armature/KTArmatureRecords.h"
#include "armature/KTBone.h"
#include "base/KTLog.h"
#include "game/dev/DevScreen.h"
#include "layout_toolkit/KTSceneComponents.h"
#include "renderer/KTGLStateCache.h"
#include "renderer/KTSpriteFrameCache.h"
#include "scene/KTDirector.h"
#include "scene/KTTouch.h"
#include "scene/KTTouchDelegate.h"
#include "text/KTLabelTTF.h"

using namespace kite;
using namespace kite::armature;

namespace {

constexpr const char* kArmatureFont = "SourceSansPro-Bold.ttf";
constexpr const char* kFiguresSheet = "dev/armature/figures.plist";
constexpr int kCaptionTag = 7;
constexpr int kLoopsBeforeNext = 2;
constexpr float kFigureScale = 1.8f;

// Draws the collision polygons of the figures (in this node's parent's space, white) while visible.
class PolygonOverlay : public KTNode {
public:
    // Keeps a pointer to the layer's vector, not a copy, so figures registered later are drawn too
    // and the vector must outlive this node.
    explicit PolygonOverlay(const std::vector<KTArmature*>* figures) : m_figures(figures) {}
    void draw() override {
        for (KTArmature* figure : *m_figures) figure->drawCollisionPolygons();
    }

private:
    const std::vector<KTArmature*>* m_figures;
};

// A render component made from a JSON component record, as an editor scene file holds it.
extension::KTComRender* renderComponentFor(const char* path) {
    // The path goes into the JSON text unescaped, so it must not contain quotes or backslashes.
    const std::string text = std::string("{\"classname\": \"KTArmature\", \"name\": \"figure\", \"fileData\": {\"path\": \"") +
                             path + "\", \"resourceType\": 0}}";
    rapidjson::Document record;
    record.Parse(text.c_str());
    extension::KTComRender* render = extension::KTComRender::create();
    extension::SerializeRecord serialized;
    serialized.json = &record;
    if (!render || !render->serialize(&serialized)) {
        engineLog("DevArmatureLayer: no figure from \"%s\"", path);
        return nullptr;
    }
    return render;
}

}  // namespace

void DevArmatureLayer::openAtNextFrame() { openDevScreenAtNextFrame(create()); }

// The callbacks are cleared before the release because a figure still held by its parent outlives
// this loop, and a later event would otherwise call into a destroyed layer.
DevArmatureLayer::~DevArmatureLayer() {
    for (KTArmature* figure : m_figures) {
        figure->getAnimation()->setMovementEventCallback(nullptr, nullptr);
        figure->getAnimation()->setFrameEventCallback(nullptr, nullptr);
        figure->release();
    }
}

bool DevArmatureLayer::init() {
    if (!initWithColor(KTColor4B{40, 46, 66, 255})) return false;
    const KTSize win = KTDirector::sharedDirector()->getWinSize();

    // The sheet every figure is cut from (the XML figure lists none of its own).
    KTSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(kFiguresSheet);
    KTArmatureDataManager* manager = KTArmatureDataManager::getInstance();

    // The walker: XML data, which the render component does not take; made by name.
    manager->addArmatureFileInfo("dev/armature/walker.xml");
    if (KTArmature* walker = KTArmature::create("walker")) {
        addFigure(walker, "walker.xml", KTPoint(win.width * 0.28f, win.height * 0.68f), -215.0f);
    }
    // The crane and the crawler: through the render component, each on a holder node.
    const struct {
        const char* path;
        const char* caption;
        KTPoint at;
        float captionBelow;
    } viaComponent[] = {
        {"dev/armature/crane.json", "crane.json", KTPoint(win.width * 0.42f, win.height * 0.4f), -215.0f},
        {"dev/armature/crawler.klb", "crawler.klb", KTPoint(win.width * 0.55f, win.height * 0.18f), -90.0f},
    };
    for (const auto& figure : viaComponent) {
        extension::KTComRender* render = renderComponentFor(figure.path);
        // A figure that cannot be made is left out and the later ones move up an index; nothing
        // relies on a fixed figure count.
        if (!render) continue;
        KTNode* holder = KTNode::create();
        // The holder is never moved, so a figure's position under it can be compared directly with
        // the layer coordinates used in onTouchBegan().
        addChild(holder);
        holder->addComponent(render);  // hangs the armature under the holder
        if (auto* armature = dynamic_cast<KTArmature*>(render->getNode())) {
            addFigure(armature, figure.caption, figure.at, figure.captionBelow);
        }
    }

    m_polygons = new PolygonOverlay(&m_figures);
    m_polygons->setVisible(false);
    addChildAtZ(m_polygons, 10);
    // Drops the reference from new; the child list now keeps the overlay alive, which is why
    // m_polygons can stay a plain pointer and the destructor does not release it.
    m_polygons->release();

    if (KTLabelTTF* help = KTLabelTTF::createWithString("click: next movement   Menu key: collision polygons", kArmatureFont, 24.0f)) {
                help->setPosition(KTPoint(win.width * 0.5f, win.height * 0.96f));
        addChild(help);
    }
    // Runs after the captions exist, since playNext() writes the movement's name into them.
    for (size_t i = 0; i < m_figures.size(); ++i) playNext(i);
    return true;
}

void DevArmatureLayer::onEnter() {
    KTLayerColor::onEnter();
    setTouchMode(kTouchesOneByOne);
    setTouchEnabled(true);
    setKeypadEnabled(true);
}

void DevArmatureLayer::addFigure(KTArmature* armature, const char* caption, const KTPoint& at, float captionBelow) {
    armature->setPosition(at);
    armature->setScale(kFigureScale);
    // The walker comes without a parent and is added here; a figure from a render component
    // already hangs under its holder and must not be added twice.
    if (!armature->getParent()) addChild(armature);
    // Balanced by the release in the destructor.
    armature->retain();
    m_figures.push_back(armature);
    m_nextMovement.push_back(0);
    m_loops.push_back(0);
    armature->getAnimation()->setMovementEventCallback(
        this, static_cast<MovementEventCallback>(&DevArmatureLayer::onMovementEvent));
    armature->getAnimation()->setFrameEventCallback(this,
                                                    static_cast<FrameEventCallback>(&DevArmatureLayer::onFrameEvent));
    if (KTLabelTTF* label = KTLabelTTF::createWithString(caption, kArmatureFont, 26.0f)) {
        label->setPosition(KTPoint(at.x, at.y + captionBelow));
        // The size is read after the push, so the first figure's caption gets tag 7 + 1 = 8;
        // playNext() finds it again as 7 + index + 1.
        label->setTag(kCaptionTag + static_cast<int>(m_figures.size()));
        addChild(label);
    }
}

void DevArmatureLayer::playNext(size_t figure) {
    if (figure >= m_figures.size()) return;
    KTArmatureAnimation* animation = m_figures[figure]->getAnimation();
    const int count = animation->getMovementCount();
    if (count == 0) return;
    // With three movements the indexes run 0, 1, 2, 0. The early return above keeps a figure
    // without movements from dividing by zero here.
    const int index = m_nextMovement[figure] % count;
    m_nextMovement[figure] = (index + 1) % count;
    // Cleared for each start, so a movement begun by a click in the middle of a loop still gets
    // its full two passes.
    m_loops[figure] = 0;
    animation->playByIndex(index);
    engineLog("armature %s: plays %s", m_figures[figure]->getName().c_str(), animation->getCurrentMovementID().c_str());
    if (auto* label = dynamic_cast<KTLabelTTF*>(getChildByTag(kCaptionTag + static_cast<int>(figure) + 1))) {
        const std::string text = m_figures[figure]->getName() + ": " + animation->getCurrentMovementID();
        label->setString(text.c_str());
    }
}

bool DevArmatureLayer::showsCollisionPolygons() const { return m_polygons && m_polygons->isVisible(); }

bool DevArmatureLayer::onTouchBegan(KTTouch* touch, KTEvent*) {
    if (m_figures.empty()) return false;
    const KTPoint at = convertTouchToNodeSpace(touch);
    size_t nearest = 0;
    // A negative best means no figure has been measured yet. On equal distances the earlier figure
    // wins, and there is no distance limit, so a touch anywhere moves some figure on.
    float best = -1.0f;
    for (size_t i = 0; i < m_figures.size(); ++i) {
        const KTPoint p = m_figures[i]->getPosition();
        const float distance = std::hypot(p.x - at.x, p.y - at.y);
        if (best < 0.0f || distance < best) {
            best = distance;
            nearest = i;
        }
    }
    playNext(nearest);
    return true;
}

void DevArmatureLayer::onMenuKey() {
    // m_polygons is null until init() has built the overlay.
    if (m_polygons) m_polygons->setVisible(!m_polygons->isVisible());
}

void DevArmatureLayer::onMovementEvent(KTArmature* armature, int type, const char* movement) {
    static const char* kinds[] = {"start", "complete", "loop complete"};
    // A type outside 0-2 is logged as "start", which keeps the index inside the array.
    engineLog("armature %s: %s %s", armature->getName().c_str(), kinds[type < 0 || type > 2 ? 0 : type], movement);
    for (size_t i = 0; i < m_figures.size(); ++i) {
        if (m_figures[i] != armature) continue;
        // The short circuit means only loop ends are counted: the first pass makes the count 1 and
        // the loop goes on, the second makes it 2 and playNext() takes over and resets it.
        if (type == kMovementComplete || (type == kMovementLoopComplete && ++m_loops[i] >= kLoopsBeforeNext)) {
            playNext(i);
        }
    }
}

// Only logs; key-frame events do not influence which movement plays next.
void DevArmatureLayer::onFrameEvent(KTBone* bone, const char* event, int originFrame, int currentFrame) {
    engineLog("armature %s: event %s on %s (key frame %d, at %d)",
              bone->getArmature() ? bone->getArmature()->getName().c_str() : "", event, bone->getName().c_str(),
              originFrame, currentFrame);
}
