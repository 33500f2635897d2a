#pragma once
// The XML printer of property lists and the settings store: texts written so that they read
// back exactly.

#include <tinyxml2.h>

#include <cctype>
#include <string>

namespace kite {

// XMLPrinter escapes &, < and > in text, which is not enough to read every text back: the
// parser turns a carriage return into a line feed and drops a text node of white space only.
class PlistPrinter : public tinyxml2::XMLPrinter {
public:
    void pushExactText(const char* text) {
        // An empty PushText closes the open tag and keeps the closing tag on the same line.
        PushText("");
        // White space as the parser sees it (isspace, so form and line tabs count too).
        bool onlySpace = *text != '\0';
        for (const char* p = text; *p && onlySpace; ++p) onlySpace = std::isspace(static_cast<unsigned char>(*p)) != 0;
        std::string escaped;
        for (const char* p = text; *p; ++p) {
            const char c = *p;
            if (c == '&') {
                escaped += "&amp;";
            } else if (c == '<') {
                escaped += "&lt;";
            } else if (c == '>') {
                escaped += "&gt;";
            } else if (c == '\r' || (onlySpace && p == text)) {
                // A reference as the first character makes the whole text a text node.
                escaped += "&#" + std::to_string(static_cast<int>(c)) + ";";
            } else {
                escaped += c;
            }
        }
        Write(escaped.c_str(), escaped.size());
    }

    // A parsed document or element printed through Accept: its texts written so that they read
    // back the same.
    bool Visit(const tinyxml2::XMLText& text) override {
        if (text.CData()) return tinyxml2::XMLPrinter::Visit(text);
        pushExactText(text.Value());
        return true;
    }
};

}  // namespace kite
