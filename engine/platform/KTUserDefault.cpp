#include "platform/KTUserDefault.h"

#include <pthread.h>
#include <tinyxml2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "base/KTNumberText.h"
#include "base/KTSharedPurge.h"
#include "platform/KTAtomicFile.h"
#include "platform/KTFileUtils.h"
#include "platform/KTPlist.h"
#include "platform/KTPlistPrinter.h"
#include "platform/KTSettingsFile.h"

namespace kite {

namespace {

KTUserDefault* s_sharedUserDefault = nullptr;
// Never destroyed, like the writer's function below: a static's destructor may use the store
// after the globals of this file are gone.
std::string& s_legacyFilePath = *new std::string();
// Set once the legacy file was looked for and not found (or deleted): a file an old version
// left is there when the store opens, and nothing here writes a new one, so the store stops
// opening the missing file on every read until it is opened again.
bool s_legacyFileGone = false;

// Writes of the settings file: each carries the number of the flush that took its values
// (counted on the main thread), and the file keeps the newest whatever order the writes end in.
uint64_t s_taken = 0;
std::mutex s_writeMutex;
// Numbers of the newest write that reached the file and of the newest that failed: stored under
// s_writeMutex, read without it by the main thread while a write may be running.
std::atomic<uint64_t> s_written{0};
std::atomic<uint64_t> s_failed{0};
// The number of the newest write handed to the writer (or begun on the caller's thread): until it
// reached the file or failed, a write is still to come.
std::atomic<uint64_t> s_handed{0};
// Whether the player has been told that the settings are not saved: kNotTold until a save fails
// (or the file is left alone), then kTold once stderr said it, kShown once the screens took it.
enum SaveProblem : int { kNotTold, kTold, kShown };
std::atomic<int> s_saveProblem{kNotTold};
KTUserDefault::FileWriter& s_fileWriter = *new KTUserDefault::FileWriter();  // under s_writeMutex; empty: atomic
// Where a damaged settings file was kept aside when the store opened, until the screens take it.
// Its own lock: the screens ask while a write (under s_writeMutex) may take seconds.
std::mutex& s_setAsideMutex = *new std::mutex();
std::string& s_setAside = *new std::string();  // under s_setAsideMutex

// The one thread that writes the settings file. A flush hands it a write; a write handed while
// another waits replaces it, as it holds newer values, so a burst of flushes costs one write
// after the one running. The thread starts with the first write (or startWriter) and ends with the
// store.
class SettingsWriter {
public:
    ~SettingsWriter() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) m_thread.join();  // after the write that waits
    }

    // False when no thread can be started.
    bool start() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return startLocked();
    }

    // False when no thread can be started; the write is not taken then.
    bool post(std::function<void()> write) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!startLocked()) return false;
        m_waiting = std::move(write);
        m_wake.notify_one();
        return true;
    }

    void waitUntilIdle() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_waiting && !m_writing; });
    }

private:
    bool startLocked() {
        if (m_thread.joinable()) return true;
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error& error) {
            engineLog("KTUserDefault: cannot start the settings writer (%s); writing on the caller's thread",
                      error.what());
            return false;
        }
        return true;
    }

    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_waiting || m_stopping; });
            if (!m_waiting) return;
            std::function<void()> write = std::move(m_waiting);
            m_waiting = nullptr;
            m_writing = true;
            lock.unlock();
            write();
            write = nullptr;  // the values it copied go before the writer counts as idle
            lock.lock();
            m_writing = false;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::function<void()> m_waiting;
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_thread;
};

SettingsWriter* s_writer = nullptr;  // main thread
// The parent's writer, in a forked child: kept (and never used) rather than deleted, as its
// thread is not in the child and may have held its mutex at the fork.
SettingsWriter* s_parentsWriter = nullptr;

