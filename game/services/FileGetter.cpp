/*
 * Checks download requests and passes the good ones to a queue that this class owns. getFile and
 * getPicture follow the same path: an empty address is ignored, a refused one is answered at once
 * with an empty result, and the rest go to m_queue together with the caller's target and callback.
 * The queue is also given the folder function and isOwnDownloadName, which tells the game's own
 * download names from others.
 */
#include "game/services/FileGetter.h"

#include <algorithm>
#include <ctime>

#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "extensions/KTHttpAddress.h"
#include "game/core/Sharer.h"
#include "game/services/HttpNetwork.h"
#include "game/services/ServiceClock.h"
#include "game/services/ServiceSettings.h"
#include "platform/KTFileUtils.h"
#include "platform/KTUserDefault.h"

using namespace kite;
using namespace kite::extension;

namespace {
// Asked at each write of the queue's: the data folder held as looked at, and "downloads" in it
// (made when missing). None where the game has nowhere to keep files: nothing is downloaded then.
KTHeldFolder downloadFolder() { return KTFileUtils::currentWritableFolder().subfolder("downloads"); }
}  // namespace

// ---- FileGetter

FileGetter::FileGetter() : m_queue(new ZHttpFileLib(kQueueLimit, &downloadFolder, &FileGetter::isOwnDownloadName)) {
    applyTransferSettings();
}

bool FileGetter::isOwnDownloadName(const std::string& name) {
    // The ad pictures (ZAdsInterstitial::imageName) and the native ad's two pictures.
    if (name == "fb_native_icon" || name == "fb_native_cover") return true;
    // Eight characters is the shortest form, as in "zad5.png": prefix, one digit, extension.
    if (name.size() < 8 || name.compare(0, 3, "zad") != 0) return false;
    const std::string extension = name.substr(name.size() - 4);
    if (extension != ".png" && extension != ".jpg") return false;
    // Cuts off the 3-character prefix and the 4-character extension: "zad-12.png" has 10
    // characters, so 3 are taken from position 3, giving "-12", and then "12" without its sign.
    std::string number = name.substr(3, name.size() - 7);
    if (number[0] == '-') number.erase(0, 1);
    // The number must be in plain decimal form with at most ten digits, so "zad0.png" passes while
    // "zad012.png" and "zad-.png" do not.
    return !number.empty() && number.size() <= 10 && (number[0] != '0' || number.size() == 1) &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

FileGetter::~FileGetter() { delete m_queue; }

std::string FileGetter::localPath(const std::string& name) const { return m_queue->pathFor(name); }

bool FileGetter::accepts(const std::string& url, const std::string& localName) {
    // The address must also spell out its scheme; passing checkedHttpUrl is not enough.
    if (!checkedHttpUrl(url).empty() && url.find("://") != std::string::npos && ZHttpFileLib::isValidName(localName)) {
        return true;
    }
    engineLog("http: download of \"%s\" from \"%s\" refused", loggableText(localName).c_str(),
              loggableUrl(url).c_str());
    return false;
}

void FileGetter::getFile(const std::string& url, const std::string& localName, KTObject* target,
                         HttpFileCallback callback, bool force) {
    if (url.empty()) return;
    if (!accepts(url, localName)) {
        // Runs inside the caller's own call, so the caller must have its state ready before
        // asking.
        if (target && callback) (target->*callback)(localName, "");
        return;
    }
    m_queue->getFile(url, localName, target, callback, force);
}

void FileGetter::getPicture(const std::string& url, const std::string& localName, KTObject* target,
                            HttpPictureCallback callback, unsigned long maxPixels) {
    if (url.empty()) return;
    if (!accepts(url, localName)) {
        if (target && callback) (target->*callback)(localName, nullptr);
        return;
    }
    m_queue->getPicture(url, localName, target, callback, maxPixels, false);
}
