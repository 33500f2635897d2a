#include "game/dev/DevScreen.h"

#include "base/KTArray.h"
#include "scene/KTDirector.h"
#include "scene/KTScene.h"
#include "scene/KTScheduler.h"

using namespace kite;

namespace {

constexpr int kZOrder = 1000;

// Holds the new screen until a scene runs, then puts it in place of the screens there and goes.
class DevScreenOpener : public KTObject {
public:
    explicit DevScreenOpener(KTNode* layer) : m_layer(layer) { m_layer->retain(); }
    ~DevScreenOpener() override { m_layer->release(); }
    void attach(float) {
        KTScene* scene = KTDirector::sharedDirector()->getRunningScene();
        if (!scene) return;
        KTArray* children = scene->getChildren();
        for (uint32_t i = 0; children && i < children->count(); ++i) {
            static_cast<KTNode*>(children->objectAtIndex(i))->setVisible(false);
        }
        scene->addChildAtZ(m_layer, kZOrder);
        KTDirector::sharedDirector()->getScheduler()->unscheduleSelector(schedule_selector(DevScreenOpener::attach),
                                                                         this);
        autorelease();  // not while the scheduler is still in this call
    }

private:
    KTNode* m_layer;
};

}  // namespace

void openDevScreenAtNextFrame(KTNode* layer) {
    if (!layer) return;
    auto* opener = new DevScreenOpener(layer);  // lets itself go once the layer is in
    KTDirector::sharedDirector()->getScheduler()->scheduleSelector(schedule_selector(DevScreenOpener::attach), opener,
                                                                   0.0f, false);
}
