// The settings file as the store reads it: its first whole XML document, whatever follows it (the
// rest of a save in place cut short, or a player's edit). What must hold for any input:
// - the length found is no more than the bytes, and the bytes up to it are themselves one whole
//   document: read again, they end where they ended;
// - a whole document followed by anything that opens no element of its own still ends where it
//   ended: what follows a document never moves its end back;
// - what the length keeps reads as a property list without failing the reader.

#include <string>

#include "FuzzCheck.h"
#include "base/KTDictionary.h"
#include "platform/KTPlist.h"
#include "platform/KTSettingsFile.h"

using namespace kite;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t length = kite::firstDocumentLength(bytes);
    FUZZ_CHECK(length <= bytes.size());
    if (length == 0) return 0;
    const std::string first = bytes.substr(0, length);
    FUZZ_CHECK(kite::firstDocumentLength(first) == length);
    FUZZ_CHECK(kite::firstDocumentLength(first + "   \n") >= length);
    if (KTDictionary* values = KTPlist::createDictionaryFromData(first.data(), first.size())) values->release();
    return 0;
}