// In a child just forked. The writer's thread belongs to the parent, and it may have been inside
// a write, holding s_writeMutex, at the fork: the child would wait for it forever. The child gets
// a free s_writeMutex (no thread of the child holds it: the child has one thread) and starts a
// writer of its own at its first flush. (The atomic file's lock is taken around the fork in
// KTAtomicFile.cpp.)
void afterForkInChild() {
    new (&s_writeMutex) std::mutex();
    new (&s_setAsideMutex) std::mutex();
    if (s_writer) s_parentsWriter = s_writer;
    s_writer = nullptr;
}

// Set once the exit hook ran (in any process): from then on nothing joins a writer thread or
// runs the purge registry (destroyed by then), so a store used later writes on the caller's
// thread and registers nothing.
bool s_exitHookRan = false;

// Writes still waiting for the writer must reach the file even when the program ends without
// closing the store (a value flushed by a destructor after the purge). Only in the process that
// opened it: a child forked meanwhile does not own the parent's settings.
pid_t s_storeProcess = 0;
void closeStoreAtExit() {
    s_exitHookRan = true;
    if (getpid() == s_storeProcess) KTUserDefault::purgeSharedUserDefault();
}

const char kStoreFileName[] = "UserDefaults.plist";
const char kLegacyFileName[] = "UserDefault.xml";

int truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The leading number of a text as strtod reads it in the C locale; 0 when there is none.
double leadingNumber(const std::string& text) {
    const double value = numberFromText(text.c_str());
    return std::isnan(value) ? 0.0 : value;
}

bool equalsIgnoringCase(const std::string& text, const char* word) {
    if (text.size() != std::strlen(word)) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    }
    return true;
}

}  // namespace

KTUserDefault* KTUserDefault::sharedUserDefault() {
    if (!s_sharedUserDefault) {
        // Both folders come from the environment, which tests set per run, so they are
        // looked up each time the store is created rather than once per process.
        // Without making the file utilities' singleton, which registers a purge of its own.
        const std::string caches = KTFileUtils::currentCachesPath();
        s_legacyFilePath = caches.empty() ? std::string() : caches + kLegacyFileName;
        s_legacyFileGone = false;
        // A problem of the store closed before concerns values this one did not load.
        s_saveProblem.store(kNotTold);
        {
            std::lock_guard<std::mutex> lock(s_setAsideMutex);
            s_setAside.clear();
        }
        s_sharedUserDefault = new KTUserDefault();
        s_sharedUserDefault->removeStaleTemporaries();
        s_sharedUserDefault->loadStore();
        s_sharedUserDefault->readLegacyFile();
        // A failure of the store closed before concerns values this one did not load.
        s_failed.store(s_written.load());
        if (!s_exitHookRan) {
            registerSharedPurge(KTPurgeStage::UserDefault, &KTUserDefault::purgeSharedUserDefault);
            s_storeProcess = getpid();
            static const bool closesAtExit = std::atexit(closeStoreAtExit) == 0;
            static const bool handlesForks = pthread_atfork(nullptr, nullptr, afterForkInChild) == 0;
            (void)closesAtExit;
            (void)handlesForks;
        }
    }
    return s_sharedUserDefault;
}

void KTUserDefault::purgeSharedUserDefault() {
    if (!s_sharedUserDefault) return;
    // The writer finishes what it was handed and ends; what the file still lacks then (values
    // set since the last flush, or a write that failed) is written here, so that a store opened
    // next reads every value.
    delete s_writer;
    s_writer = nullptr;
    if (s_sharedUserDefault->m_dirty || s_written.load() < s_taken) s_sharedUserDefault->writeNow();
    delete s_sharedUserDefault;
    s_sharedUserDefault = nullptr;
}

KTUserDefault::KTUserDefault() : m_storePath(KTFileUtils::currentWritablePath()) {
    // No folder to keep the settings in (said on stderr where it was looked for): they live in
    // memory, and the screens say so too.
    if (m_storePath.empty()) {
        m_leaveFileAlone = true;
        s_saveProblem.store(kTold);
    } else {
        m_storePath += kStoreFileName;
    }
}

KTUserDefault::~KTUserDefault() = default;

const std::string& KTUserDefault::getXMLFilePath() { return s_legacyFilePath; }

