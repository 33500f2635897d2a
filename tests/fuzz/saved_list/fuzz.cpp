// The item folders' lists of the game's own saves ("platform/<folder>.saved", which a player can
// edit or damage). The first byte picks the folder's prefix ("IMG_" when odd, else none, as the
// game's folders have); the rest is the list's text. What must hold for any input:
// - reading it ends, and every file it names is one of the folder's items of that number: a plain
//   name (no '/', no NUL, not "." or "..");
// - the items read print as a list that reads back, undamaged, as the same items;
// - taken as a file's name, the rest is either no item or one whose list line reads back.

#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "game/services/PlatformFolder.h"

namespace {

bool sameItems(const std::vector<PlatformFolder::SavedItem>& a, const std::vector<PlatformFolder::SavedItem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].number != b[i].number || a[i].files.size() != b[i].files.size()) return false;
        for (size_t j = 0; j < a[i].files.size(); ++j) {
            const PlatformFolder::SavedFile& x = a[i].files[j];
            const PlatformFolder::SavedFile& y = b[i].files[j];
            if (x.name != y.name || x.size != y.size || x.modified != y.modified) return false;
        }
    }
    return true;
}

void checkReadsBack(const std::vector<PlatformFolder::SavedItem>& items, const std::string& prefix) {
    bool damaged = false;
    const std::vector<PlatformFolder::SavedItem> back =
        PlatformFolder::parseSavedList(PlatformFolder::savedListText(items), prefix, &damaged);
    FUZZ_CHECK(!damaged);
    FUZZ_CHECK(sameItems(items, back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string prefix = (data[0] & 1) ? "IMG_" : "";
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    bool damaged = false;
    const std::vector<PlatformFolder::SavedItem> items = PlatformFolder::parseSavedList(text, prefix, &damaged);
    for (const PlatformFolder::SavedItem& item : items) {
        FUZZ_CHECK(item.number > 0);
        for (const PlatformFolder::SavedFile& file : item.files) {
            FUZZ_CHECK(!file.name.empty() && file.name != "." && file.name != "..");
            FUZZ_CHECK(file.name.find('/') == std::string::npos);
            FUZZ_CHECK(file.name.find('\0') == std::string::npos);
            FUZZ_CHECK(PlatformFolder::itemNumber(file.name, prefix) == item.number);
        }
    }
    checkReadsBack(items, prefix);

    const long number = PlatformFolder::itemNumber(text, prefix);
    if (number > 0) {
        PlatformFolder::SavedItem item;
        item.number = number;
        item.files.push_back({text, 12345, 1700000000123456789LL});
        checkReadsBack({item}, prefix);
    }
    return 0;
}
