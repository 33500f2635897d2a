/*
 * Builds a full-screen ad view from an owner's native ad and runs it until it closes. Once the
 * panel, texts and buttons are laid out, up to two pictures are requested; each is uploaded and
 * ends in imageEnded, which counts down m_pendingImages, and at zero setImages shows whatever
 * arrived. Touches are paired through m_pressed, so a press and release on the same button either
 * schedules the close or passes a tap to the ad. Both ways of closing meet in adClose, which
 * m_closed lets run once.
 */
#include "game/services/FbNativeInterstitial.h"

#include <cmath>
#include <vector>

#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "game/core/Sharer.h"
#include "game/ui/ScreenIds.h"
#include "game/ui/ScreenKit.h"
#include "game/services/AdAdapters.h"
#include "game/services/FakeAdNetwork.h"
#include "game/services/FileGetter.h"
#include "platform/KTImage.h"
#include "renderer/KTDrawNode.h"
#include "scene/KTDirector.h"
#include "scene/KTPictureUpload.h"
#include "scene/KTSprite.h"
#include "scene/KTTouch.h"
#include "text/KTLabelTTF.h"

using namespace kite;

namespace {
const char* const kIconName = "fb_native_icon";
const char* const kCoverName = "fb_native_cover";
const KTColor3B kWhite{255, 255, 255};
const KTColor3B kGrey{200, 200, 200};

// The touch is converted into the node's own space, so the test box runs from (0, 0) to the
// content size wherever the node sits; its edges count as inside. A null or detached node is not
// hit.
bool hits(KTNode* node, KTTouch* touch) {
    if (!node || !node->getParent()) return false;
    const KTPoint point = node->convertTouchToNodeSpace(touch);
    const KTSize size = node->getContentSize();
    return point.x >= 0 && point.y >= 0 && point.x <= size.width && point.y <= size.height;
}

// A filled rectangle with rounded corners, its origin at the bottom left.
KTDrawNode* roundedRect(float width, float height, float radius, const KTColor4F& fill) {
    KTDrawNode* shape = KTDrawNode::create();
    if (!shape) return nullptr;
    // Capped at half the shorter side so that neighbouring arcs cannot overlap: a shape 520 x 100
    // allows at most 50, so a radius of 25 stays as it is.
    radius = std::min(radius, std::min(width, height) / 2);
    std::vector<KTPoint> points;
    const KTPoint centres[4] = {KTPoint(width - radius, height - radius), KTPoint(radius, height - radius),
                                KTPoint(radius, radius), KTPoint(width - radius, radius)};
    constexpr int kSteps = 8;
    for (int corner = 0; corner < 4; ++corner) {
        for (int step = 0; step <= kSteps; ++step) {
            // Corner 0 sweeps 0 to 90 degrees at the top right, corner 1 goes on from 90 to 180 at
            // the top left, and so on: 4 x 9 = 36 points, anticlockwise. Joining one arc's end to
            // the next arc's start gives the straight sides.
            const float angle = static_cast<float>((corner + static_cast<float>(step) / kSteps) * M_PI / 2);
            points.push_back(KTPoint(centres[corner].x + radius * std::cos(angle),
                                     centres[corner].y + radius * std::sin(angle)));
        }
    }
    shape->drawPolygon(points.data(), static_cast<int>(points.size()), fill, 0, fill);
    // hits() tests the content size, so it has to match the drawn shape for the button to take
    // taps.
    shape->setContentSize(KTSize(width, height));
    return shape;
}

// Shows a complete picture inside view, fitted into width x height; the view takes the size the
// picture is shown at.
void showIn(KTSprite* view, KTPictureUpload* picture, float width, float height) {
    KTSprite* shown = picture && picture->isComplete() ? picture->createSprite() : nullptr;
    if (!shown) return;
    const KTSize size = shown->getContentSize();
    if (size.width <= 0 || size.height <= 0) return;
    // The smaller ratio keeps the proportions and fits both sides: a 200 x 100 picture in a 120 x
    // 120 box gets min(0.6, 1.2) = 0.6 and shows at 120 x 60.
    const float scale = std::min(width / size.width, height / size.height);
    view->setContentSize(KTSize(size.width * scale, size.height * scale));
    shown->setAnchorPoint(KTPoint(0, 0));
    shown->setScale(scale);
    view->addChild(shown);
}

KTLabelTTF* addLabel(KTNode* parent, const std::string& text, float fontSize, const KTColor3B& ink, float maxWidth,
                     const KTPoint& at, const KTPoint& anchor) {
    KTLabelTTF* label = ScreenKit::label(text.empty() ? " " : text, fontSize, ink);
    if (!label) return nullptr;
    ScreenKit::fitLabel(label, maxWidth);
    label->setAnchorPoint(anchor);
    label->setPosition(at);
    parent->addChild(label);
    return label;
}
}  // namespace

