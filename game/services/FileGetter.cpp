#include "game/services/FileGetter.h"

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
std::string downloadFolder() {
    std::string writable = KTFileUtils::sharedFileUtils()->getWritablePath();
    if (!writable.empty() && writable.back() != '/') writable += '/';
    return writable + "downloads/";
}
}  // namespace

// ---- FileGetter

FileGetter::FileGetter() : m_queue(new ZHttpFileLib(kQueueLimit, downloadFolder())) { applyTransferSettings(); }

FileGetter::~FileGetter() { delete m_queue; }

std::string FileGetter::localPath(const std::string& name) const { return m_queue->pathFor(name); }

bool FileGetter::accepts(const std::string& url, const std::string& localName) {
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
