/*
 * Scrambles text with a repeating key, and stores or reads settings in that form. The readers and
 * the writer start at key letter 0 and cover the whole text, so a value comes back only with the
 * key it was written with.
 */
#include "game/core/TextObfuscation.h"

#include "game/core/ValueUtils.h"
#include "platform/KTUserDefault.h"

using namespace kite;

int scrambleString(std::string& text, int first, int last, int keyOffset, const std::string& key) {
    if (first < 0 || last < first || static_cast<size_t>(last) >= text.size() || key.empty()) return -1;
    const int n = static_cast<int>(key.size());
    // The second modulo brings a negative offset into range: -1 with a key of 5 letters gives -1 +
    // 5 = 4, the last letter.
    int j = ((keyOffset % n) + n) % n;
    for (int i = first; i <= last; ++i) {
        if (j == n) j = 0;
        const char mixed = static_cast<char>(text[static_cast<size_t>(i)] ^ key[static_cast<size_t>(j)]);
        // The XOR is zero when text and key letter are equal. Keeping the letter avoids a zero
        // byte, which would end a C string early.
        text[static_cast<size_t>(i)] = mixed == 0 ? key[static_cast<size_t>(j)] : mixed;
        ++j;
    }
    return 0;
}

std::string readScrambledString(KTUserDefault* store, const char* name, const std::string& defaultValue,
                                const std::string& key) {
    std::string text = store->getStringForKey(name, std::string());
    if (text.empty()) return defaultValue;
    scrambleString(text, 0, static_cast<int>(text.size()) - 1, 0, key);
    return text;
}

int readScrambledInt(KTUserDefault* store, const char* name, int defaultValue, const std::string& key) {
    // The empty default makes a missing value recognisable.
    const std::string text = readScrambledString(store, name, std::string(), key);
    if (text.empty()) return defaultValue;
    return clampedIntFromText(text.c_str());
}

void writeScrambledString(KTUserDefault* store, const char* name, const std::string& text, const std::string& key,
                          bool flush) {
    std::string copy = text;
    if (!copy.empty()) scrambleString(copy, 0, static_cast<int>(copy.size()) - 1, 0, key);
    store->setStringForKey(name, copy);
    if (flush) store->flush();
}
