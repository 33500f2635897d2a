#include "platform/KTPlist.h"
#include "platform/KTPlistPrinter.h"

#include <tinyxml2.h>

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/KTArray.h"
#include "base/KTDictionary.h"
#include "base/KTLog.h"
#include "base/KTNumberText.h"
#include "base/KTString.h"
#include "platform/KTAtomicFile.h"

namespace kite {

namespace {

using tinyxml2::XMLElement;

// The reader takes elements nested up to TINYXML2_MAX_ELEMENT_DEPTH - 2 deep. A property
// list spends one level on <plist> and one on the leaves (<key>, <string>, ...) inside the
// innermost container.
constexpr int kMaxNestingDepth = TINYXML2_MAX_ELEMENT_DEPTH - 4;
static_assert(kMaxNestingDepth >= 16, "the XML reader nests too shallowly for property lists");

bool isName(const XMLElement* element, const char* name) { return std::strcmp(element->Name(), name) == 0; }

std::string trimmed(const char* text) {
    if (!text) return std::string();
    const char* begin = text;
    while (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r') ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) --end;
    return std::string(begin, end);
}

// Number text as the property list's own value would print it; false when it does not parse.
bool numberText(const XMLElement* element, bool integer, std::string* out) {
    const std::string text = trimmed(element->GetText());
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    if (integer) {
        if (text[0] == '-') {
            const long long value = std::strtoll(text.c_str(), &end, 10);
            if (errno || *end) return false;
            *out = std::to_string(value);
        } else {
            const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
            if (errno || *end) return false;
            *out = std::to_string(value);
        }
        return true;
    }
    const double value = numberFromText(text.c_str(), &end);
    if (*end || std::isnan(value) || std::isinf(value)) return false;
    *out = shortestNumberText(value);
    return true;
}

// The conversion of one document: how deep it is and whether it went too deep.
struct ReadState {
    int depth = 0;
    bool tooDeep = false;
};

KTObject* createValue(const XMLElement* element, ReadState* state);

// Counts one container level for the duration of a conversion.
class NestingLevel {
public:
    explicit NestingLevel(ReadState* state) : m_state(state) {
        if (++m_state->depth > kMaxNestingDepth) m_state->tooDeep = true;
    }
    ~NestingLevel() { --m_state->depth; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;

private:
    ReadState* m_state;
};

KTDictionary* createDictionary(const XMLElement* element, ReadState* state) {
    NestingLevel level(state);
    auto* dict = new KTDictionary();
    // Entries come as <key> followed by its value; a key without a value, or a value
    // without a key, is skipped.
    const XMLElement* child = element->FirstChildElement();
    while (child) {
        if (!isName(child, "key")) {
            child = child->NextSiblingElement();
            continue;
        }
        const char* keyText = child->GetText();
        const std::string key = keyText ? keyText : "";
        const XMLElement* valueElement = child->NextSiblingElement();
        if (!valueElement || isName(valueElement, "key")) {
            child = valueElement;
            continue;
        }
        if (KTObject* value = state->tooDeep ? nullptr : createValue(valueElement, state)) {
            dict->setObject(value, key);
            value->release();
        }
        child = valueElement->NextSiblingElement();
    }
    return dict;
}

KTArray* createArray(const XMLElement* element, ReadState* state) {
    NestingLevel level(state);
    auto* array = new KTArray();
    for (const XMLElement* child = element->FirstChildElement(); child && !state->tooDeep;
         child = child->NextSiblingElement()) {
        if (KTObject* value = createValue(child, state)) {
            array->addObject(value);
            value->release();
        }
    }
    return array;
}

// A new object owned by the caller, or null for a kind that is left out.
KTObject* createValue(const XMLElement* element, ReadState* state) {
    if (isName(element, "dict")) return createDictionary(element, state);
    if (isName(element, "array")) return createArray(element, state);
    if (isName(element, "string")) {
        const char* text = element->GetText();
        return new KTString(text ? text : "");
    }
    if (isName(element, "true")) return new KTString("1");
    if (isName(element, "false")) return new KTString("0");
    const bool integer = isName(element, "integer");
    if (integer || isName(element, "real")) {
        std::string text;
        if (numberText(element, integer, &text)) return new KTString(text);
        engineLog("KTPlist: number '%s' on line %d does not parse, left out", element->GetText() ? element->GetText() : "",
                  element->GetLineNum());
    }
    return nullptr;
}

// The top value element, or null when the document is not a property list.
const XMLElement* parseTopValue(tinyxml2::XMLDocument& document, const char* data, size_t size) {
    if (!data) return nullptr;
    if (document.Parse(data, size) != tinyxml2::XML_SUCCESS) {
        engineLog("KTPlist: not a readable XML document: %s", document.ErrorStr());
        return nullptr;
    }
    const XMLElement* root = document.RootElement();
    if (!root) return nullptr;
    if (isName(root, "plist")) return root->FirstChildElement();
    return root;
}

bool isWritten(KTObject* value) {
    return dynamic_cast<KTDictionary*>(value) || dynamic_cast<KTArray*>(value) || dynamic_cast<KTString*>(value);
}

// Whether the containers of `value` nest at most `levelsLeft` deep. A tree that contains
// itself runs out of levels too.
bool nestsWithin(KTObject* value, int levelsLeft) {
    if (auto* dict = dynamic_cast<KTDictionary*>(value)) {
        if (levelsLeft == 0) return false;
        KTDictElement* element = nullptr;
        KT_DICT_FOREACH(dict, element) {
            if (!nestsWithin(element->getObject(), levelsLeft - 1)) return false;
        }
    } else if (auto* array = dynamic_cast<KTArray*>(value)) {
        if (levelsLeft == 0) return false;
        KTObject* item = nullptr;
        KT_ARRAY_FOREACH(array, item) {
            if (!nestsWithin(item, levelsLeft - 1)) return false;
        }
    }
    return true;
}

void writeValue(PlistPrinter& printer, KTObject* value);

void writeDictionary(PlistPrinter& printer, KTDictionary* dict) {
    printer.OpenElement("dict");
    KTDictElement* element = nullptr;
    KT_DICT_FOREACH(dict, element) {
        KTObject* value = element->getObject();
        if (!isWritten(value)) continue;
        printer.OpenElement("key");
        if (dict->keyType() == KTDictionary::KeyType::Int) {
            printer.PushText(static_cast<int64_t>(element->getIntKey()));
        } else {
            printer.pushExactText(element->getStrKey());
        }
        printer.CloseElement();
        writeValue(printer, value);
    }
    printer.CloseElement();
}

void writeValue(PlistPrinter& printer, KTObject* value) {
    if (auto* dict = dynamic_cast<KTDictionary*>(value)) {
        writeDictionary(printer, dict);
    } else if (auto* array = dynamic_cast<KTArray*>(value)) {
        printer.OpenElement("array");
        KTObject* item = nullptr;
        KT_ARRAY_FOREACH(array, item) { writeValue(printer, item); }
        printer.CloseElement();
    } else if (auto* string = dynamic_cast<KTString*>(value)) {
        printer.OpenElement("string");
        printer.pushExactText(string->getCString());
        printer.CloseElement();
    }
}

}  // namespace

namespace {

// The converted top value, or null (logged) when the document nests deeper than is read.
template <typename Container>
Container* finishRead(Container* top, const ReadState& state) {
    if (!state.tooDeep) return top;
    engineLog("KTPlist: dictionaries and arrays nested deeper than %d levels, not read", kMaxNestingDepth);
    top->release();
    return nullptr;
}

}  // namespace

int KTPlist::maxNestingDepth() { return kMaxNestingDepth; }

bool KTPlist::setStringInDocument(const std::string& text, const std::string& key, const std::string& value,
                                  std::string* out) {
    out->clear();
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        engineLog("KTPlist: not a readable XML document: %s", document.ErrorStr());
        return false;
    }
    XMLElement* root = document.RootElement();
    XMLElement* dict = root && isName(root, "plist") ? root->FirstChildElement() : root;
    if (!dict || !isName(dict, "dict")) return false;
    // The entries as createDictionary reads them. Setting a key moves it last, as
    // KTDictionary::setObject does, so every entry of it goes before the new one is added.
    XMLElement* child = dict->FirstChildElement();
    while (child) {
        if (!isName(child, "key")) {
            child = child->NextSiblingElement();
            continue;
        }
        XMLElement* valueElement = child->NextSiblingElement();
        const bool hasValue = valueElement && !isName(valueElement, "key");
        XMLElement* next = hasValue ? valueElement->NextSiblingElement() : valueElement;
        const char* keyText = child->GetText();
        if (key == (keyText ? keyText : "")) {
            // Taking out a key with its value would pair a key without a value before them with
            // an element after them that no key had; then the entry stays, and the one added last
            // is what reads.
            const XMLElement* before = child->PreviousSiblingElement();
            const bool joins = hasValue && before && isName(before, "key") && next && !isName(next, "key");
            if (!joins) {
                if (hasValue) document.DeleteNode(valueElement);
                document.DeleteNode(child);
            }
        }
        child = next;
    }
    XMLElement* keyElement = document.NewElement("key");
    keyElement->InsertEndChild(document.NewText(key.c_str()));
    dict->InsertEndChild(keyElement);
    XMLElement* valueElement = document.NewElement("string");
    valueElement->InsertEndChild(document.NewText(value.c_str()));
    dict->InsertEndChild(valueElement);
    PlistPrinter printer;  // texts as they were read
    document.Print(&printer);
    std::string written(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    // The XML reader takes more than it prints back (text after the top element, say), and more
    // than the property-list reader takes (a bare dictionary nested too deep): a text that would
    // not read as a dictionary is never given out.
    KTDictionary* check = createDictionaryFromData(written.data(), written.size());
    if (!check) {
        engineLog("KTPlist: the document would not read back once rewritten; it is left as it is");
        return false;
    }
    check->release();
    *out = std::move(written);
    return true;
}

KTDictionary* KTPlist::createDictionaryFromData(const char* data, size_t size) {
    tinyxml2::XMLDocument document;
    const XMLElement* top = parseTopValue(document, data, size);
    if (!top || !isName(top, "dict")) return nullptr;
    ReadState state;
    return finishRead(createDictionary(top, &state), state);
}

KTArray* KTPlist::createArrayFromData(const char* data, size_t size) {
    tinyxml2::XMLDocument document;
    const XMLElement* top = parseTopValue(document, data, size);
    if (!top || !isName(top, "array")) return nullptr;
    ReadState state;
    return finishRead(createArray(top, &state), state);
}

void KTPlist::openDocument(tinyxml2::XMLPrinter& printer) {
    printer.PushHeader(false, true);
    printer.PushUnknown(
        "DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"");
    printer.OpenElement("plist");
    printer.PushAttribute("version", "1.0");
}

bool KTPlist::serializeDictionary(KTDictionary* dictionary, std::string* out) {
    out->clear();
    if (dictionary && !nestsWithin(dictionary, kMaxNestingDepth)) {
        engineLog("KTPlist: dictionary nested deeper than %d levels (or holding itself) cannot be written",
                  kMaxNestingDepth);
        return false;
    }
    PlistPrinter printer;
    openDocument(printer);
    if (dictionary) {
        writeDictionary(printer, dictionary);
    } else {
        printer.OpenElement("dict");
        printer.CloseElement();
    }
    printer.CloseElement();
    out->assign(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    return true;
}

bool KTPlist::writeDictionaryToFile(KTDictionary* dictionary, const std::string& path) {
    std::string contents;
    if (!serializeDictionary(dictionary, &contents)) {
        engineLog("KTPlist: '%s' not written", path.c_str());
        return false;
    }
    return writeFileAtomically(path, contents);
}

bool KTPlist::writeFileAtomically(const std::string& path, const std::string& contents) {
    return KTAtomicFile::write(path, contents.data(), contents.size());
}

}  // namespace kite
