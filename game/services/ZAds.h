#pragma once
// The makers' own cross-promotion: one full-screen ad for another of their apps, offered by
// their ad server ("api/zads" through the game-server requester), checked against what the
// player has installed and its expiry, its image downloaded through the download cache and
// shown full-screen; a tap opens the app's store page or its link.
//
// ZAds (made by GameServices on the service locator's first request; the locator owns it) owns
// the interstitial, applies the frequency setting ("ZADS_FREQUENCE": 0 never, 1 at most once a
// day on which no ad was shown, else no limit) and turns each step into an analytics event. The
// game's per-round ad check only clears the pending show; the promotion starts only when the
// service setting "own_promotion" makes the home screen ask for it (startFromHome).
//
// Every field of a reply is checked before use: "imageUrl" must be https (or http to this
// machine), "url" http or https of at most 2048 characters, "appid" a plain store id; a field
// that fails counts as absent. "game" must be a URL scheme (optionally with "://" and a short
// path), or there is no ad. "expire" is 64-bit seconds. Main thread only.

#include <cstdint>
#include <map>
#include <string>

#include "base/KTTypes.h"
#include "game/ui/BackKey.h"
#include "game/ui/ScreenIds.h"
#include "scene/KTLayer.h"

namespace kite {
class KTDictionary;
class KTImage;
class KTObject;
class KTPictureUpload;
class KTSprite;
class KTTouch;
namespace extension {
class ZHttpExtraInfo;
}
}  // namespace kite

class ZAdsInterstitial;
class ZAdsInterstitialLayer;

class ZAdsInterstitialDelegate {
public:
    // The ad and its image are ready (true), or the cycle ended without an ad (false).
    virtual void onAdLoaded(ZAdsInterstitial* ad, bool success) = 0;
    virtual void onAdShown(ZAdsInterstitial* ad) = 0;
    // The advertised app is installed, or was installed before.
    virtual void onAdAppInstalled(ZAdsInterstitial* ad) = 0;
    virtual void onAdClosed(ZAdsInterstitial* ad) = 0;
    virtual void onAdClicked(ZAdsInterstitial* ad) = 0;
    virtual void onAdImageFailed(ZAdsInterstitial* ad, const std::string& localName) = 0;
    // The server answered with "error" 0 (true) or not.
    virtual void onAdRequestDone(bool got) = 0;

protected:
    ~ZAdsInterstitialDelegate() = default;
};

class ZAds : public kite::KTObject, public ZAdsInterstitialDelegate {
public:
    static constexpr const char* kFrequencyKey = "ZADS_FREQUENCE";
    static constexpr const char* kShownDayKey = "ZAD_POP";

    ZAds() = default;
    ~ZAds() override;

    // Clears the pending show; then, when the frequency allows, create is true and there is no
    // interstitial yet, makes one and asks the server for an ad.
    void requestInterstitial(bool create);
    // The home screen's start (with "own_promotion" on): requestInterstitial(true) and, when
    // the frequency allows, the ad is shown as soon as it is ready.
    void startFromHome();
    // With an interstitial and a pending show: shows a loaded ad (the pending show ends when it
    // did), else asks for the ad again.
    void showIfReady();
    // Whether the frequency setting allows an ad today.
    bool isAllowedToday() const;

    bool isShowPending() const { return m_showPending; }
    void setShowPending(bool pending) { m_showPending = pending; }
    ZAdsInterstitial* getInterstitial() const { return m_interstitial; }

    void onAdLoaded(ZAdsInterstitial* ad, bool success) override;
    void onAdShown(ZAdsInterstitial* ad) override;
    void onAdAppInstalled(ZAdsInterstitial* ad) override;
    void onAdClosed(ZAdsInterstitial* ad) override;
    void onAdClicked(ZAdsInterstitial* ad) override;
    void onAdImageFailed(ZAdsInterstitial* ad, const std::string& localName) override;
    void onAdRequestDone(bool got) override;

private:
    ZAdsInterstitial* m_interstitial = nullptr;  // owned
    bool m_showPending = false;
};

class ZAdsInterstitial : public kite::KTObject {
public:
    static constexpr int kMaxLinkLength = 2048;
    static constexpr size_t kMaxKeyLength = 128;

    // A new object (not autoreleased) asking for ads of that unit, language and size.
    static ZAdsInterstitial* create(const std::string& unit, const std::string& lang, const kite::KTSize& size,
                                    const std::string& channel, const std::string& version,
                                    ZAdsInterstitialDelegate* delegate);
    ~ZAdsInterstitial() override;
    void setRequestParams(const std::string& unit, const std::string& lang, const kite::KTSize& size,
                          const std::string& channel, const std::string& version);

