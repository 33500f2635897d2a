#pragma once
// Event-style XML reading: the document is parsed whole, then walked, and the walk is reported
// to a delegator as element-start, element-end and text events in document order.

namespace kite {

// Receives the events of a walk. The context argument is the delegator itself. Texts and the
// attribute list stay valid only during the call.
class KTSAXDelegator {
public:
    virtual ~KTSAXDelegator() = default;
    // attributes: name, value, name, value, ..., then a null entry (only the null entry when
    // the element has none).
    virtual void startElement(void* context, const char* name, const char** attributes) = 0;
    virtual void endElement(void* context, const char* name) = 0;
    virtual void textHandler(void* context, const char* text, int length) = 0;
};

class KTSAXParser {
public:
    KTSAXParser() = default;

    // The encoding name is accepted and ignored; documents are read as UTF-8.
    bool init(const char* encoding);
    // The delegator is not owned.
    void setDelegator(KTSAXDelegator* delegator) { m_delegator = delegator; }

    // Parses length bytes and reports the document to the delegator. Returns false, with no
    // events, when the document is not well-formed (the error is logged).
    [[nodiscard]] bool parse(const char* xmlData, unsigned int length);
    // Reads the file through the file utilities first; false when it is missing or empty.
    [[nodiscard]] bool parse(const char* path);

private:
    KTSAXDelegator* m_delegator = nullptr;
};

}  // namespace kite
