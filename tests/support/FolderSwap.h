#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/linux/KTFileUtilsLinux.h"

namespace kite_test {

// Another user renaming the entries of a parent they can write in: `folder` moved to
// folder + ".away" and `theirs` put at its name, as itself or as a link to it.
inline void putAtFoldersName(const std::string& folder, const std::string& theirs, bool asLink) {
    std::filesystem::rename(folder, folder + ".away");
    if (asLink) {
        std::filesystem::create_directory_symlink(theirs, folder);
    } else {
        std::filesystem::rename(theirs, folder);
    }
}

// The same once, between the data folder owner's next look and the write that follows it; the
// owner's hook is cleared when this goes.
class SwapAtNextLook {
public:
    SwapAtNextLook(const std::string& folder, const std::string& theirs, bool asLink = false)
        : m_happened(std::make_shared<bool>(false)) {
        auto happened = m_happened;
        kite::KTFileUtilsLinux::setAfterLookHook([folder, theirs, asLink, happened] {
            if (*happened) return;
            *happened = true;
            putAtFoldersName(folder, theirs, asLink);
        });
    }
    ~SwapAtNextLook() { kite::KTFileUtilsLinux::setAfterLookHook(nullptr); }
    SwapAtNextLook(const SwapAtNextLook&) = delete;
    SwapAtNextLook& operator=(const SwapAtNextLook&) = delete;

    bool happened() const { return *m_happened; }

private:
    std::shared_ptr<bool> m_happened;
};

}  // namespace kite_test
