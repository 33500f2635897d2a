#pragma once
// KTUserDefault: the key-value settings store for booleans, integers, floats and texts.
//
// Storage: values live in memory and reach the disk only through flush(), which hands them to
// the store's writer thread; it rewrites "UserDefaults.plist" in the writable directory
// atomically (a crash mid-write leaves the previous complete file). Reads are served from memory,
// so a value reads back at once whether or not its write has ended. The file is an XML property
// list whose root dictionary holds one entry per key in the order keys were first set; the kind
// is kept through the element: <true/> / <false/>, <integer>, <real>, <string>. Going to the
// background waits for the write (flushAndWait); the purge, and the process's exit, write
// whatever the file still lacks before they return. Numbers are written and read with a '.'
// whatever locale the process has set (KTNumberText.h), so a file reads back under any.
//
// What the file holds is never lost to a write:
//   - A settings file that is there but cannot be read (permission, a link to nothing, an
//     input/output error, a folder or a pipe in its place) is left alone: the store says so once
//     (log and stderr), keeps its values in memory only and writes nothing for the whole run, so
//     the next start reads the file once it is readable again.
//   - An entry the store does not read (<array>, <date>, <data>, anything else) is kept as it
//     was read and written back in its place by every later write; it reads as absent and is
//     not among getKeys(), and setting or removing its key replaces or removes it.
//   - The file's first whole document holds the settings: what follows it (the rest of a save
//     in place cut short, KTAtomicFile.h) is not read, and the whole file is copied aside where it
//     can be. A file whose first document is not whole, or not a property list, is damaged: it is
//     kept aside under a name of its own (KTSettingsFile.h), which the screens show
//     (takeSetAside); when it cannot be renamed it is left alone as above.
//
// Processes: a child forked at any moment (even while the writer thread is inside a write) has
// a store of its own to use: its first flush starts a writer of its own, and the locks the
// parent's threads held at the fork are free in the child. The exit hook writes what the file
// lacks only in the process that opened the store. After that hook a store is used (opened again,
// set, flushed) on the caller's thread alone: every change is written at once and nothing is
// registered.
//
// Reading a key stored as another kind converts it by one rule:
//   bool    <- integer/real: non-zero; text: "true" or "yes" (any case), or a number that is not 0.
//   integer <- bool: 0/1; real: truncated toward zero and clamped to the int range;
//              text: its leading number (as strtod reads it in the C locale) truncated and
//              clamped, 0 when none.
//   float   <- bool: 0/1; integer: the value; text: its leading number, 0 when none.
//   text    <- bool: "1"/"0"; integer: decimal; real: shortest text that reads back the same.
//
// Legacy settings: an XML file "UserDefault.xml" in the caches directory (one child element
// per key under the root, text = value) is still honoured, read once when the store opens. Its
// values fill only keys the store has no value for: a key the settings file holds, or one set
// since, never takes an older legacy value. A key found there moves into the store the first
// time it is read, and is saved with the store's next save; it leaves the legacy file only when
// a later start reads it back from the settings file (each start takes out the keys the settings
// file holds), so a move-in that never reached that file (the process killed first, a link into a
// drive mounted later) is made again. Removing a key takes it out of the legacy file at once. The
// file is deleted once its root is empty. A legacy file missing, unreadable or damaged when the
// store opens is left as it is until the store opens again: nothing writes a new one.
//
// One folder per run: the store writes only into the data folder it found when it opened, and
// asks the file utilities at each write whether that folder may still be written, and writes
// through the folder they hold open (KTFileUtils::currentWritableFolder), not its path. A folder swapped in, or opened to all, during the run gets
// nothing: the file utilities say so once and every later save (the one at exit too) fails, as
// the screens' notice says. A folder moved away or removed is made anew, and saves go there.
//
// The singleton is a plain object, not reference counted.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace kite {

class KTUserDefault {
public:
    // Creates the singleton on first use and loads the stored values.
    static KTUserDefault* sharedUserDefault();
    // Waits for the writer, writes here whatever the file lacks (values set since the last flush,
    // or those of a write that failed), ends the writer thread and deletes the singleton. Runs at
    // the process's exit too, when the store is still open then.
    static void purgeSharedUserDefault();

    bool getBoolForKey(const char* key, bool defaultValue = false);
    int getIntegerForKey(const char* key, int defaultValue = 0);
    float getFloatForKey(const char* key, float defaultValue = 0.0f);
    std::string getStringForKey(const char* key, const std::string& defaultValue = std::string());

    // Take effect at once for readers; on disk once the write of the next flush() ends. A text
    // holding a NUL byte is kept (in memory and in the file alike) up to that byte.
    void setBoolForKey(const char* key, bool value);
    void setIntegerForKey(const char* key, int value);
    void setFloatForKey(const char* key, float value);
    void setStringForKey(const char* key, const std::string& value);

    // The keys that hold a value, in the order they were first set (a key still waiting in the
    // legacy file is not among them until it is read).
    std::vector<std::string> getKeys() const;
    // Gives `to` the value of `from`, of the same kind, in place of anything `to` held, and
    // removes `from`; false (and nothing changed) when `from` holds no value.
    bool moveValueForKey(const char* from, const char* to);
    // Removes the key and its value (from the legacy file too); nothing when it holds none.
    void removeValueForKey(const char* key);

