#pragma once
// The settings of the platform services and the screens' outside addresses: ids, keys,
// addresses and how the Linux stand-ins behave. They are read once from a JSON object in
// "services.json" in the writable directory (or the file given with --services), so they change
// without a rebuild. Every setting is empty when it is not in the file: an empty text, false, an
// empty list, and a number's fallback. A file that cannot be read or parsed is reported once in
// the log and leaves every setting empty.
//
//   {"analytics_app_key": "…", "open_urls": true, "installed_schemes": ["tonvale2"]}

#include <map>
#include <string>
#include <vector>

class ServiceSettings {
public:
    // A larger settings file is refused rather than read into memory.
    static constexpr unsigned long kMaxFileBytes = 1UL << 20;

    // The one set of settings, read from the file on the first call.
    static ServiceSettings* shared();
    // Reads from path on the next shared() call (an empty path: "services.json" in the writable
    // directory); the present settings are dropped.
    static void useFile(const std::string& path);
    // Drops the settings; the next shared() call reads the file again.
    static void purge();

    // The file the settings were read from (whether or not it exists).
    const std::string& filePath() const { return m_path; }

    // A text setting; a number is not a text. Empty when absent or of another kind.
    std::string text(const std::string& key) const;
    // True only for a JSON true.
    bool flag(const std::string& key) const;
    // A number setting; fallback when absent or of another kind.
    double number(const std::string& key, double fallback) const;
    // A list of texts (a single text counts as a list of one; other members are skipped).
    std::vector<std::string> list(const std::string& key) const;
    // A list of objects, each as its text members (other members and non-objects are skipped).
    std::vector<std::map<std::string, std::string>> records(const std::string& key) const;
    bool has(const std::string& key) const { return m_values.count(key) != 0; }

    // Replace one setting in memory (tests and tools; nothing is written to the file).
    void setText(const std::string& key, const std::string& value);
    void setFlag(const std::string& key, bool value);
    void setNumber(const std::string& key, double value);
    void setList(const std::string& key, const std::vector<std::string>& value);
    void remove(const std::string& key) { m_values.erase(key); }

    // Reads a JSON object's text into settings (false, with the reason, for anything else).
    [[nodiscard]] bool parse(const std::string& json, std::string* error);

private:
    struct Value {
        enum Kind { Text, Flag, Number, List, Other } kind = Other;
        std::string text;
        bool flag = false;
        double number = 0;
        std::vector<std::string> list;
        std::vector<std::map<std::string, std::string>> records;
    };

    explicit ServiceSettings(std::string path) : m_path(std::move(path)) {}
    void load();
    const Value* find(const std::string& key, Value::Kind kind) const;

    std::string m_path;
    std::map<std::string, Value> m_values;
};
