#pragma once
// One JSON object on one line, built member by member in order, for the records the platform
// stand-ins and the analytics kit append to their logs. Texts are escaped as JSON requires.

#include <map>
#include <string>

struct cJSON;

class JsonLine {
public:
    JsonLine();
    ~JsonLine();
    JsonLine(const JsonLine&) = delete;
    JsonLine& operator=(const JsonLine&) = delete;

    JsonLine& text(const char* key, const std::string& value);
    JsonLine& number(const char* key, double value);
    JsonLine& flag(const char* key, bool value);
    JsonLine& map(const char* key, const std::map<std::string, std::string>& value);
    // A member whose value is JSON text already (written as null when it does not parse).
    JsonLine& json(const char* key, const std::string& jsonText);

    // The object as compact JSON text, without a newline.
    std::string str() const;

private:
    cJSON* m_root;
};
