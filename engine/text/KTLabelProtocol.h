#pragma once
// KTLabelProtocol: how widgets set and read a label's text without knowing the label's kind
// (system-font, character-atlas or bitmap-font).

namespace kite {

class KTLabelProtocol {
public:
    virtual ~KTLabelProtocol() = default;

    // Replaces the shown text (UTF-8).
    virtual void setString(const char* text) = 0;
    // The shown text as UTF-8; valid until the next change of the label's text.
    virtual const char* getString() const = 0;
};

}  // namespace kite
