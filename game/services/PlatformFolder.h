#pragma once
// The folder the Linux stand-ins of the platform services write to: "platform/" in the writable
// directory, and nothing outside it. Logs are appended one line per write and rotated at 1 MiB
// (the previous part kept as NAME.1); item folders keep their newest 50 numbered items. Files
// are saved atomically (KTAtomicFile); the first use of a folder in a process removes the
// temporaries that saves of a killed process left there, and a temporary is never an item.

#include <cstddef>
#include <string>

class PlatformFolder {
public:
    static constexpr long kRotateBytes = 1L << 20;
    static constexpr int kKeptItems = 50;
    // The stand-in of the platform's settings store, in the folder itself.
    static constexpr char kDefaultsFile[] = "defaults.json";

    // "<writable>/platform/", made when missing (with the trailing slash).
    static std::string path();

    // Appends line and a newline to the log file name in one write; a log that has reached
    // kRotateBytes first moves to name + ".1". False (logged) when the write failed.
    [[nodiscard]] static bool appendLine(const std::string& name, const std::string& line);

    // Number and path stem for a new item of folder ("messaging", "shared", "album"): one more
    // than the highest number of a file there named prefix + number + "." + an extension
    // without a dot (1 for none). The folder is made when missing. Returns "" when it cannot be
    // made.
    static std::string newItem(const std::string& folder, const std::string& prefix, long* number);
    // Removes the items of folder whose number is kKeptItems or more below the newest.
    static void pruneItems(const std::string& folder, const std::string& prefix);

    // Writes bytes to path through KTAtomicFile, readable by others. False (logged) on failure.
    [[nodiscard]] static bool writeFile(const std::string& path, const std::string& bytes);
};
