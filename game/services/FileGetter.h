#pragma once
// FileGetter: downloads a URL into "<writable>/downloads/<name>" and remembers which URL,
// length and CRC-32 each name holds, so the same URL under the same name answers from the
// stored file (also after a restart), once a worker has read and checked it. Names are [A-Za-z0-9._-]{1,64} without a leading dot;
// URLs follow the transfers' rule (https, or http to this machine) and keep their scheme.

#include <string>

#include "base/KTObject.h"
#include "extensions/ZHttpLib.h"

class FileGetter : public kite::KTObject {
public:
    static constexpr int kQueueLimit = 4;
    // The largest ad picture: as many pixels as 2048 x 2048 (16 MiB decoded), in any shape, some
    // four screens of a phone held upright; one of more pixels is refused from its header.
    static constexpr unsigned long kAdPicturePixels = 2048ul * 2048ul;

    FileGetter();
    ~FileGetter() override;

    // callback (may be null) gets (name, full path), or (name, "") when nothing was stored;
    // at once for a refused URL or name, else on a later frame (a stored file, unless force, is
    // checked on a worker first). An empty url does nothing.
    void getFile(const std::string& url, const std::string& localName, kite::KTObject* target,
                 kite::extension::HttpFileCallback callback, bool force);
    // The same for a picture of at most maxPixels pixels, decoded on a worker: callback gets
    // (name, a new autoreleased image), or (name, null). Its texture is made on the main thread by
    // the caller.
    void getPicture(const std::string& url, const std::string& localName, kite::KTObject* target,
                    kite::extension::HttpPictureCallback callback, unsigned long maxPixels = kAdPicturePixels);
    std::string localPath(const std::string& name) const;
    // Whether name is one the game gives its downloads: only a file of such a name without a
    // record goes when the download folder opens (every other file there is the player's).
    static bool isOwnDownloadName(const std::string& name);
    kite::extension::ZHttpFileLib* queue() const { return m_queue; }

private:
    // Whether url and name may be fetched; when not, logs it and says so.
    static bool accepts(const std::string& url, const std::string& localName);

    kite::extension::ZHttpFileLib* m_queue;
};