void KTUserDefault::removeStaleTemporaries() const {
    // Both files this store saves: the settings, and the legacy file as its keys move out.
    for (const std::string& path : {m_storePath, s_legacyFilePath}) {
        const size_t slash = path.rfind('/');
        if (path.empty() || slash == std::string::npos) continue;
        KTAtomicFile::removeStaleTemporaries(path.substr(0, slash + 1), {path.substr(slash + 1)});
    }
}

void KTUserDefault::leaveFileAlone(const std::string& why) {
    m_leaveFileAlone = true;
    s_saveProblem.store(kTold);  // by the line below
    engineLog("KTUserDefault: the settings file '%s' cannot be read: %s. The game plays on with its values in "
              "memory and writes nothing to that file; a later start reads it once it can be read.",
              m_storePath.c_str(), why.c_str());
    sayOnStderr("The settings file '%s' cannot be read: %s. Nothing is saved to it during this run; a later start "
                "reads it once it can be read.",
                loggableText(m_storePath).c_str(), loggableText(why).c_str());
}

void KTUserDefault::loadStore() {
    if (m_storePath.empty()) return;
    const SettingsFileRead read = readSettingsFile(m_storePath);
    if (read.state == SettingsFileRead::State::Missing) {
        // First run: nothing stored yet. A link to a file not there yet is one too, and the legacy
        // values move in as for a plain name: each leaves the legacy file only through a save
        // that made the file, so a link whose folder is not there keeps them where they are.
        return;
    }
    if (read.state == SettingsFileRead::State::Unreadable) {
        leaveFileAlone(read.reason);
        return;
    }
    // The first whole document is the settings; what follows it is what an in-place save cut
    // short leaves (KTAtomicFile.h), never needed, kept aside in a copy where one can be made.
    const size_t length = firstDocumentLength(read.bytes);
    tinyxml2::XMLDocument document;
    const bool parsed = length > 0 && document.Parse(read.bytes.data(), length) == tinyxml2::XML_SUCCESS;
    const tinyxml2::XMLElement* plist = parsed ? document.RootElement() : nullptr;
    const tinyxml2::XMLElement* dict = plist ? plist->FirstChildElement("dict") : nullptr;
    if (!dict) {
        // Not a settings file: kept aside rather than let the next flush overwrite what may be
        // the only copy of the player's data, and the screens say where.
        if (length == 0) document.Parse(read.bytes.data(), read.bytes.size());
        const std::string why = length == 0 ? (document.Error() ? document.ErrorStr() : "its document is not whole")
                                            : "it holds no dictionary";
        const std::string aside = keepDamagedFileAside(m_storePath);
        if (aside.empty()) {
            leaveFileAlone("it is damaged (" + why + ") and cannot be kept aside");
        } else {
            engineLog("KTUserDefault: settings file '%s' is damaged (%s); kept aside as '%s', starting empty",
                      m_storePath.c_str(), why.c_str(), aside.c_str());
            sayOnStderr("The settings file '%s' is damaged (%s): it is kept as '%s' and the game starts from empty "
                        "settings.",
                        loggableText(m_storePath).c_str(), loggableText(why).c_str(), loggableText(aside).c_str());
            std::lock_guard<std::mutex> lock(s_setAsideMutex);
            s_setAside = aside;
        }
        return;
    }
    if (length < read.bytes.size()) {
        const std::string copy = keepCopyAside(m_storePath, read.bytes);
        engineLog("KTUserDefault: settings file '%s' has %zu bytes after its document (a save cut short); its "
                  "document is read%s%s",
                  m_storePath.c_str(), read.bytes.size() - length, copy.empty() ? "" : ", the whole file kept as ",
                  copy.c_str());
    }
    for (const tinyxml2::XMLElement* keyElement = dict->FirstChildElement("key"); keyElement;
         keyElement = keyElement->NextSiblingElement("key")) {
        const tinyxml2::XMLElement* valueElement = keyElement->NextSiblingElement();
        if (!valueElement) break;
        const char* name = valueElement->Name();
        const char* text = valueElement->GetText();
        Value value;
        if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
            value.kind = Value::Kind::Bool;
            value.boolValue = name[0] == 't';
        } else if (std::strcmp(name, "integer") == 0) {
            value.kind = Value::Kind::Integer;
            value.intValue = truncateToInt(text ? numberFromText(text) : 0.0);
        } else if (std::strcmp(name, "real") == 0) {
            value.kind = Value::Kind::Float;
            value.floatValue = text ? floatFromText(text) : 0.0f;
        } else if (std::strcmp(name, "string") == 0) {
            value.kind = Value::Kind::String;
            value.text = text ? text : "";
        } else {
            // Written by hand or by a newer version: not read, but written back as it is.
            auto kept = std::make_shared<tinyxml2::XMLDocument>();
            kept->InsertEndChild(valueElement->DeepClone(kept.get()));
            value.kind = Value::Kind::Kept;
            value.kept = std::move(kept);
            engineLog("KTUserDefault: value <%s> on line %d of '%s' is not a setting; kept as it is",
                      loggableText(name).c_str(), valueElement->GetLineNum(), m_storePath.c_str());
        }
        const char* key = keyElement->GetText();
        storeValue(key ? key : "", value);
    }
    m_dirty = false;
}

