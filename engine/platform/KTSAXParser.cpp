/*
 * Feeds a delegator from a finished tinyxml2 tree: the path overload loads a file's bytes and
 * hands them to the buffer overload, which parses them and walks the tree with a visitor. The
 * visitor passes on elements and texts and skips declarations, comments and unknown markup. The
 * walk starts only after the whole parse has succeeded, so a malformed document is never half
 * reported. setDelegator must come before parse.
 */
#include "platform/KTSAXParser.h"

#include <tinyxml2.h>

#include <cstring>
#include <vector>

#include "base/KTLog.h"
#include "platform/KTFileUtils.h"

namespace kite {

namespace {

// Turns tinyxml2's tree walk into delegator events.
class XmlSaxHander : public tinyxml2::XMLVisitor {
public:
    explicit XmlSaxHander(KTSAXDelegator* delegator) : m_delegator(delegator) {}

    bool VisitEnter(const tinyxml2::XMLDocument&) override { return true; }
    bool VisitExit(const tinyxml2::XMLDocument&) override { return true; }

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* first) override {
        std::vector<const char*> attributes;
        for (const tinyxml2::XMLAttribute* a = first; a; a = a->Next()) {
            attributes.push_back(a->Name());
            attributes.push_back(a->Value());
        }
        // Ends the list, and gives data() a real entry to point at when there are no attributes:
        // x="1" makes three entries, no attribute makes one.
        attributes.push_back(nullptr);
        m_delegator->startElement(m_delegator, element.Value(), attributes.data());
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override {
        m_delegator->endElement(m_delegator, element.Value());
        return true;
    }

    bool Visit(const tinyxml2::XMLDeclaration&) override { return true; }

    bool Visit(const tinyxml2::XMLText& text) override {
        const char* value = text.Value();
        // The length counts bytes, not characters: "é" in UTF-8 gives 2.
        m_delegator->textHandler(m_delegator, value, static_cast<int>(std::strlen(value)));
        return true;
    }

    bool Visit(const tinyxml2::XMLComment&) override { return true; }
    bool Visit(const tinyxml2::XMLUnknown&) override { return true; }

private:
    KTSAXDelegator* m_delegator;
};

}  // namespace

bool KTSAXParser::init(const char* encoding) { return true; }

bool KTSAXParser::parse(const char* xmlData, unsigned int length) {
    if (!m_delegator) {
        engineLog("KTSAXParser: no delegator to report to");
        return false;
    }
    if (!xmlData || length == 0) {
        engineLog("KTSAXParser: no data to parse");
        return false;
    }
    // Entities are decoded and white space around a text is kept, but a text of white space only
    // still yields no event.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(xmlData, length) != tinyxml2::XML_SUCCESS) {
        engineLog("KTSAXParser: malformed XML (%s at line %d)", document.ErrorStr(), document.ErrorLineNum());
        return false;
    }
    XmlSaxHander handler(m_delegator);
    // The visitor's methods all return true, so the walk skips no branch and the result is true.
    return document.Accept(&handler);
}

bool KTSAXParser::parse(const char* path) {
    if (!path) return false;
    unsigned long size = 0;
    unsigned char* data = KTFileUtils::sharedFileUtils()->getFileData(path, "rt", &size);
    if (!data || size == 0) {
        engineLog("KTSAXParser: \"%s\" is missing or empty", path);
        // Reached with a null pointer or with a buffer of size 0; delete[] accepts both.
        delete[] data;
        return false;
    }
    // Files past 4 GiB cannot occur: the file utilities refuse anything above 256 MiB.
    const bool ok = parse(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size));
    delete[] data;
    return ok;
}

}  // namespace kite
