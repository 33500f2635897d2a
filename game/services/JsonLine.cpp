/*
 * Builds a cJSON object owned from constructor to destructor; each adding call appends a member
 * and returns the same JsonLine for chaining, and str() prints the tree without changing it. If
 * the root could not be created, additions do nothing and str() gives "{}".
 */
#include "game/services/JsonLine.h"

#include <cjson/cJSON.h>

JsonLine::JsonLine() : m_root(cJSON_CreateObject()) {}

JsonLine::~JsonLine() { cJSON_Delete(m_root); }

JsonLine& JsonLine::text(const char* key, const std::string& value) {
    // Adding does not replace: a key used twice appears twice in the output.
    if (m_root) cJSON_AddItemToObject(m_root, key, cJSON_CreateString(value.c_str()));
    return *this;
}

JsonLine& JsonLine::number(const char* key, double value) {
    if (m_root) cJSON_AddItemToObject(m_root, key, cJSON_CreateNumber(value));
    return *this;
}

JsonLine& JsonLine::flag(const char* key, bool value) {
    if (m_root) cJSON_AddItemToObject(m_root, key, cJSON_CreateBool(value));
    return *this;
}

JsonLine& JsonLine::map(const char* key, const std::map<std::string, std::string>& value) {
    if (!m_root) return *this;
    cJSON* object = cJSON_CreateObject();
    for (const auto& pair : value) cJSON_AddItemToObject(object, pair.first.c_str(), cJSON_CreateString(pair.second.c_str()));
    cJSON_AddItemToObject(m_root, key, object);
    return *this;
}

JsonLine& JsonLine::json(const char* key, const std::string& jsonText) {
    if (!m_root) return *this;
    cJSON* value = cJSON_ParseWithLength(jsonText.data(), jsonText.size());
    // Empty text does not parse either, so a push payload that came out as "" is recorded as null.
    cJSON_AddItemToObject(m_root, key, value ? value : cJSON_CreateNull());
    return *this;
}

std::string JsonLine::str() const {
    if (!m_root) return "{}";
    char* printed = cJSON_PrintUnformatted(m_root);
    if (!printed) return "{}";
    std::string text(printed);
    cJSON_free(printed);
    return text;
}
