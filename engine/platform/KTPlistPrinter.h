#pragma once
// The XML printer of property lists and the settings store: texts written so that they read
// back exactly.

#include <tinyxml2.h>

#include <cctype>
#include <string>

namespace kite {

// XMLPrinter escapes &, < and > in text, which is not enough to read every text back: the
// parser turns a carriage return into a line feed and drops a text node of white space only.
//
// Inside the root element, what this printer writes never holds "--" or "->": a '-' written right
// after a '-' goes as a character reference (so a text grows at most threefold, "-&#45;-&#45;"),
// and so does every '>' of a text or an attribute. A file saved in place can then hide its old
// document in a comment at every step (KTAtomicFile.h). In a parsed element printed through
// Accept (a value kept as it was read), a CDATA section is written as the text it holds; the
// comments inside it are kept, but for the store's own file (writeOnlyWhatHidesInAComment). A
// file that holds them, or one printed with plain dashes (writePlainDashes), is saved in place in
// the plain order (KTAtomicFile.h).
class PlistPrinter : public tinyxml2::XMLPrinter {
public:
    void pushExactText(const char* text) {
        // An empty PushText closes the open tag and keeps the closing tag on the same line.
        PushText("");
        // White space as the parser sees it (isspace, so form and line tabs count too).
        bool onlySpace = *text != '\0';
        for (const char* p = text; *p && onlySpace; ++p) onlySpace = std::isspace(static_cast<unsigned char>(*p)) != 0;
        const std::string escaped = escape(text, onlySpace, false, m_plainDashes);
        Write(escaped.c_str(), escaped.size());
    }

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute) override {
        OpenElement(element.Name());
        for (; attribute; attribute = attribute->Next()) {
            Putc(' ');
            Write(attribute->Name());
            Write("=\"");
            Write(escape(attribute->Value(), false, true, m_plainDashes).c_str());
            Putc('"');
        }
        return true;
    }

    // A parsed document or element printed through Accept: its texts written so that they read
    // back the same.
    bool Visit(const tinyxml2::XMLText& text) override {
        pushExactText(text.Value());
        return true;
    }
    bool Visit(const tinyxml2::XMLComment& comment) override {
        return (m_onlyWhatHidesInAComment && insideAnElement(comment)) || tinyxml2::XMLPrinter::Visit(comment);
    }
    bool Visit(const tinyxml2::XMLUnknown& unknown) override {
        return (m_onlyWhatHidesInAComment && insideAnElement(unknown)) || tinyxml2::XMLPrinter::Visit(unknown);
    }

    // The store's own file: the comments and unknown markup inside a kept value, which cannot be
    // written without "--" or "->", are left out, so its saves in place always hide the old
    // document in a comment. Elsewhere (a file of the player's, edited) they are kept.
    void writeOnlyWhatHidesInAComment() { m_onlyWhatHidesInAComment = true; }
    // Dashes as they are, for a document the references would make too large to read back.
    void writePlainDashes() { m_plainDashes = true; }

private:
    static bool insideAnElement(const tinyxml2::XMLNode& node) { return node.Parent() && node.Parent()->ToElement(); }

    bool m_onlyWhatHidesInAComment = false;
    bool m_plainDashes = false;

    // A reference as the first character (firstAsReference) makes the whole text a text node.
    static std::string escape(const char* text, bool firstAsReference, bool attribute, bool plainDashes) {
        std::string escaped;
        for (const char* p = text; *p; ++p) {
            const char c = *p;
            if (c == '&') {
                escaped += "&amp;";
            } else if (c == '<') {
                escaped += "&lt;";
            } else if (c == '>') {
                escaped += "&gt;";
            } else if (attribute && c == '"') {
                escaped += "&quot;";
            } else if (c == '\r' || (c == '-' && !plainDashes && !escaped.empty() && escaped.back() == '-') ||
                       (firstAsReference && p == text)) {
                escaped += "&#" + std::to_string(static_cast<int>(c)) + ";";
            } else {
                escaped += c;
            }
        }
        return escaped;
    }
};

}  // namespace kite
