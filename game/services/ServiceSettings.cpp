/*
 * Loads a JSON object from a file into a map of typed values and answers lookups by key and kind.
 * The first shared() call builds the one instance and runs load(), which hands the file's text to
 * parse(); the getters then go through find(), and the setters change the map in memory alone. The
 * instance and the chosen path are file-level state, so a path given to useFile() stays in force
 * after purge().
 */
#include "game/services/ServiceSettings.h"

#include <cjson/cJSON.h>

#include <memory>

#include "base/KTLog.h"
#include "base/KTLogText.h"
#include "platform/KTFileUtils.h"

using namespace kite;

namespace {
ServiceSettings* g_settings = nullptr;
std::string g_filePath;

// Empty when the game has no folder of its own: no file, every setting empty.
std::string defaultPath() {
    const std::string folder = KTFileUtils::sharedFileUtils()->getWritablePath();
    return folder.empty() ? folder : folder + "services.json";
}
}  // namespace

// The pointer is good until the next purge() or useFile(), both of which delete the instance, so
// callers should ask again rather than keep it.
ServiceSettings* ServiceSettings::shared() {
    if (!g_settings) {
        g_settings = new ServiceSettings(g_filePath.empty() ? defaultPath() : g_filePath);
        g_settings->load();
    }
    return g_settings;
}

void ServiceSettings::useFile(const std::string& path) {
    // Without this, shared() would go on returning the settings of the old path.
    purge();
    g_filePath = path;
}

// Deleting a null pointer does nothing, so this may be called before the first shared() or twice
// in a row.
void ServiceSettings::purge() {
    delete g_settings;
    g_settings = nullptr;
}

void ServiceSettings::load() {
    std::string text;
    std::string problem;
    bool missing = false;
    // With no path there is nothing to read and nothing to report.
    if (m_path.empty()) return;
    if (!KTFileUtils::readRegularFile(m_path, kMaxFileBytes, &text, &problem, &missing)) {
        if (missing) {
            engineLog("services: no settings file '%s'; every service setting is empty", m_path.c_str());
        } else {
            engineLog("services: settings file '%s' %s; every service setting is empty", m_path.c_str(),
                      problem.c_str());
        }
        return;
    }
    std::string error;
    if (!parse(text, &error)) {
        m_values.clear();
        engineLog("services: cannot use settings file '%s': %s; every service setting is empty", m_path.c_str(),
                  loggableText(error).c_str());
        return;
    }
    engineLog("services: %zu settings from '%s'", m_values.size(), m_path.c_str());
}

bool ServiceSettings::parse(const std::string& json, std::string* error) {
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithLength(json.data(), json.size()), cJSON_Delete);
    if (!root) {
        if (error) *error = "not valid JSON";
        return false;
    }
    if (!cJSON_IsObject(root.get())) {
        if (error) *error = "not a JSON object";
        return false;
    }
    for (const cJSON* item = root->child; item; item = item->next) {
        if (!item->string) continue;
        // A JSON null or nested object matches none of the branches below and is stored as Other:
        // has() finds it, while the typed getters treat it as absent.
        Value value;
        if (cJSON_IsString(item)) {
            value.kind = Value::Text;
            value.text = item->valuestring ? item->valuestring : "";
        } else if (cJSON_IsBool(item)) {
            value.kind = Value::Flag;
            value.flag = cJSON_IsTrue(item);
        } else if (cJSON_IsNumber(item)) {
            value.kind = Value::Number;
            value.number = item->valuedouble;
        } else if (cJSON_IsArray(item)) {
            value.kind = Value::List;
            // Texts go to list and objects to records, so ["a", {"b": "c"}, 5] gives a list of "a"
            // and one record with b = "c", and the 5 is dropped.
            for (const cJSON* member = item->child; member; member = member->next) {
                if (cJSON_IsString(member) && member->valuestring) value.list.push_back(member->valuestring);
                if (!cJSON_IsObject(member)) continue;
                std::map<std::string, std::string> record;
                for (const cJSON* field = member->child; field; field = field->next) {
                    if (field->string && cJSON_IsString(field) && field->valuestring) {
                        record[field->string] = field->valuestring;
                    }
                }
                value.records.push_back(std::move(record));
            }
        }
        // A key that appears twice keeps its last value.
        m_values[item->string] = std::move(value);
    }
    return true;
}

// A value of the wrong kind gives null just as a missing key does, which is how the getters fall
// back. The pointer leads into m_values, so it must not outlive the entry.
const ServiceSettings::Value* ServiceSettings::find(const std::string& key, Value::Kind kind) const {
    auto found = m_values.find(key);
    if (found == m_values.end()) return nullptr;
    if (found->second.kind != kind) return nullptr;
    return &found->second;
}

std::string ServiceSettings::text(const std::string& key) const {
    const Value* value = find(key, Value::Text);
    return value ? value->text : std::string();
}

bool ServiceSettings::flag(const std::string& key) const {
    const Value* value = find(key, Value::Flag);
    return value && value->flag;
}

double ServiceSettings::number(const std::string& key, double fallback) const {
    const Value* value = find(key, Value::Number);
    return value ? value->number : fallback;
}

std::vector<std::string> ServiceSettings::list(const std::string& key) const {
    if (const Value* value = find(key, Value::List)) return value->list;
    // An empty text still counts: it gives a list holding one empty string.
    if (const Value* value = find(key, Value::Text)) return {value->text};
    return {};
}

std::vector<std::map<std::string, std::string>> ServiceSettings::records(const std::string& key) const {
    const Value* value = find(key, Value::List);
    return value ? value->records : std::vector<std::map<std::string, std::string>>();
}

void ServiceSettings::setText(const std::string& key, const std::string& text) {
    // Assigning a fresh Value clears what an earlier kind left behind, such as a list under a key
    // that now becomes a text.
    Value& value = m_values[key] = Value();
    value.kind = Value::Text;
    value.text = text;
}

void ServiceSettings::setFlag(const std::string& key, bool flag) {
    Value& value = m_values[key] = Value();
    value.kind = Value::Flag;
    value.flag = flag;
}

void ServiceSettings::setNumber(const std::string& key, double number) {
    Value& value = m_values[key] = Value();
    value.kind = Value::Number;
    value.number = number;
}

void ServiceSettings::setList(const std::string& key, const std::vector<std::string>& list) {
    Value& value = m_values[key] = Value();
    value.kind = Value::List;
    value.list = list;
}
