// The mediation adapters over the scripted kits of their networks, and the placeholder network's
// mediation: entries in order, failures and time-outs moving on, the second-account setting.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/services/AdAdapters.h"
#include "game/services/AdsGoogle.h"
#include "game/services/FakeAdNetwork.h"
#include "game/services/InternalDelegate.h"
#include "game/services/PlatformServices.h"
#include "game/services/ServiceSettings.h"
#include "scene/KTDirector.h"
#include "scene/KTScheduler.h"
#include "tests/game/GameDataTest.h"

using namespace kite;

namespace {

// What an adapter tells the ad network, one word per callback.
class Heard : public CustomEventBannerDelegate, public CustomEventInterstitialDelegate {
public:
    // The comma expression notes the word and keeps the view in one statement. The pointer is only
    // borrowed, so it can be compared but says nothing about who frees the view.
    void customBannerReceived(CustomEventBanner*, KTNode* v) override { add("received"), view = v; }
    void customBannerFailed(CustomEventBanner*, const std::string&) override { add("failed"); }
    void customBannerWillPresent(CustomEventBanner*) override { add("will present"); }
    void customBannerWillDismiss(CustomEventBanner*) override { add("will dismiss"); }
    void customBannerDidDismiss(CustomEventBanner*) override { add("did dismiss"); }
    void customBannerWillLeaveApplication(CustomEventBanner*) override { add("will leave"); }
    void customBannerClicked(CustomEventBanner*) override { add("click"); }
    void customInterstitialReceived(CustomEventInterstitial*) override { add("received"); }
    void customInterstitialFailed(CustomEventInterstitial*, const std::string&) override { add("failed"); }
    void customInterstitialWillPresent(CustomEventInterstitial*) override { add("will present"); }
    void customInterstitialWillDismiss(CustomEventInterstitial*) override { add("will dismiss"); }
    void customInterstitialDidDismiss(CustomEventInterstitial*) override { add("did dismiss"); }
    void customInterstitialWillLeaveApplication(CustomEventInterstitial*) override { add("will leave"); }

    // Reading empties the record, so an expectation covers just the callbacks since the previous
    // take(). A result left untaken would show up in front of the next one. The view is not reset
    // here.
    std::string take() {
        std::string all = words;
        words.clear();
        return all;
    }
    KTNode* view = nullptr;

private:
    // Joins the words with single spaces and none in front: "will present" after "received" gives
    // "received will present". The expected strings of the tests depend on this form and on the
    // order of the callbacks.
    void add(const char* word) { words += words.empty() ? word : std::string(" ") + word; }
    std::string words;
};

using Calls = std::vector<std::string>;

// The tests act on an adapter or on the wrapper, call run() to let the scheduler deliver what is
// due, then compare what was recorded. Adapter tests read m_heard.take(), network tests
// takeCalls(); both empty their record.
class AdMediationTest : public test::GameDataTest {
protected:
    void SetUp() override {
        KTDirector::sharedDirector();  // lives for the whole program, not counted as the test's
        GameDataTest::SetUp();
        settings()->setText("ad_banner_phone", "banner");
        settings()->setText("ad_interstitial_phone", "full");
        settings()->setText("ad_second_interstitial_configure", "second-config");
        settings()->setText("ad_second_interstitial", "second");
        network();  // the placeholder network and its kits start here
    }