    // Asks the server (unless it said it has no ads); without force a kept ad only has its
    // image loaded again.
    void requestAd(bool force);
    void onAdReply(kite::extension::ZHttpExtraInfo* info, kite::KTDictionary* reply);
    void loadAdImage();
    // The ad's picture, decoded on a worker (null when it could not be had). It is made into
    // textures a strip a frame; the ad is loading until the last strip is in.
    void onAdPicture(const std::string& localName, kite::KTImage* image);
    // The picture's last strip is in, or a strip failed.
    void onPictureUploaded(kite::KTObject* upload);
    bool hasImage() const;
    // Slides the ad in; false when one is on screen, there is no image or no running scene.
    bool show();
    // The kept ad's "id" as an int; 0 without one.
    int getAdId() const;
    // Opens the ad's store page ("appid") or else its link ("url"); nothing when neither is
    // usable.
    void onAdTapped();
    // The layer reports that it has gone: the image is dropped, the ad is kept.
    void onLayerGone();
    // The layer is destroyed: only the pointer to it is dropped.
    void forgetLayer(ZAdsInterstitialLayer* layer) {
        if (m_layer == layer) m_layer = nullptr;
    }
    void onLayerClosing();
    void forgetDelegate() { m_delegate = nullptr; }

    const std::map<std::string, std::string>& params() const { return m_params; }
    kite::KTDictionary* reply() const { return m_reply; }
    // The ad's picture: complete once hasImage, still uploading while isLoading.
    kite::KTPictureUpload* picture() const { return m_picture; }
    ZAdsInterstitialLayer* layer() const { return m_layer; }
    bool isLoading() const { return m_loading; }

    // ---- rules on reply fields ----
    // "zad<id>.png" when the lower-cased URL contains ".png", else "zad<id>.jpg".
    static std::string imageName(int id, const std::string& imageUrl);
    // https with a host, or http to this machine; "" otherwise.
    static std::string checkedImageUrl(kite::KTObject* value);
    // http or https, at most 2048 characters, no blanks or control characters; "" otherwise.
    static std::string checkedLink(kite::KTObject* value);
    // A plain store id; "" otherwise.
    static std::string checkedStoreId(kite::KTObject* value);
    // A URL scheme [a-z][a-z0-9+.-]{0,31}, optionally followed by "://" and a path of at most 64
    // characters of [A-Za-z0-9._~/-] without "..".
    static bool isGameScheme(const std::string& game);
    // Seconds since the epoch from a number (or a decimal text), saturated to 64 bits; 0 when
    // absent or not a number.
    static int64_t expirySeconds(kite::KTObject* value);

    // The process-wide state: the id of the last ad offered ("0" at start) and whether the
    // server said it has no ads.
    static const std::string& lastId();
    static bool serverHasNoAds();
    static void resetProcessState();

private:
    ZAdsInterstitial() = default;
    void failed();
    void dropPicture();

    std::map<std::string, std::string> m_params;
    kite::KTDictionary* m_reply = nullptr;  // retained
    kite::KTPictureUpload* m_picture = nullptr;  // retained
    std::string m_pictureName;                   // the stored file it came from
    bool m_loading = false;
    ZAdsInterstitialDelegate* m_delegate = nullptr;  // not retained
    ZAdsInterstitialLayer* m_layer = nullptr;         // not retained (the running scene holds it)
};

class ZAdsInterstitialLayer : public kite::KTLayerColor, public BackKeyTarget {
public:
    static constexpr int kTag = 999;  // tag in the running scene (z ScreenZ::kOwnPromotion)
    static constexpr int kTouchPriority = TouchPriority::kPromotion;

    // Added to the running scene (autoreleased); null without a running scene or a complete
    // picture.
    static ZAdsInterstitialLayer* create(ZAdsInterstitial* interstitial, kite::KTPictureUpload* picture);
    // A layer that goes without closing (its scene ends) still lets the interstitial know.
    ~ZAdsInterstitialLayer() override;
    void slideIn(bool animated);
    // Tells the interstitial, then slides out (animated) or goes; the layer leaves the scene on
    // a later frame either way.
    void close(bool animated);
    // Escape: the close button (still taken while the layer slides out, so that it reaches
    // nothing under the ad).
    void goBack() override { close(true); }
    // The interstitial goes first: the layer reports to nobody.
    void forgetInterstitial() { m_interstitial = nullptr; }

    kite::KTSprite* getImage() const { return m_image; }
    kite::KTSprite* getValidate() const { return m_validate; }
    kite::KTSprite* getCloseButton() const { return m_close; }
    bool isClosing() const { return m_closing; }

    bool onTouchBegan(kite::KTTouch* touch, kite::KTEvent* event) override;
    void onTouchEnded(kite::KTTouch* touch, kite::KTEvent* event) override;

private:
    ZAdsInterstitialLayer() = default;
    bool initWithPicture(kite::KTPictureUpload* picture);
    void finish();

    ZAdsInterstitial* m_interstitial = nullptr;  // not retained
    kite::KTSprite* m_image = nullptr;           // children
    kite::KTSprite* m_validate = nullptr;
    kite::KTSprite* m_close = nullptr;
    bool m_closing = false;
};
