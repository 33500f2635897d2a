#pragma once
// KTUserDefault: the key-value settings store for booleans, integers, floats and texts.
//
// Storage: values live in memory and reach the disk only through flush(), which rewrites
// "UserDefaults.plist" in the writable directory atomically (a crash mid-flush leaves the
// previous complete file). The file is an XML property list whose root dictionary holds one
// entry per key in the order keys were first set; the kind is kept through the element:
// <true/> / <false/>, <integer>, <real>, <string>. The owner of the life cycle calls flush()
// when the game goes to the background and at exit. Numbers are written and read with a '.'
// whatever locale the process has set (KTNumberText.h), so a file reads back under any.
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
// per key under the root, text = value) is still honoured. A key found there moves into the
// store the first time it is read; writing a key removes it there. The file is deleted once
// its root is empty. Once the file is missing (or deleted) the store no longer looks for it
// until the store is opened again: nothing writes a new one.
//
// The singleton is a plain object, not reference counted.

#include <cstdint>
#include <functional>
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
    // Writes unsaved values (so nothing set is lost), and all values when a write handed to a
    // runner (flushWith) has not completed, then deletes the singleton.
    static void purgeSharedUserDefault();

    bool getBoolForKey(const char* key, bool defaultValue = false);
    int getIntegerForKey(const char* key, int defaultValue = 0);
    float getFloatForKey(const char* key, float defaultValue = 0.0f);
    std::string getStringForKey(const char* key, const std::string& defaultValue = std::string());

    // Take effect at once for readers; durable after the next flush(). A text holding a NUL
    // byte is kept (in memory and in the file alike) up to that byte.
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

    // Writes every value to the settings file now; true when the file is complete on disk.
    bool flush();
    // Writes every value as flush() does, with the values set now, but through `run`: it is given
    // the write (which touches nothing of the store) to run on any thread, now or later, so that
    // the main thread need not print and save the file itself. Whichever order writes end in, the
    // file never goes back to values older than it holds (a write of older values is dropped).
    using WriteRunner = std::function<void(std::function<void()> write)>;
    void flushWith(const WriteRunner& run);
    // True when a value was set (to something other than it held) since the last load or flush.
    bool hasUnsavedChanges() const { return m_dirty; }

    // Full paths of the settings file and of the legacy file.
    const std::string& getStoreFilePath() const { return m_storePath; }
    static const std::string& getXMLFilePath();
    static bool isXMLFileExist();

private:
    struct Value {
        enum class Kind { Bool, Integer, Float, String };
        Kind kind = Kind::String;
        bool boolValue = false;
        int intValue = 0;
        float floatValue = 0.0f;
        std::string text;
    };

    using Entries = std::vector<std::pair<std::string, Value>>;

    KTUserDefault();
    ~KTUserDefault();
    // The settings file's text for these entries.
    static std::string storeText(const Entries& entries);
    // Writes contents as the file at path unless a write of values taken after `taken` (see
    // s_taken) is already there. Any thread.
    static bool writeStoreFile(const std::string& path, const std::string& contents, uint64_t taken);
    void loadStore();
    // Removes the temporaries that writes of a killed process left next to the settings file
    // and the legacy file.
    void removeStaleTemporaries() const;
    const Value* findValue(const char* key) const;
    void storeValue(const char* key, const Value& value);
    static bool sameValue(const Value& a, const Value& b);
    // The set operations: stores the value, then takes the key out of the legacy file.
    void setValue(const char* key, const Value& value);
    // The legacy text of a key, when the legacy file holds it with text. An element
    // without text is removed from the file on the way.
    bool readLegacyText(const char* key, std::string* text);
    // Stores a value migrated from the legacy file and removes it there once it is durable.
    void finishMigration(const char* key, const Value& value);
    void removeLegacyKey(const char* key);

    // Legacy file helpers. getXMLNodeForKey hands the parsed document to *document, which
    // the caller owns and deletes on every path (null when nothing was parsed).
    // False once the legacy file was found missing since the store opened.
    static bool legacyFileMayExist();
    static tinyxml2::XMLElement* getXMLNodeForKey(const char* key, tinyxml2::XMLDocument** document);
    // Removes the element and saves the document; the document stays the caller's.
    static bool deleteNode(tinyxml2::XMLDocument* document, tinyxml2::XMLElement* node);

    // Entries in the order their keys were first set, so the file keeps a stable order.
    Entries m_entries;
    std::unordered_map<std::string, size_t> m_index;
    std::string m_storePath;
    bool m_dirty = false;
};

}  // namespace kite
