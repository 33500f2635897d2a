#pragma once
// KTSettingsFile: reading, and keeping aside, the files in which stores keep what a player set,
// for the stores that rewrite such a file whole on every save (the settings store, the platform
// stand-in's defaults). Such a store must never write over a file it could not read: that file
// may hold the player's whole progress.
//
// readSettingsFile looks at links before it opens anything, then reads the file through
// KTFileUtils::readRegularFile: opened without blocking, so a named pipe or a device in its place
// never stalls the caller, and refused when it is no regular file or larger than
// KTFileUtils::kMaxFileDataSize. A link to a file not there yet counts as Missing when that file's
// folder exists (the first save makes the file through the link). Anything else there (a folder,
// a pipe, a link whose file's folder is not there, as on a drive not mounted, a file over the
// limit), or a file that cannot be opened or read (permission, an input/output error), comes back
// as Unreadable with the reason in words.
//
// firstDocumentLength tells how far the first whole XML document of a file's bytes goes: the
// declaration, comments and document type before it, and its one element. What follows it (the
// rest of an in-place save cut short, KTAtomicFile.h) is not read. 0 when the first document is
// not whole (the file is damaged). Its cost is one pass over the bytes and at most two parses of
// them (their number goes to *parses when given).
//
// keepDamagedFileAside renames a file that was read but is damaged to a name of its own beside
// it: "<name>.damaged", then "<name>.damaged-2" up to "<name>.damaged-<kDamagedCopiesKept>". An
// existing copy is not replaced while a name is free, so the oldest are kept; once every name is
// taken the newest copy replaces "<name>.damaged-<kDamagedCopiesKept>", so saves go on. Through a
// symbolic link it is the file the link leads to that is kept aside, beside itself; the link
// stays.

#include <cstddef>
#include <functional>
#include <string>

namespace kite {

struct SettingsFileRead {
    enum class State {
        Missing,     // nothing at the path (a first run)
        Read,        // bytes holds the whole file
        Unreadable,  // something is there that could not be read; reason says what
    };
    State state = State::Missing;
    std::string bytes;
    std::string reason;
};

SettingsFileRead readSettingsFile(const std::string& path);

size_t firstDocumentLength(const std::string& bytes, int* parses = nullptr);

constexpr int kDamagedCopiesKept = 10;

// The name the file now has, or "" (logged) when the rename failed; the file is then still at
// path.
std::string keepDamagedFileAside(const std::string& name);

// Writes bytes, a copy of the file at name, to a new file under the names keepDamagedFileAside
// uses (never replacing one); its name, or "" (logged) when none can be made.
std::string keepCopyAside(const std::string& name, const std::string& bytes);

// Test seam: reads the regular file at path into *bytes in place of the plain read; returns 0, or
// the errno of the failure. Null restores the plain read. Set while no read runs.
using SettingsFileReader = std::function<int(const std::string& path, std::string* bytes)>;
void setSettingsFileReader(SettingsFileReader reader);

}  // namespace kite
