#pragma once
// LocalizedString: the interface language (0-21) and its table of translations. Texts are
// looked up by their English wording, which is also what a missing table or entry gives back.
// One object, created and owned by the service locator (Sharer::getLocalizedString).

#include <string>

#include "base/KTObject.h"

namespace kite {
class KTDictionary;
}

class LocalizedString : public kite::KTObject {
public:
    static constexpr int kLanguageCount = 22;

    // Autoreleased. Starts from initialLanguage, takes the saved language (or, when none is
    // saved, the device's) when its table exists, and loads that table.
    static LocalizedString* create(int initialLanguage);
    bool initWithLanguage(int initialLanguage);
    ~LocalizedString() override;

    // Whether the table file of a language index (0-21) is found through the search paths.
    bool isLanguageAvailable(int index) const;
    // Loads the current language's table (none when the file cannot be read).
    void loadStrings();
    // Switches to a language whose table exists, saving the choice; anything else does nothing.
    void setLanguage(int index);
    // Makes index the language and stores it under "constLanguageTypeKey" (flushed).
    void saveLanguage(int index);
    int getLanguage() const { return m_language; }
    // "en", "cns", ... ; "en" for an index outside 0-21.
    std::string getLanguageCode() const;
    // The translation of key, or key itself when there is no table or no text entry for it.
    std::string getString(const std::string& key) const;

    // The table file and code of a language index; null outside 0-21.
    static const char* languageFile(int index);
    static const char* languageCode(int index);

private:
    LocalizedString() = default;

    int m_language = 0;
    kite::KTDictionary* m_strings = nullptr;
};