bool KTUserDefault::sameValue(const Value& a, const Value& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Value::Kind::Bool:
            return a.boolValue == b.boolValue;
        case Value::Kind::Integer:
            return a.intValue == b.intValue;
        case Value::Kind::Float:
            // Bit for bit: 0 and -0 are stored differently, and a NaN is never "the same".
            return std::memcmp(&a.floatValue, &b.floatValue, sizeof a.floatValue) == 0 && a.floatValue == b.floatValue;
        case Value::Kind::String:
            return a.text == b.text;
        case Value::Kind::Kept:
            return a.kept == b.kept;
    }
    return false;
}

const KTUserDefault::Value* KTUserDefault::findValue(const char* key) const {
    auto found = m_index.find(key);
    if (found == m_index.end()) return nullptr;
    const Value& value = m_entries[found->second].second;
    return value.kind == Value::Kind::Kept ? nullptr : &value;  // not a value the store reads
}

void KTUserDefault::storeValue(const char* key, const Value& value) {
    auto found = m_index.find(key);
    if (found == m_index.end()) {
        m_index.emplace(key, m_entries.size());
        m_entries.emplace_back(key, value);
    } else {
        Value& stored = m_entries[found->second].second;
        // Setting the value a key already holds leaves nothing to save.
        if (sameValue(stored, value)) return;
        stored = value;
    }
    m_dirty = true;
}

std::string KTUserDefault::storeText(const Entries& entries) {
    // A second '-' as a reference lets a save in place hide the old document in a comment; where
    // that would make the file too large to read back, the dashes go as they are (the file is
    // then saved in place in the plain order).
    std::string text = storeText(entries, false);
    if (text.size() > KTFileUtils::kMaxFileDataSize) text = storeText(entries, true);
    return text;
}

