// Event-style XML reading. What must hold for any input: the parser succeeds exactly when
// tinyxml2 reads the document; a failure reports no event; a success reports a well-nested
// walk (every end matches the last open start, nothing is left open, at least one element
// when the document has a root), attribute lists of name and value pairs ended by a null
// entry, and texts whose length is their byte count (tinyxml2 also keeps text outside the
// root element, which is reported as it is).

#include <tinyxml2.h>

#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/KTSAXParser.h"

namespace {

class Recorder : public kite::KTSAXDelegator {
public:
    void startElement(void* context, const char* name, const char** attributes) override {
        FUZZ_CHECK(context == this && name != nullptr && attributes != nullptr);
        size_t count = 0;
        while (attributes[count]) ++count;
        FUZZ_CHECK(count % 2 == 0);
        open.emplace_back(name);
        ++events;
        ++elements;
    }
    void endElement(void* context, const char* name) override {
        FUZZ_CHECK(context == this && name != nullptr);
        FUZZ_CHECK(!open.empty() && open.back() == name);
        open.pop_back();
        ++events;
    }
    void textHandler(void* context, const char* text, int length) override {
        FUZZ_CHECK(context == this && text != nullptr);
        FUZZ_CHECK(length >= 0 && static_cast<size_t>(length) == std::strlen(text));
        ++events;
    }

    std::vector<std::string> open;
    size_t events = 0;
    size_t elements = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    Recorder recorder;
    kite::KTSAXParser parser;
    FUZZ_CHECK(parser.init("UTF-8"));
    parser.setDelegator(&recorder);
    const bool parsed = parser.parse(text, static_cast<unsigned int>(size));

    tinyxml2::XMLDocument reference(true, tinyxml2::PRESERVE_WHITESPACE);
    const bool referenceParsed = size > 0 && reference.Parse(text, size) == tinyxml2::XML_SUCCESS;
    FUZZ_CHECK(parsed == referenceParsed);
    if (!parsed) {
        FUZZ_CHECK(recorder.events == 0);
        return 0;
    }
    FUZZ_CHECK(recorder.open.empty());
    FUZZ_CHECK((recorder.elements > 0) == (reference.RootElement() != nullptr));
    return 0;
}