    // Hands a copy of every value to the writer thread, which writes the file; the caller never
    // waits for the disk. True when the write was taken: false only when no thread could be
    // started and writing the file on the caller's thread failed too, or when the file is left
    // alone as it could not be read (the values then stay unsaved). Flushes made while a write
    // runs end in one write of the newest values, and the file never goes back to older values.
    // A write that fails is logged and its values count as unsaved again (hasUnsavedChanges):
    // the next flush, or the purge at the latest, writes them. The first that fails is said on
    // stderr too (takeSaveProblem).
    bool flush();
    // flush() when anything changed since the last save, then waits for the writer: for the
    // moments after which the process may be ended without notice. True when the file holds
    // every value.
    bool flushAndWait();
    // The number of the newest flush(): once isSaved(it), the file holds the values it took (its
    // write, or a later one, succeeded). A flush of a file left alone is never saved. For what
    // may leave the game only once it is on disk: ask on later frames, never wait.
    uint64_t lastFlush() const { return m_lastFlush; }
    static bool isSaved(uint64_t flush);
    static constexpr uint64_t kNeverSaved = UINT64_MAX;
    // Returns once no write is queued or running.
    void waitForWrites();
    // Starts the writer thread now rather than at the first flush (main thread), so a limit on
    // threads that the program's other threads reach later leaves its place to the player's
    // saves. Where it cannot start, that is logged and the first flush tries again.
    static void startWriter();
    // True when a value was set (to something other than it held) since the last load or flush,
    // or when the newest write ended in a failure.
    bool hasUnsavedChanges() const;

    // True once per opening of the store, after its first save that failed, or once it leaves
    // its file alone: for the screens to tell the player, as stderr already did (one line, at
    // that moment). Any thread; the screens ask on the main thread.
    static bool takeSaveProblem();
    // Once per opening of the store that found its file damaged and kept it aside: the name of
    // the copy, for the screens to tell the player; "" otherwise.
    static std::string takeSetAside();

    // For a process that ends at once, from any thread but the one writing, asked again until it
    // answers true (the caller bounds the wait): true once no write of the file runs and none
    // handed to the writer waits, and then no write starts after it (the process ends next).
    static bool holdWritesForExit();

    // What writes the file's text, on the writer thread (or, when the store closes, on the
    // caller's); true when the file is complete on disk. The default is the atomic write
    // (temporary file, fsync, rename). Tests hold, watch or fail writes through it; set it
    // while no write is running. Null restores the default.
    using FileWriter = std::function<bool(const std::string& path, const std::string& contents)>;
    static void setFileWriter(FileWriter writer);

    // Full paths of the settings file and of the legacy file.
    const std::string& getStoreFilePath() const { return m_storePath; }
    static const std::string& getXMLFilePath();
    static bool isXMLFileExist();

private:
    struct Value {
        // Kept: an entry the store does not read, written back as it was read.
        enum class Kind { Bool, Integer, Float, String, Kept };
        Kind kind = Kind::String;
        bool boolValue = false;
        int intValue = 0;
        float floatValue = 0.0f;
        std::string text;
        // Kept: a document whose root is a copy of the value element; shared by the copies a
        // flush hands the writer, never changed.
        std::shared_ptr<const tinyxml2::XMLDocument> kept;
    };

    using Entries = std::vector<std::pair<std::string, Value>>;

    KTUserDefault();
    ~KTUserDefault();
    // The settings file's text for these entries.
    static std::string storeText(const Entries& entries);
    static std::string storeText(const Entries& entries, bool plainDashes);
    // Writes contents as the file at path unless a write of values taken after `taken` (see
    // s_taken) is already there. Any thread.
    static bool writeStoreFile(const std::string& path, const std::string& contents, uint64_t taken);
    // Writes every value on the caller's thread; true when the file holds them, and then the
    // outdated legacy copies (m_outdatedLegacyKeys) go. False, writing nothing, when the file is
    // left alone (m_leaveFileAlone).
    bool writeNow();
    // After the exit hook: writes a change at once, as no writer or hook is left to.
    void writeChangeAfterExit();
    void loadStore();
    // Keeps the values in memory only for this run, and says once which file and why.
    void leaveFileAlone(const std::string& why);
    // Removes the temporaries that writes of a killed process left next to the settings file
    // and the legacy file.
    void removeStaleTemporaries() const;
    const Value* findValue(const char* key) const;
    void storeValue(const char* key, const Value& value);
    static bool sameValue(const Value& a, const Value& b);
    // The set operations: stores the value.
    void setValue(const char* key, const Value& value);

    // Legacy file. Read once when the store opens, after the settings file: the keys the settings
    // file holds leave it (they were read back), the others wait in m_legacyValues.
    void readLegacyFile();
    // The legacy text of a key the store holds no value for (taken out of m_legacyValues).
    bool readLegacyText(const char* key, std::string* text);
    // Stores a value moved in from the legacy file, for the store's next save.
    void finishMigration(const char* key, const Value& value);
    // Takes the key out of the legacy file at once (a key removed from the store).
    void removeLegacyKey(const char* key);
    // False once the legacy file was found missing (or unreadable, or damaged) since the store
    // opened.
    static bool legacyFileMayExist();
    // The legacy file parsed, with a root element; null (logged, and the file no longer looked at
    // until the store opens again) when it is missing, cannot be read or is damaged.
    static std::unique_ptr<tinyxml2::XMLDocument> readLegacyDocument();
    // Saves the document as the legacy file; deletes the file once its root holds no element.
    static void saveLegacyDocument(tinyxml2::XMLDocument* document);

    // Entries in the order their keys were first set, so the file keeps a stable order.
    Entries m_entries;
    std::unordered_map<std::string, size_t> m_index;
    std::string m_storePath;
    bool m_dirty = false;
    uint64_t m_lastFlush = 0;
    // The file is there but could not be read (or kept aside): nothing is written to it.
    bool m_leaveFileAlone = false;
    // The legacy file's keys (and texts) that the store held no value for when it opened.
    std::unordered_map<std::string, std::string> m_legacyValues;
};

}  // namespace kite