std::string KTUserDefault::storeText(const Entries& entries, bool plainDashes) {
    // Keys and texts as character references where the parser would change them (a carriage
    // return, white space only), so that every text reads back as it was stored.
    PlistPrinter printer;
    printer.writeOnlyWhatHidesInAComment();
    if (plainDashes) printer.writePlainDashes();
    KTPlist::openDocument(printer);
    printer.OpenElement("dict");
    for (const auto& entry : entries) {
        printer.OpenElement("key");
        printer.pushExactText(entry.first.c_str());
        printer.CloseElement();
        const Value& value = entry.second;
        if (value.kind == Value::Kind::Kept) {
            value.kept->RootElement()->Accept(&printer);  // opens and closes the element
            continue;
        }
        switch (value.kind) {
            case Value::Kind::Bool:
                printer.OpenElement(value.boolValue ? "true" : "false");
                break;
            case Value::Kind::Integer:
                printer.OpenElement("integer");
                printer.PushText(value.intValue);
                break;
            case Value::Kind::Float:
                printer.OpenElement("real");
                printer.PushText(shortestNumberText(value.floatValue).c_str());
                break;
            case Value::Kind::String:
                printer.OpenElement("string");
                printer.pushExactText(value.text.c_str());
                break;
            case Value::Kind::Kept:
                break;
        }
        printer.CloseElement();
    }
    printer.CloseElement();
    printer.CloseElement();
    return std::string(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

bool KTUserDefault::writeStoreFile(const std::string& path, const std::string& contents, uint64_t taken) {
    std::lock_guard<std::mutex> lock(s_writeMutex);
    if (taken < s_written.load()) return true;  // newer values are in the file already
    // Only into the data folder, while it may still be written: its owner decides, and says when
    // it may not.
    // Through the folder it looked at, held open: never the path looked up again.
    const size_t slash = path.rfind('/');
    const KTHeldFolder folder = KTFileUtils::currentWritableFolder();
    const bool inDataFolder = folder && slash != std::string::npos && folder.path() == path.substr(0, slash + 1);
    // A file over what a start reads would lose every value at the next start: the file read last
    // stays instead.
    const bool fits = contents.size() <= KTFileUtils::kMaxFileDataSize;
    if (!fits) {
        engineLog("KTUserDefault: the settings come to %zu bytes, over the %lu a start reads", contents.size(),
                  KTFileUtils::kMaxFileDataSize);
    }
    const bool written =
        inDataFolder && fits &&
        (s_fileWriter ? s_fileWriter(path, contents)
                      : KTAtomicFile::write(folder.fd(), path.substr(slash + 1), contents.data(), contents.size()));
    if (!written) {
        engineLog("KTUserDefault: settings not saved to '%s'; they are written again at the next flush or when the "
                  "store closes",
                  path.c_str());
        if (taken > s_failed.load()) s_failed.store(taken);
        int notTold = kNotTold;
        if (s_saveProblem.compare_exchange_strong(notTold, kTold)) {
            sayOnStderr("The settings cannot be saved to '%s' (the log says why): what changes now may be lost when "
                        "the game ends. Each later save tries again.",
                        loggableText(path).c_str());
        }
        return false;
    }
    s_written.store(taken);
    return true;
}

bool KTUserDefault::holdWritesForExit() {
    // Taken for good once no write runs and none waits: every write of the file runs under it.
    if (!s_writeMutex.try_lock()) return false;
    const uint64_t handed = s_handed.load();
    if (handed <= s_written.load() || handed <= s_failed.load()) return true;
    s_writeMutex.unlock();
    return false;
}

void KTUserDefault::setFileWriter(FileWriter writer) {
    std::lock_guard<std::mutex> lock(s_writeMutex);
    s_fileWriter = std::move(writer);
}

bool KTUserDefault::writeNow() {
    if (m_leaveFileAlone) return false;
    m_lastFlush = ++s_taken;
    s_handed.store(m_lastFlush);
    if (!writeStoreFile(m_storePath, storeText(m_entries), m_lastFlush)) return false;
    m_dirty = false;
    return true;
}

void KTUserDefault::writeChangeAfterExit() {
    if (s_exitHookRan && m_dirty) writeNow();
}

bool KTUserDefault::flush() {
    if (m_leaveFileAlone) {
        m_lastFlush = kNeverSaved;
        return false;
    }
    if (s_exitHookRan) return writeNow();
    // A copy of the values (a plain copy, some microseconds); the printing and the writing go
    // to the writer, which touches nothing of the store.
    auto entries = std::make_shared<const Entries>(m_entries);
    const uint64_t taken = ++s_taken;
    m_lastFlush = taken;
    m_dirty = false;
    s_handed.store(taken);
    auto write = [entries, path = m_storePath, taken] { writeStoreFile(path, storeText(*entries), taken); };
    if (!s_writer) s_writer = new SettingsWriter();
    if (s_writer->post(std::move(write))) return true;
    return writeStoreFile(m_storePath, storeText(*entries), taken);
}

bool KTUserDefault::flushAndWait() {
    // Nothing changed since the last save: nothing is written, the save running is waited for.
    if (hasUnsavedChanges()) flush();
    waitForWrites();
    return !hasUnsavedChanges();
}

void KTUserDefault::startWriter() {
    if (!s_writer) s_writer = new SettingsWriter();
    s_writer->start();
}

void KTUserDefault::waitForWrites() {
    if (s_writer) s_writer->waitUntilIdle();
}

std::string KTUserDefault::takeSetAside() {
    std::lock_guard<std::mutex> lock(s_setAsideMutex);
    std::string aside;
    aside.swap(s_setAside);
    return aside;
}

bool KTUserDefault::takeSaveProblem() {
    int told = kTold;
    return s_saveProblem.compare_exchange_strong(told, kShown);
}

bool KTUserDefault::isSaved(uint64_t flush) { return flush != kNeverSaved && s_written.load() >= flush; }

bool KTUserDefault::hasUnsavedChanges() const { return m_dirty || s_failed.load() > s_written.load(); }

// Reading -----------------------------------------------------------------------------------

bool KTUserDefault::getBoolForKey(const char* key, bool defaultValue) {
    if (!key) return defaultValue;
    std::string legacy;
    if (readLegacyText(key, &legacy)) {
        Value value;
        value.kind = Value::Kind::Bool;
        value.boolValue = legacy == "true";
        finishMigration(key, value);
        return value.boolValue;
    }
    const Value* value = findValue(key);
    if (!value) return defaultValue;
    switch (value->kind) {
        case Value::Kind::Bool: return value->boolValue;
        case Value::Kind::Integer: return value->intValue != 0;
        case Value::Kind::Float: return value->floatValue != 0.0f;
        case Value::Kind::String:
            return equalsIgnoringCase(value->text, "true") || equalsIgnoringCase(value->text, "yes") ||
                   leadingNumber(value->text) != 0.0;
        case Value::Kind::Kept: break;  // never found
    }
    return defaultValue;
}

int KTUserDefault::getIntegerForKey(const char* key, int defaultValue) {
    if (!key) return defaultValue;
    std::string legacy;
    if (readLegacyText(key, &legacy)) {
        Value value;
        value.kind = Value::Kind::Integer;
        value.intValue = std::atoi(legacy.c_str());
        finishMigration(key, value);
        return value.intValue;
    }
    const Value* value = findValue(key);
    if (!value) return defaultValue;
    switch (value->kind) {
        case Value::Kind::Bool: return value->boolValue ? 1 : 0;
        case Value::Kind::Integer: return value->intValue;
        case Value::Kind::Float: return truncateToInt(value->floatValue);
        case Value::Kind::String: return truncateToInt(leadingNumber(value->text));
        case Value::Kind::Kept: break;  // never found
    }
    return defaultValue;
}

float KTUserDefault::getFloatForKey(const char* key, float defaultValue) {
    if (!key) return defaultValue;
    std::string legacy;
    if (readLegacyText(key, &legacy)) {
        Value value;
        value.kind = Value::Kind::Float;
        value.floatValue = static_cast<float>(numberFromText(legacy.c_str()));
        finishMigration(key, value);
        return value.floatValue;
    }
    const Value* value = findValue(key);
    if (!value) return defaultValue;
    switch (value->kind) {
        case Value::Kind::Bool: return value->boolValue ? 1.0f : 0.0f;
        case Value::Kind::Integer: return static_cast<float>(value->intValue);
        case Value::Kind::Float: return value->floatValue;
        case Value::Kind::String: return static_cast<float>(leadingNumber(value->text));
        case Value::Kind::Kept: break;  // never found
    }
    return defaultValue;
}

std::string KTUserDefault::getStringForKey(const char* key, const std::string& defaultValue) {
    if (!key) return defaultValue;
    std::string legacy;
    if (readLegacyText(key, &legacy)) {
        Value value;
        value.kind = Value::Kind::String;
        value.text = legacy;
        finishMigration(key, value);
        return value.text;
    }
    const Value* value = findValue(key);
    if (!value) return defaultValue;
    switch (value->kind) {
        case Value::Kind::Bool: return value->boolValue ? "1" : "0";
        case Value::Kind::Integer: return std::to_string(value->intValue);
        case Value::Kind::Float: return shortestNumberText(value->floatValue);
        case Value::Kind::String: return value->text;
        case Value::Kind::Kept: break;  // never found
    }
    return defaultValue;
}

// Writing -----------------------------------------------------------------------------------

void KTUserDefault::setValue(const char* key, const Value& value) {
    if (!key) {
        engineLog("KTUserDefault: a value was set without a key, ignored");
        return;
    }
    // The key's legacy copy, if any, is never read from now on (readLegacyText), and leaves the
    // legacy file once a later start reads the key back from the settings file.
    storeValue(key, value);
    writeChangeAfterExit();
}

void KTUserDefault::setBoolForKey(const char* key, bool value) {
    Value v;
    v.kind = Value::Kind::Bool;
    v.boolValue = value;
    setValue(key, v);
}

void KTUserDefault::setIntegerForKey(const char* key, int value) {
    Value v;
    v.kind = Value::Kind::Integer;
    v.intValue = value;
    setValue(key, v);
}

void KTUserDefault::setFloatForKey(const char* key, float value) {
    Value v;
    v.kind = Value::Kind::Float;
    v.floatValue = value;
    setValue(key, v);
}

void KTUserDefault::setStringForKey(const char* key, const std::string& value) {
    Value v;
    v.kind = Value::Kind::String;
    // The file cannot hold a NUL byte, so memory keeps what the file will: the text up to it.
    const size_t nul = value.find('\0');
    if (nul != std::string::npos) {
        engineLog("KTUserDefault: the text for '%s' holds a NUL byte; its first %zu of %zu bytes are kept",
                  loggableText(key).c_str(), nul,
                  value.size());
    }
    v.text = value.substr(0, nul);
    setValue(key, v);
}

std::vector<std::string> KTUserDefault::getKeys() const {
    std::vector<std::string> keys;
    keys.reserve(m_entries.size());
    for (const auto& entry : m_entries) {
        if (entry.second.kind != Value::Kind::Kept) keys.push_back(entry.first);
    }
    return keys;
}

bool KTUserDefault::moveValueForKey(const char* from, const char* to) {
    const Value* value = from && to ? findValue(from) : nullptr;
    if (!value) return false;
    if (std::strcmp(from, to) == 0) return true;
    const Value moved = *value;
    removeValueForKey(from);
    setValue(to, moved);
    return true;
}

void KTUserDefault::removeValueForKey(const char* key) {
    if (!key) return;
    auto found = m_index.find(key);
    if (found != m_index.end()) {
        const size_t at = found->second;
        m_entries.erase(m_entries.begin() + static_cast<long>(at));
        m_index.erase(found);
        for (auto& entry : m_index)
            if (entry.second > at) --entry.second;
        m_dirty = true;
        writeChangeAfterExit();
    }
    // Or a later read, or the next start, would bring the old value back.
    removeLegacyKey(key);
}

// Legacy file -------------------------------------------------------------------------------

bool KTUserDefault::isXMLFileExist() {
    // Looked at, not opened: opening a named pipe would wait for a writer.
    struct stat info;
    return !s_legacyFilePath.empty() && stat(s_legacyFilePath.c_str(), &info) == 0;
}

bool KTUserDefault::legacyFileMayExist() {
    if (s_legacyFileGone) return false;
    if (isXMLFileExist()) return true;
    s_legacyFileGone = true;
    return false;
}

void KTUserDefault::readLegacyFile() {
    std::unique_ptr<tinyxml2::XMLDocument> document = readLegacyDocument();
    if (!document) return;
    tinyxml2::XMLElement* root = document->RootElement();
    // A key the settings file holds has been read back from it: its legacy copy has done its job,
    // whether it moved in at an earlier start or the store had a value of its own, which an older
    // legacy one never replaces. An element without text holds nothing.
    bool changed = false;
    for (tinyxml2::XMLElement* element = root->FirstChildElement(); element;) {
        tinyxml2::XMLElement* next = element->NextSiblingElement();
        const char* text = element->GetText();
        if (text && m_index.count(element->Name()) == 0) {
            m_legacyValues.emplace(element->Name(), text);  // the first of a name, when there are more
        } else {
            root->DeleteChild(element);
            changed = true;
        }
        element = next;
    }
    if (changed || !root->FirstChildElement()) saveLegacyDocument(document.get());
}

bool KTUserDefault::readLegacyText(const char* key, std::string* text) {
    // A value of the store's own (from the settings file, or set since) is newer than the legacy one.
    if (m_index.count(key) != 0) return false;
    auto found = m_legacyValues.find(key);
    if (found == m_legacyValues.end()) return false;
    *text = std::move(found->second);
    m_legacyValues.erase(found);
    return true;
}

void KTUserDefault::finishMigration(const char* key, const Value& value) {
    // Saved with the store's next save. The legacy file keeps the key until a later start reads it
    // back from the settings file, so a move-in that never reached that file (a process killed
    // first, a link into a drive mounted later) is made again then.
    storeValue(key, value);
    writeChangeAfterExit();
}

void KTUserDefault::removeLegacyKey(const char* key) {
    m_legacyValues.erase(key);
    std::unique_ptr<tinyxml2::XMLDocument> document = readLegacyDocument();
    if (!document) return;
    tinyxml2::XMLElement* root = document->RootElement();
    bool found = false;
    for (tinyxml2::XMLElement* element = root->FirstChildElement(key); element;) {
        tinyxml2::XMLElement* next = element->NextSiblingElement(key);
        root->DeleteChild(element);
        found = true;
        element = next;
    }
    if (found) saveLegacyDocument(document.get());
}

std::unique_ptr<tinyxml2::XMLDocument> KTUserDefault::readLegacyDocument() {
    if (!legacyFileMayExist()) return nullptr;
    const SettingsFileRead read = readSettingsFile(s_legacyFilePath);
    auto document = std::make_unique<tinyxml2::XMLDocument>();
    if (read.state == SettingsFileRead::State::Read &&
        document->Parse(read.bytes.data(), read.bytes.size()) == tinyxml2::XML_SUCCESS && document->RootElement()) {
        return document;
    }
    if (read.state == SettingsFileRead::State::Unreadable) {
        engineLog("KTUserDefault: the legacy settings file '%s' cannot be read: %s; it is left as it is",
                  s_legacyFilePath.c_str(), read.reason.c_str());
    } else if (read.state == SettingsFileRead::State::Read) {
        engineLog("KTUserDefault: the legacy settings file '%s' is damaged (%s); it is left as it is",
                  s_legacyFilePath.c_str(), document->ErrorStr());
    }
    // Left as it is, and not looked at again until the store opens again.
    s_legacyFileGone = true;
    return nullptr;
}

void KTUserDefault::saveLegacyDocument(tinyxml2::XMLDocument* document) {
    // Only while its folder may still be written (the file utilities decide).
    if (KTFileUtils::currentCachesPath() + kLegacyFileName != s_legacyFilePath) return;
    if (!document->RootElement()->FirstChildElement()) {
        // Every key has moved out: the legacy file has done its job.
        if (unlink(s_legacyFilePath.c_str()) == 0 || errno == ENOENT) {
            s_legacyFileGone = true;
        } else {
            engineLog("KTUserDefault: cannot delete the empty legacy file '%s': %s", s_legacyFilePath.c_str(),
                      std::strerror(errno));
        }
        return;
    }
    tinyxml2::XMLPrinter printer(nullptr, false);
    document->Print(&printer);
    const std::string contents(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    if (!KTPlist::writeFileAtomically(s_legacyFilePath, contents)) {
        engineLog("KTUserDefault: the legacy settings file '%s' was not saved", s_legacyFilePath.c_str());
    }
}

}  // namespace kite