    ServiceSettings* settings() { return ServiceSettings::shared(); }
    // The cast is unchecked: it holds only while the platform services hand out the placeholder
    // network.
    FakeAdNetwork* network() { return static_cast<FakeAdNetwork*>(PlatformServices::shared()->adNetwork()); }
    // Advances the scheduler by hand, so no test waits in real time. With run(0) no time passes,
    // but a tick still happens, and that is enough for the kits' load answers in these tests.
    void run(float seconds) { KTDirector::sharedDirector()->getScheduler()->update(seconds); }
    // The entries are a JSON array, pasted in as the value of "ad_mediation". ASSERT_TRUE needs a
    // void function and on failure leaves only this helper; the calling test carries on.
    void mediate(const std::string& entries) {
        ASSERT_TRUE(settings()->parse(R"({"ad_mediation":)" + entries + "}", nullptr));
    }
    // The network's record since the last look, the kits' own lines left out unless wanted.
    Calls takeCalls(bool kits = false) {
        Calls calls;
        for (const std::string& call : network()->calls()) {
            // rfind with position 0 matches only at the start of a line. "inmobi initialize
            // bad-app" counts as a kit's line, while "mediate InmobiBanner banner" stays with the
            // network's own.
            const bool kit = call.rfind("inmobi ", 0) == 0 || call.rfind("gdt ", 0) == 0 ||
                             call.rfind("facebook ", 0) == 0 || call.rfind("mobilecore ", 0) == 0;
            if (kits || !kit) calls.push_back(call);
        }
        // Clears the kits' lines too, even when they were left out of the result, so a later
        // takeCalls(true) cannot bring them back.
        network()->clearCalls();
        return calls;
    }
    // Gives "absent" for a missing key, which keeps it apart from a stored 0.
    static std::string stored() {
        long long value = 0;
        if (!PlatformServices::shared()->defaults()->integer(AdsGoogle::kShareKey, &value)) return "absent";
        return std::to_string(value);
    }

