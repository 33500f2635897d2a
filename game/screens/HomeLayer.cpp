#include "game/screens/HomeLayer.h"

#include "scene/KTScene.h"

using namespace kite;

KTScene* HomeLayer::scene() {
    KTScene* scene = KTScene::create();
    HomeLayer* layer = HomeLayer::create();
    if (!scene || !layer) return scene;
    scene->addChildAtZWithTag(layer, kZOrder, kTag);
    return scene;
}

bool HomeLayer::init() { return KTLayer::init(); }