FbNativeInterstitial* FbNativeInterstitial::createWithSize(const KTSize& size, FBInterstitial* owner) {
    auto* view = new FbNativeInterstitial();
    if (view->initWithSize(size, owner)) {
        view->autorelease();
        return view;
    }
    view->release();
    return nullptr;
}

// Uploads are started with this view as their target, so those still held are cancelled before the
// reference taken in onImagePicture is given up.
FbNativeInterstitial::~FbNativeInterstitial() {
    for (KTPictureUpload* picture : m_pictures) {
        if (!picture) continue;
        picture->cancel();
        picture->release();
    }
}

bool FbNativeInterstitial::initWithSize(const KTSize& size, FBInterstitial* owner) {
    FakeFbNativeAd* ad = owner ? owner->nativeAd() : nullptr;
    if (!ad || !KTLayerColor::initWithColorAndSize(KTColor4B{0, 0, 0, 200}, size.width, size.height)) return false;
    m_owner = owner;

    // The panel, centred.
    const float panelWidth = std::max(200.0f, size.width - 80);
    // In a 640 x 960 window the panel is 560 wide and min(800, 780) = 780 high, which puts it at
    // (40, 90).
    const float panelHeight = std::min(size.height - 160, 780.0f);
    KTLayerColor* panel = KTLayerColor::createWithColorAndSize(KTColor4B{40, 40, 48, 255}, panelWidth, panelHeight);
    if (!panel) return false;
    panel->setPosition(KTPoint((size.width - panelWidth) / 2, (size.height - panelHeight) / 2));
    addChild(panel);
    m_panel = panel;

    // Cover at the top, icon below it at the left beside the title and the source.
    const float inner = panelWidth - 40;
    m_cover = KTSprite::create();
    m_icon = KTSprite::create();
    if (!m_cover || !m_icon) return false;
    m_cover->setPosition(KTPoint(panelWidth / 2, panelHeight - 20 - 160));
    panel->addChild(m_cover);
    m_icon->setPosition(KTPoint(20 + 60, panelHeight - 360 - 70));
    panel->addChild(m_icon);
    const float textLeft = 20 + 120 + 20;
    m_title = addLabel(panel, ad->title, 40, kWhite, panelWidth - textLeft - 20, KTPoint(textLeft, panelHeight - 380),
                       KTPoint(0, 1));
    m_source = addLabel(panel, ad->socialContext, 28, kGrey, panelWidth - textLeft - 20,
                        KTPoint(textLeft, panelHeight - 440), KTPoint(0, 1));
    m_detail = addLabel(panel, ad->body, 28, kWhite, inner, KTPoint(20, panelHeight - 520), KTPoint(0, 1));
    if (!m_title || !m_source || !m_detail) return false;

    // The action button, rounded, at the bottom; its label stays inside it.
    KTDrawNode* action = roundedRect(inner, 100, kActionRadius, KTColor4F{0.26f, 0.4f, 0.7f, 1});
    if (!action) return false;
    action->setPosition(KTPoint(20, 30));
    panel->addChild(action);
    m_action = action;
    m_actionLabel = addLabel(action, ad->callToAction, 40, kWhite, inner - 2 * kActionRadius,
                             KTPoint(inner / 2, 50), KTPoint(0.5f, 0.5f));
    if (!m_actionLabel) return false;

    // The close button in the top-right corner of the window.
    KTLayerColor* close = KTLayerColor::createWithColorAndSize(KTColor4B{255, 255, 255, 255}, 80, 80);
    if (!close) return false;
    close->setPosition(KTPoint(size.width - 100, size.height - 100));
    addChild(close);
    m_close = close;
    addLabel(close, "X", 48, KTColor3B{0, 0, 0}, 80, KTPoint(40, 40), KTPoint(0.5f, 0.5f));

    setTouchMode(kTouchesOneByOne);
    setTouchPriority(TouchPriority::kPopup);
    setTouchEnabled(true);
    // Comes last because a refused address is answered inside this call, and setImages needs the
    // panel, icon and cover in place.
    fetchImages(ad->iconUrl, ad->coverUrl);
    return true;
}

