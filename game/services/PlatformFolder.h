#pragma once
// The folder the Linux stand-ins of the platform services write to: "platform/" in the writable
// directory, and nothing outside it. Logs are appended one line per write and rotated at 1 MiB
// (the previous part kept as NAME.1); item folders keep their newest 50 numbered items.

#include <cstddef>
#include <string>

class PlatformFolder {
public:
    static constexpr long kRotateBytes = 1L << 20;
    static constexpr int kKeptItems = 50;

    // "<writable>/platform/", made when missing (with the trailing slash).
    static std::string path();

    // Appends line and a newline to the log file name in one write; a log that has reached
    // kRotateBytes first moves to name + ".1". False (logged) when the write failed.
    [[nodiscard]] static bool appendLine(const std::string& name, const std::string& line);

    // Number and path stem for a new item of folder ("messaging", "shared", "album"): one more
    // than the highest number of a file there named prefix + number + an extension (1 for
    // none). The folder is made when missing. Returns "" when it cannot be made.
    static std::string newItem(const std::string& folder, const std::string& prefix, long* number);
    // Removes the items of folder whose number is kKeptItems or more below the newest.
    static void pruneItems(const std::string& folder, const std::string& prefix);

    // Writes bytes to path through a temporary file and a rename. False (logged) on failure.
    [[nodiscard]] static bool writeFile(const std::string& path, const std::string& bytes);
};
