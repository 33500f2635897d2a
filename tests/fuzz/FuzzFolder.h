#pragma once
// A private folder for the targets that write files: made once per process under /tmp, with
// the XDG data and cache folders and HOME pointing into it (so the settings store and the
// download cache never touch the user's own), and removed again when the process exits.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzCheck.h"

inline const std::string& fuzzFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/kite-fuzz-XXXXXX";
        FUZZ_CHECK(mkdtemp(pattern) != nullptr);
        const std::string root = pattern;
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("HOME", (root + "/home").c_str(), 1);
        return root;
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(fuzzFolder(), ignored);
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}