    // The adapters get a plain pointer to this recorder. As a fixture member it outlives the
    // adapters, which are locals of the test bodies.
    Heard m_heard;
    // The text given here comes back as the "tp-ver" parameter of the InMobi requests.
    const CustomEventRequest m_request{"sdk-7.1"};
};

// Sets the delegate before the caller can make a request, because an adapter may answer from
// within the request itself, as MobileCore does when an interstitial is ready. An unknown class
// gives null, which callers must not dereference.
std::unique_ptr<CustomEventBanner> banner(const char* className, Heard* heard) {
    auto adapter = MediationRegistry::createBanner(className);
    if (adapter) adapter->setDelegate(heard);
    return adapter;
}

std::unique_ptr<CustomEventInterstitial> interstitial(const char* className, Heard* heard) {
    auto adapter = MediationRegistry::createInterstitial(className);
    if (adapter) adapter->setDelegate(heard);
    return adapter;
}

// A name is valid for one kind only: asking for "InmobiBanner" as an interstitial gives null. The
// lookup is also case-sensitive, so "inmobiinterstitial" finds nothing.
TEST_F(AdMediationTest, TheRegistryKnowsTheSixClassesByKind) {
    for (const char* name : {"InmobiBanner", "GdtBanner"}) {
        EXPECT_NE(MediationRegistry::createBanner(name), nullptr) << name;
        EXPECT_EQ(MediationRegistry::createInterstitial(name), nullptr) << name;
    }
    for (const char* name : {"InmobiInterstitial", "GdtInterstitial", "FBInterstitial", "MobileCoreInterstitial"}) {
        EXPECT_NE(MediationRegistry::createInterstitial(name), nullptr) << name;
        EXPECT_EQ(MediationRegistry::createBanner(name), nullptr) << name;
    }
    EXPECT_EQ(MediationRegistry::createInterstitial("inmobiinterstitial"), nullptr);
    EXPECT_EQ(MediationRegistry::createBanner(""), nullptr);
}

// The size must match a table entry: 728 x 90 gives code 11, while 768 x 90, equally high but
// wider, gets no kit banner and no callback, not even a failure.
TEST_F(AdMediationTest, InmobiBannersHaveCodesForFiveSizesAndBothRequestsCarryTheExtraParameters) {
    const std::map<std::string, std::string> extra{{"tp", "c_admob_ce"}, {"tp-ver", "sdk-7.1"}};
    const struct {
        float width, height;
        int code;  // 0: no banner, no answer
    } cases[] = {{320, 50, 15}, {300, 250, 10}, {728, 90, 11}, {468, 60, 12}, {120, 600, 13}, {768, 90, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto adapter = banner("InmobiBanner", &m_heard);
        adapter->requestBanner(c.width, c.height, "inmobi-app", "", m_request);
        // The kit's banner already exists when the request returns; its answer comes with the tick
        // below. The static_cast relies on the class name passed to banner() above.
        FakeInmobiBanner* kit = static_cast<InmobiBanner*>(adapter.get())->sdkBanner();
        run(0);
        if (c.code == 0) {
            EXPECT_EQ(kit, nullptr);
            EXPECT_EQ(m_heard.take(), "");
            continue;
        }
        ASSERT_NE(kit, nullptr);
        EXPECT_EQ(kit->sizeCode(), c.code);
        EXPECT_FLOAT_EQ(kit->width(), c.width);
        EXPECT_FLOAT_EQ(kit->height(), c.height);
        EXPECT_EQ(kit->refreshInterval, -1);
        EXPECT_EQ(kit->additionalParameters, extra);
        EXPECT_EQ(m_heard.take(), "received");
        EXPECT_EQ(m_heard.view, kit->view());
        // The kit's events, one by one.
        kit->delegate->inmobiBannerWillPresent();
        kit->delegate->inmobiBannerWillDismiss();
        kit->delegate->inmobiBannerDidDismiss();
        kit->delegate->inmobiBannerWillLeaveApplication();
        kit->delegate->inmobiBannerInteraction();
        // The six events are read back as one string, which checks their order as well as their
        // mapping. An interaction is heard as "click", and the error text is not recorded.
        kit->delegate->inmobiBannerFailed("x");
        EXPECT_EQ(m_heard.take(), "will present will dismiss did dismiss will leave click failed");
    }

    auto adapter = interstitial("InmobiInterstitial", &m_heard);
    adapter->requestInterstitial("inmobi-app", "", m_request);
    FakeInmobiInterstitial* kit = static_cast<InmobiInterstitial*>(adapter.get())->sdkInterstitial();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->additionalParameters, extra);
    run(0);
    EXPECT_EQ(m_heard.take(), "received");
    // Presenting without a window gives "will present" and the first "failed". The tap below adds
    // no word, and the second "failed" comes from the load failure sent by hand.
    adapter->presentFromRoot(nullptr);  // no window to show it in
    kit->delegate->inmobiInterstitialTapped();
    kit->delegate->inmobiInterstitialFailedToLoad("x");
    EXPECT_EQ(m_heard.take(), "will present failed failed");
    // InMobi starts once for the whole run.
    EXPECT_EQ(FakeInmobi::initializations(), 1);
}

// Everything after the first comma belongs to the placement, so "k,p,x" gives key "k" and
// placement "p,x". An empty key, as in ",p", still makes a request; a missing comma does not.
TEST_F(AdMediationTest, GdtParametersSplitAtTheFirstComma) {
    const struct {
        const char* parameter;
        const char* key;  // null: no request, no answer
        const char* placement;
    } cases[] = {{"k,p,x", "k", "p,x"}, {"k,p", "k", "p"}, {",p", "", "p"}, {"kp", nullptr, nullptr}, {"", nullptr, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        auto bannerAdapter = banner("GdtBanner", &m_heard);
        auto fullAdapter = interstitial("GdtInterstitial", &m_heard);
        bannerAdapter->requestBanner(728, 90, c.parameter, "", m_request);
        // The label here differs from kShareLabel, so the parameter is read as key and placement
        // and not as a share.
        fullAdapter->requestInterstitial(c.parameter, "gdt", m_request);
        FakeGdtBannerView* view = static_cast<GdtBanner*>(bannerAdapter.get())->sdkBanner();
        FakeGdtInterstitial* full = static_cast<GdtInterstitial*>(fullAdapter.get())->sdkInterstitial();
        run(0);
        // Without a comma both adapters stay silent instead of reporting a failure. The network
        // can then move on only through its time-out, which the last test makes use of.
        if (!c.key) {
            EXPECT_EQ(view, nullptr);
            EXPECT_EQ(full, nullptr);
            EXPECT_EQ(m_heard.take(), "");
            continue;
        }
        ASSERT_NE(view, nullptr);
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(view->appKey(), c.key);
        EXPECT_EQ(view->placement(), c.placement);
        EXPECT_EQ(full->appKey(), c.key);
        EXPECT_EQ(full->placement(), c.placement);
        // One banner size whatever was asked; no refresh before 120 s, no location, no close button.
        EXPECT_FLOAT_EQ(view->width(), 320);
        EXPECT_FLOAT_EQ(view->height(), 50);
        EXPECT_EQ(view->refreshInterval, 120);
        EXPECT_FALSE(view->locationEnabled);
        EXPECT_FALSE(view->showsCloseButton);
        EXPECT_FALSE(full->locationEnabled);
        // Both adapters report to the same recorder, hence one "received" for the banner and one
        // for the interstitial.
        EXPECT_EQ(m_heard.take(), "received received");
        // The kits' events: memory warnings and did present are not passed on.
        view->delegate->gdtBannerDidPresent();
        view->delegate->gdtBannerMemoryWarning();
        view->delegate->gdtBannerDidDismiss();
        view->delegate->gdtBannerWillLeaveApplication();
        // The two kits differ here: the banner's did present is heard as "will present", while the
        // interstitial's adds no word. The fourth word, the second "will leave", comes from the
        // interstitial entering the background.
        full->delegate->gdtInterstitialDidPresent();
        full->delegate->gdtInterstitialApplicationWillEnterBackground();
        full->delegate->gdtInterstitialFailed();
        EXPECT_EQ(m_heard.take(), "will present did dismiss will leave will leave failed");
    }
}

// With this label the parameter is a whole number held to 0 to 100: "250" is stored as 100, "-4"
// as 0, and a number too long for any integer type as 100. Text that is not a whole number, such
// as "30.5", leaves no stored value.
TEST_F(AdMediationTest, TheLabel677121StoresTheClampedShareAndDropsTheWrappersInterstitial) {
    InternalDelegate::sharedDelegate()->initAdsAdmob();
    AdsGoogle* wrapper = InternalDelegate::sharedDelegate()->adsGoogle();
    const struct {
        const char* parameter;
        const char* stored;
    } cases[] = {{"30", "30"}, {"250", "100"}, {"-4", "0"}, {"0", "0"},
                 {"abc", "absent"}, {"30", "30"}, {"30.5", "absent"}, {"99999999999999999999999", "100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        // Loads again in each round because the adapter's request drops the wrapper's
        // interstitial. The assertion below makes sure there was one to drop, or the later null
        // check would prove nothing.
        wrapper->configerBannerId("banner", "full", 2, true);  // loads the configuration unit
        ASSERT_NE(wrapper->interstitial(), nullptr);
        auto adapter = interstitial("GdtInterstitial", &m_heard);
        adapter->requestInterstitial(c.parameter, GdtInterstitial::kShareLabel, m_request);
        // Checked before any tick: the share is stored and the interstitial dropped within the
        // request itself. In the table "abc" and "30.5" follow rounds that stored a number, so
        // "absent" shows that the old value is gone.
        EXPECT_EQ(stored(), c.stored);
        EXPECT_EQ(wrapper->interstitial(), nullptr);
        EXPECT_EQ(static_cast<GdtInterstitial*>(adapter.get())->sdkInterstitial(), nullptr);
        run(0);
        EXPECT_EQ(m_heard.take(), "");
    }

    // From the ad server: the configuration unit's entry drops the very interstitial it serves;
    // the request ends there, without a time-out later.
    mediate(R"([{"unit":"second-config","class":"GdtInterstitial","parameter":"45","label":"677121"}])");
    takeCalls();
    wrapper->configerBannerId("banner", "full", 2, true);
    // No run() has happened since the configuration, so the mediation entry was handled while the
    // unit was being loaded.
    EXPECT_EQ(stored(), "45");
    EXPECT_EQ(wrapper->interstitial(), nullptr);
    run(0);
    // Well past the 10 s after which an unanswered request times out in the last test. A request
    // still pending would add a "timeout" line to the record below.
    run(30);
    EXPECT_EQ(takeCalls(), (Calls{"createInterstitial second-config", "load second-config",
                                  "mediate GdtInterstitial second-config", "drop second-config"}));
}

TEST_F(AdMediationTest, MobileCoreAnswersUnitOneEventsAndItsResponses) {
    settings()->setNumber("ad_load_seconds", 1000);  // the kit's own load stays out of the way
    auto adapter = interstitial("MobileCoreInterstitial", &m_heard);
    adapter->requestInterstitial("mc-token", "", m_request);
    FakeMobileCore* kit = FakeMobileCore::shared();
    EXPECT_EQ(kit->token(), "mc-token");
    EXPECT_EQ(kit->logLevel(), 0);
    EXPECT_EQ(kit->adUnits(), std::vector<int>{1});
    EXPECT_EQ(kit->listener(), static_cast<MobileCoreInterstitial*>(adapter.get()));

    const struct {
        int unit, event;
        const char* heard;
    } events[] = {{1, 0, "received"}, {1, 1, "failed"}, {2, 0, ""}, {2, 1, ""}, {1, 4, ""}};
    // Only unit 1 counts: event 0 is heard as "received" and event 1 as "failed". The same events
    // for unit 2, and event 4 for unit 1, add nothing.
    for (const auto& e : events) {
        kit->fireAdUnitEvent(e.unit, e.event);
        EXPECT_EQ(m_heard.take(), e.heard) << e.unit << " " << e.event;
    }

    // Presenting needs a ready interstitial.
    adapter->presentFromRoot(nullptr);
    // Unit 1 had been ready after the first event, but a failure followed, so presenting now gives
    // not even "will present".
    EXPECT_EQ(m_heard.take(), "");
    const struct {
        int code;
        const char* heard;
    } responses[] = {{0, "failed"}, {3, "did dismiss"}, {5, "failed"}, {1, ""}, {4, ""}};
    for (const auto& r : responses) {
        // Makes an interstitial ready for this round. Its "received" is taken off next, so that
        // the check after presenting sees only the words of the presentation.
        kit->fireAdUnitEvent(1, 0);
        m_heard.take();
        adapter->presentFromRoot(nullptr);  // no window: the kit answers 5 at once
        EXPECT_EQ(m_heard.take(), "will present failed");
        EXPECT_EQ(kit->delegateObject(), adapter.get());
        // Sends the response under test after the kit's own 5 has been read. Codes 0 and 5 are
        // heard as "failed", 3 as "did dismiss", and 1 and 4 not at all.
        kit->respond(r.code);
        EXPECT_EQ(m_heard.take(), r.heard) << r.code;
    }

    // A ready interstitial answers a new request at once; a gone adapter stops listening.
    kit->fireAdUnitEvent(1, 0);
    auto second = interstitial("MobileCoreInterstitial", &m_heard);
    // Discards the "received" that the event above gave to the first adapter, so the word expected
    // next can come only from the second one's request.
    m_heard.take();
    second->requestInterstitial("mc-token", "", m_request);
    EXPECT_EQ(m_heard.take(), "received");
    // The second adapter had taken over as the kit's listener. Destroying it leaves no listener,
    // and the first adapter, though still alive, is not put back.
    second.reset();
    EXPECT_EQ(kit->listener(), nullptr);
}

TEST_F(AdMediationTest, TheNetworkTriesTheEntriesInOrderAndEndsUnansweredRequestsAfterItsTimeOut) {
    settings()->setList("ad_failing_units", {"bad-app", "second-config"});
    // For a request of "full" only the entries of that unit count, in list order: the unknown
    // class, the silent GDT entry, the failing InMobi one, then the GDT entry that delivers. The
    // entries for "other" and "banner" are passed over.
    mediate(R"([{"unit":"full","class":"NoSuchAdapter"},
                {"unit":"full","class":"GdtInterstitial","parameter":"no-comma"},
                {"unit":"other","class":"InmobiInterstitial","parameter":"other-app"},
                {"unit":"full","class":"InmobiInterstitial","parameter":"bad-app"},
                {"unit":"full","class":"GdtInterstitial","parameter":"key,place"},
                {"unit":"banner","class":"InmobiBanner","parameter":"inmobi-app"}])");
    InternalDelegate::sharedDelegate()->initAdsAdmob();
    Sharer::sharedSharer()->getHelper();  // configures the wrapper with the units above
    AdsGoogle* wrapper = InternalDelegate::sharedDelegate()->adsGoogle();
    // A constant source makes any draw of the wrapper come out the same on every run.
    wrapper->setRandomSource([] { return 99; });
    run(0);
    takeCalls();

    // An unknown class is skipped at once, within this call and without a tick. The first GDT
    // entry is then started and keeps the request waiting.
    wrapper->showFullScreenAd(true);
    EXPECT_EQ(takeCalls(), (Calls{"drop second-config", "createInterstitial full", "load full",
                                  "unknown class NoSuchAdapter full", "mediate GdtInterstitial full"}));
    // Stops just short of the limit: 9.5 s and the 0.5 s that follow make 10 s, and both values
    // are exact as floats, so no rounding shifts the moment of the time-out.
    run(9.5f);
    EXPECT_TRUE(takeCalls().empty());
    // The GDT parameter has no comma: nothing answers for 10 s. InMobi's kit fails; GDT's
    // delivers, and the wanted ad is shown by GDT's kit as it arrives.
    run(0.5f);
    // The kits' lines are wanted here to show the whole chain within one tick: the time-out starts
    // InMobi, its failure starts the second GDT entry, and that one's delivery leads to the
    // presentation.
    EXPECT_EQ(takeCalls(true), (Calls{"timeout GdtInterstitial full", "mediate InmobiInterstitial full",
                                      "inmobi initialize bad-app", "inmobi interstitial load bad-app",
                                      "inmobi interstitial failed bad-app", "adapter failed full",
                                      "mediate GdtInterstitial full", "gdt interstitial load place",
                                      "gdt interstitial loaded place", "received full", "loaded full", "present full",
                                      "will present full"}));
    EXPECT_TRUE(wrapper->interstitial()->hasBeenUsed());

    // A list that runs out fails the request; a banner is served by its own entry.
    settings()->setNumber("ad_mediation_timeout", 2);
    mediate(R"([{"unit":"full","class":"GdtInterstitial","parameter":"no-comma"},
                {"unit":"banner","class":"InmobiBanner","parameter":"inmobi-app"}])");
    // Replaces the interstitial that has just been used, then asks for a banner while that request
    // is still open. The two are mediated side by side, each with its own entry.
    wrapper->prepareFullScreenAd();
    wrapper->showAd(true);
    run(0);
    // The tick before let the banner arrive; these 2 s reach the shortened time-out. The silent
    // GDT entry was the only one for "full", so the record ends with "no answer left full" and
    // "failed full".
    run(2);
    Calls calls = takeCalls();
    EXPECT_EQ(calls, (Calls{"drop full", "createInterstitial full", "load full", "mediate GdtInterstitial full",
                            "createBanner banner", "load banner", "mediate InmobiBanner banner", "received banner",
                            "loaded banner", "timeout GdtInterstitial full", "no answer left full", "failed full"}));
    EXPECT_EQ(wrapper->requestTimes(), 0);
}

}  // namespace
