#include "game/services/FileGetter.h"

#include <ctime>

#include "base/KTLog.h"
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

void FileGetter::getFile(const std::string& url, const std::string& localName, KTObject* target,
                         HttpFileCallback callback, bool force) {
    if (url.empty()) return;
    const std::string checked = checkedHttpUrl(url);
    if (checked.empty() || url.find("://") == std::string::npos || !ZHttpFileLib::isValidName(localName)) {
        engineLog("http: download of \"%s\" from \"%s\" refused", localName.c_str(), loggableUrl(url).c_str());
        if (target && callback) (target->*callback)(localName, "");
        return;
    }
    if (!force) {
        const std::string stored = m_queue->storedFile(localName, url);
        if (!stored.empty()) {
            if (target && callback) (target->*callback)(localName, stored);
            return;
        }
    }
    m_queue->download(url, localName, target, callback);
}
