#pragma once
// KTAtomicFile: the one way a file is saved, so that a crash at any moment leaves either the
// old or the new file whole. The bytes go to a temporary beside the file (its name followed by
// ".kite-tmp-" and six letters or digits, as mkstemp makes them), are flushed to disk and
// renamed over the file; the rename is flushed too.
//
// A name that is a symbolic link stays one: the links are followed (at most 40) and the file
// they lead to is replaced, its temporary made in that file's folder. When the replacement fails
// at any step (no temporary can be made or filled beside the file, its fsync fails, or the rename
// is refused, as a sticky shared folder refuses it over another user's file) while the file, by
// its name or through a link, is a regular file that can be read and written, it is written in
// place instead (logged once per file), at the commit. Readers of such files take the first whole
// document and nothing after it (KTSettingsFile.h), and the pass keeps the file, at every
// instant, one whose first whole document is the old or the new one: the new document goes after
// the old document behind a "-->", a "<!--" over the first four bytes after the declaration (or,
// where the old document begins with a comment a cut save left, a space over that comment's '>')
// hides the old one in a comment that ends there, the new bytes go in place inside that comment,
// their first four close it, and the file is cut to their length, each step flushed. The one rule:
// the old document is hidden so when, after those four bytes, it holds no "->" but its own first
// comment's end and the new one no "--" or "->" (the property-list printer writes neither,
// KTPlistPrinter.h); any other file (no XML declaration, an edit by hand, no room for the copy) is
// written in the plain order: the new bytes past the old end first, then the others over the old
// ones in one write, then the cut. Any failure on the way writes the old bytes back with the old
// length, so a failed save
// leaves the file as it was. A link that leads nowhere
// gets its file made when that file's folder exists; when it does not, the save fails (logged)
// and the link is left as it was. A save gives the file the mode asked for: the owner's alone, or
// readable by others when shareable. A file replaced through a link keeps its mode, and so does
// any file replaced when the caller asks to keep it (ExistingMode::Keep).
//
// A process killed between the temporary's creation and the rename leaves the temporary behind,
// and nothing else would ever remove it. Each writer therefore sweeps the folders it saves in,
// once, before it relies on them (removeStaleTemporaries), naming its own final names: only
// regular files named as temporaries of those go, never a symlink, never in another folder, and
// never the temporary of a save still open in this process, whichever thread makes it.
//
// Saves and sweeps may run on any thread; one KTAtomicFile object belongs to one thread.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kite {

class KTAtomicFile {
public:
    // Whether a file replaced keeps its permission bits rather than taking those asked for.
    enum class ExistingMode { Set, Keep };

    // Creates the temporary beside path, readable by others when shareable (0644) and by the
    // owner only otherwise (0600); with ExistingMode::Keep, or through a link, an existing file's
    // mode instead. A failure is logged; isOpen() then tells.
    explicit KTAtomicFile(const std::string& path, bool shareable = false, ExistingMode existing = ExistingMode::Set);
    // The same for `name` in the folder held open as `folderFd`: the temporary, the rename, the
    // file written in place and every link followed from a relative name are looked up from that
    // folder, never from its path (a folder put at its path meanwhile gets nothing).
    KTAtomicFile(int folderFd, const std::string& name, bool shareable = false,
                 ExistingMode existing = ExistingMode::Set);
    // Removes the temporary when the save was not committed.
    ~KTAtomicFile();
    KTAtomicFile(const KTAtomicFile&) = delete;
    KTAtomicFile& operator=(const KTAtomicFile&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    const std::string& temporaryPath() const { return m_temporary; }
    // Adds bytes to the temporary. False (logged, the save then fails) on a write error.
    bool append(const void* bytes, size_t length);
    // Flushes the temporary and renames it over the file. True only when every step worked;
    // otherwise the temporary is removed and any old file stays as it was.
    [[nodiscard]] bool commit();

    // The whole save in one call.
    [[nodiscard]] static bool write(const std::string& path, const void* bytes, size_t length, bool shareable = false,
                                    ExistingMode existing = ExistingMode::Set);
    [[nodiscard]] static bool write(int folderFd, const std::string& name, const void* bytes, size_t length,
                                    bool shareable = false, ExistingMode existing = ExistingMode::Set);

    // Test seam: called before each change the in-place pass makes to the file (a write of
    // `length` bytes at `at`, a cut to `at`, a flush). Null: none. Set while no save runs.
    struct InPlaceStep {
        enum class Kind { Write, Truncate, Fsync };
        Kind kind;
        int fd;  // the file's
        size_t at;
        const char* bytes;
        size_t length;
    };
    using InPlaceStepHook = std::function<void(const InPlaceStep& step)>;
    static void setInPlaceStepHook(InPlaceStepHook hook);

    // The file a save of path writes: path with its links followed; "" (errno in *error) when
    // they cannot be (too many, or a link unreadable).
    static std::string resolveLinks(const std::string& path, int* error);

    // Whether name (a file name, without folder) is a temporary of a save: some final name,
    // then ".kite-tmp-" and six characters of mkstemp's alphabet (A-Z, a-z, 0-9). The form
    // earlier versions used, "." and those six characters, counts too unless the six look like
    // a person's: a word with a number after it ("backup", "orig12", "Copy01", "BACKUP",
    // "000000", "XXXXXX"), or a number between words ("v1Copy").
    // The final name goes to *finalName when given.
    static bool isTemporaryName(const std::string& name, std::string* finalName = nullptr);

    // Removes from folder the regular files named as temporaries whose final name isOwnName
    // accepts, except those of saves open in this process. Subfolders are not entered and
    // symlinks not followed. Returns the number of files removed; each is logged.
    static int removeStaleTemporaries(const std::string& folder,
                                      const std::function<bool(const std::string& finalName)>& isOwnName);
    // The same in the folder held open as `folderFd`, named `folder` in the log.
    static int removeStaleTemporaries(int folderFd, const std::string& folder,
                                      const std::function<bool(const std::string& finalName)>& isOwnName);
    // The same for a list of final names; for a name that is a link, the temporaries of its
    // saves beside the file it leads to go too.
    static int removeStaleTemporaries(const std::string& folder, const std::vector<std::string>& finalNames);

private:
    // Follows the links and makes the temporary (the constructors' common part).
    void begin(bool shareable, ExistingMode existing);
    bool fail(const char* step, int error);
    // Opens the file itself for a save in place, as `step` of the replacement failed with
    // `error` (logged once per file); false when it cannot be (not a regular file, or not
    // readable and writable).
    bool openInPlace(const char* step, int error);
    // From the temporary to the file itself: its bytes so far are kept, it goes, and the file is
    // opened in place; false when it cannot be (the save then fails).
    bool writeInPlaceInstead(const char* step, int error);
    bool commitInPlace();
    void discard();
    // removeStaleTemporaries; with markedOnly, temporaries of the earlier form stay.
    // `at`: the folder held open, or AT_FDCWD to look `folder` up by its path.
    static int sweep(int at, const std::string& folder, const std::function<bool(const std::string& finalName)>& isOwnName,
                     bool markedOnly);

    int m_folder = -1;  // what m_path and m_target are relative to: AT_FDCWD, or a folder held (owned)
    std::string m_path;
    std::string m_target;  // m_path with its links followed
    std::string m_temporary;
    int m_fd = -1;
    bool m_failed = false;
    bool m_inPlace = false;
    std::string m_inPlaceBytes;
    bool m_registered = false;
    unsigned long long m_device = 0, m_inode = 0;
};

}  // namespace kite
