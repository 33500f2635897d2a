#pragma once
// FileGetter: downloads a URL into "<writable>/downloads/<name>" and remembers which URL,
// length and CRC-32 each name holds, so the same URL under the same name answers at once from
// the stored file (also after a restart). Names are [A-Za-z0-9._-]{1,64} without a leading dot;
// URLs follow the transfers' rule (https, or http to this machine) and keep their scheme.

#include <string>

#include "base/KTObject.h"
#include "extensions/ZHttpLib.h"

class FileGetter : public kite::KTObject {
public:
    static constexpr int kQueueLimit = 4;

    FileGetter();
    ~FileGetter() override;

    // callback (may be null) gets (name, full path), or (name, "") when nothing was stored;
    // at once for a stored file (unless force) or a refused URL or name, else on a later frame.
    // An empty url does nothing.
    void getFile(const std::string& url, const std::string& localName, kite::KTObject* target,
                 kite::extension::HttpFileCallback callback, bool force);
    std::string localPath(const std::string& name) const;
    kite::extension::ZHttpFileLib* queue() const { return m_queue; }

private:
    kite::extension::ZHttpFileLib* m_queue;
};