void FbNativeInterstitial::fetchImages(const std::string& iconUrl, const std::string& coverUrl) {
    // Both requests are counted before either is sent. With two refused addresses the count goes
    // 2, 1, 0 and setImages runs once; counting them one by one would reach 0 after the first
    // answer.
    m_pendingImages = (iconUrl.empty() ? 0 : 1) + (coverUrl.empty() ? 0 : 1);
    if (m_pendingImages == 0) return;
    // The download cache holds this view until each answer has come (perhaps at once).
    FileGetter* files = Sharer::sharedSharer()->getFileGetter();
    if (!iconUrl.empty()) {
        files->getPicture(iconUrl, kIconName, this, http_picture_selector(FbNativeInterstitial::onImagePicture));
    }
    if (!coverUrl.empty()) {
        files->getPicture(coverUrl, kCoverName, this, http_picture_selector(FbNativeInterstitial::onImagePicture));
    }
}

void FbNativeInterstitial::onImagePicture(const std::string& name, KTImage* image) {
    if (m_pendingImages == 0) return;
    const int slot = name == kIconName ? 0 : name == kCoverName ? 1 : -1;
    KTPictureUpload* upload = slot >= 0 && !m_pictures[slot] ? KTPictureUpload::create(image) : nullptr;
    if (!upload) {
        if (!image) engineLog("ads: the native ad's image %s did not arrive", loggableText(name).c_str());
        // A picture that yields no upload still counts as ended; otherwise the count would stay
        // above zero and the other picture would not be shown.
        imageEnded();
        return;
    }
    upload->retain();
    // Stored before the start because onPictureUploaded finds a failed upload by comparing it with
    // the slots.
    m_pictures[slot] = upload;
    upload->start(this, callfuncO_selector(FbNativeInterstitial::onPictureUploaded));
}

void FbNativeInterstitial::onPictureUploaded(KTObject* upload) {
    for (KTPictureUpload*& picture : m_pictures) {
        // Empty slots and the other picture are passed over. picture is a reference, so setting it
        // to null below empties the slot itself and the destructor does not release it again.
        if (picture != upload || !picture->hasFailed()) continue;
        engineLog("ads: the native ad's image could not be made into textures");
        picture->release();
        picture = nullptr;
    }
    imageEnded();
}

void FbNativeInterstitial::imageEnded() {
    if (m_pendingImages > 0 && --m_pendingImages == 0) setImages();
}

void FbNativeInterstitial::setImages() {
    showIn(m_icon, m_pictures[0], 120, 120);
    showIn(m_cover, m_pictures[1], m_panel->getContentSize().width - 40, 320);
}

bool FbNativeInterstitial::onTouchBegan(KTTouch* touch, KTEvent*) {
    // Claimed always: nothing under the ad gets a touch while it is up.
    m_pressed = nullptr;
    if (m_closed) return true;
    if (hits(m_close, touch)) m_pressed = m_close;
    if (hits(m_action, touch)) m_pressed = m_action;
    return true;
}

void FbNativeInterstitial::onTouchEnded(KTTouch* touch, KTEvent*) {
    KTNode* pressed = m_pressed;
    m_pressed = nullptr;
    // Sliding off the button before letting go cancels the press.
    if (m_closed || !pressed || !hits(pressed, touch)) return;
    if (pressed == m_close) {
        // Not inside the touch handler: the dispatcher still holds this view.
        setTouchEnabled(false);
        // With no delay the close comes from the scheduler soon after; touch is already off, so no
        // second press can get in between.
        scheduleOnce(schedule_selector(FbNativeInterstitial::closeSoon), 0);
        return;
    }
    // The native ad takes the taps of the view registered with it.
    FakeFbNativeAd* ad = m_owner ? m_owner->nativeAd() : nullptr;
    if (ad && ad->registeredView() == m_action) ad->handleTap();
}

void FbNativeInterstitial::closeSoon(float) { adClose(); }

void FbNativeInterstitial::adClose() {
    if (m_closed) return;
    // Set before the owner is told, so that a call coming back here from viewClosed returns at
    // once.
    m_closed = true;
    setTouchEnabled(false);
    // The owner and the parent may both drop their references below; this one keeps the view alive
    // until the last line.
    retain();
    FBInterstitial* owner = m_owner;
    m_owner = nullptr;
    if (owner) owner->viewClosed(this);
    engineLog("facebook adClose");
    if (FakeAdNetwork* network = FakeAdNetwork::active()) network->record("facebook adClose", "");
    removeFromParentWithCleanup(true);
    release();
}
