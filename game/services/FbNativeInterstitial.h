#pragma once
// FbNativeInterstitial: the full-screen view of a Facebook native ad (FBInterstitial): a dimmed
// window with a close button and a panel (the background view) that holds the cover image (the
// background image view), the icon, the title, the source (the ad's social context), the detail
// (its body) and the action button (its call to action, rounded with a radius of 25). The icon
// and the cover are fetched through the download cache when the ad gives their addresses and
// made into textures a strip a frame; once both have ended the two images are set together (a
// failed one stays empty), each as a picture sprite inside its view. The
// action button is the view the native ad takes taps from; the close button, and Escape, close
// the view.
//
// Ownership: the FBInterstitial retains it while it is shown and forgets it once it has closed;
// a pending download holds it until its answer has come; a picture still uploading is cancelled
// when the view goes. Main thread only.

#include <string>

#include "game/ui/BackKey.h"
#include "scene/KTLayer.h"

namespace kite {
class KTImage;
class KTLabelTTF;
class KTNode;
class KTObject;
class KTPictureUpload;
class KTSprite;
class KTTouch;
}  // namespace kite

class FBInterstitial;

class FbNativeInterstitial : public kite::KTLayerColor, public BackKeyTarget {
public:
    static constexpr int kTag = 7403;
    static constexpr float kActionRadius = 25;

    // A view of the size (design units) showing the loaded native ad of owner; null without one.
    static FbNativeInterstitial* createWithSize(const kite::KTSize& size, FBInterstitial* owner);
    ~FbNativeInterstitial() override;

    // Tells the owner the ad did dismiss, logs "facebook adClose" and removes the view.
    void adClose();
    // Escape: the close button.
    void goBack() override { adClose(); }
    // The owner goes first: closing tells nobody.
    void forgetOwner() { m_owner = nullptr; }

    kite::KTNode* getCloseButton() const { return m_close; }
    kite::KTSprite* getBackgroundImageView() const { return m_cover; }
    kite::KTSprite* getIconView() const { return m_icon; }
    kite::KTLabelTTF* getTitleLabel() const { return m_title; }
    kite::KTLabelTTF* getSourceLabel() const { return m_source; }
    kite::KTLabelTTF* getDetailLabel() const { return m_detail; }
    kite::KTNode* getActionButton() const { return m_action; }
    kite::KTLabelTTF* getActionLabel() const { return m_actionLabel; }
    kite::KTNode* getBackgroundView() const { return m_panel; }
    // Both images have been fetched and uploaded, or have failed (or there was none).
    bool imagesSettled() const { return m_pendingImages == 0; }

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    void onTouchEnded(kite::KTTouch* touch, kite::KTEvent* event) override;

private:
    FbNativeInterstitial() = default;
    bool initWithSize(const kite::KTSize& size, FBInterstitial* owner);
    void fetchImages(const std::string& iconUrl, const std::string& coverUrl);
    void onImagePicture(const std::string& name, kite::KTImage* image);
    void onPictureUploaded(kite::KTObject* upload);
    void imageEnded();
    void setImages();
    void closeSoon(float dt);

    FBInterstitial* m_owner = nullptr;  // weak: it clears this before it goes
    kite::KTNode* m_panel = nullptr;    // the children below are the view's own
    kite::KTNode* m_close = nullptr;
    kite::KTSprite* m_cover = nullptr;
    kite::KTSprite* m_icon = nullptr;
    kite::KTLabelTTF* m_title = nullptr;
    kite::KTLabelTTF* m_source = nullptr;
    kite::KTLabelTTF* m_detail = nullptr;
    kite::KTNode* m_action = nullptr;
    kite::KTLabelTTF* m_actionLabel = nullptr;
    kite::KTPictureUpload* m_pictures[2] = {};  // icon, cover: retained
    int m_pendingImages = 0;
    kite::KTNode* m_pressed = nullptr;
    bool m_closed = false;
};
