#pragma once
// The folder the Linux stand-ins of the platform services write to: "platform/" in the writable
// directory, and nothing outside it. Logs are appended one line per write and rotated at 1 MiB
// (the previous part kept as NAME.1); item folders keep the newest 50 items the game saved there,
// listed in "<folder>.saved" beside them, and never touch a file of anyone else's. Files are saved
// atomically (KTAtomicFile); the first use of a folder in a process removes the temporaries that
// saves of a killed process left there, and a temporary is never an item. A folder that cannot be
// made is logged once per run, and what would be saved there is not. Each write asks the file
// utilities for the data folder held open (KTFileUtils::currentWritableFolder) and goes through
// it, never through its path looked up again: with none, or none any more, nothing is written
// anywhere.

#include <cstddef>
#include <string>
#include <vector>

namespace kite {
class KTImage;
}

class PlatformFolder {
public:
    static constexpr long kRotateBytes = 1L << 20;
    static constexpr int kKeptItems = 50;
    // The stand-in of the platform's settings store, in the folder itself.
    static constexpr char kDefaultsFile[] = "defaults.json";

    // "<writable>/platform/" + name, the folder made when missing; "" when there is no data folder
    // for the run now, or the folder cannot be made.
    static std::string filePath(const std::string& name);
    // Reads the regular file name of the folder (at most KTFileUtils::kMaxFileDataSize) through
    // the folder held; false (contents empty) when it is not there, is empty or cannot be read.
    static bool readFile(const std::string& name, std::string* contents);
    // The whole lines among the last `bytes` bytes of the regular file name of the folder, through
    // the folder held; *whole: they are all of it. Empty when it is not there or no regular file.
    static std::string readLastLines(const std::string& name, long bytes, bool* whole);

    // Appends line and a newline to the log file name, whole or not at all (a write ended early,
    // as on a full disk, is cut back); a log that has reached kRotateBytes first moves to
    // name + ".1". Never waits, and looks before it opens: a named pipe, a folder, a socket or a
    // block device in the log's place is refused and never opened; a character device (a log
    // linked to /dev/null) is written as it is.
    // False (logged, with the cause) when the line was not written.
    [[nodiscard]] static bool appendLine(const std::string& name, const std::string& line);

    // Number and path stem for a new item of folder ("messaging", "shared", "album"), saved as
    // stem + "." + an extension without a dot: the number after the game's newest item there (with
    // none listed, after the highest item in the folder, as an earlier version numbered it; 1 for
    // none), skipping any that a name in the folder (prefix + number + ".") already stands for;
    // past the largest number it starts again at 1. The folder is made when missing. Returns ""
    // (logged) when it cannot be made or read, or no number is free.
    static std::string newItem(const std::string& folder, const std::string& prefix, long* number);
    // Records the items newItem handed out since the last call as the game's (the files then saved
    // under their numbers), then removes the files of the game's items beyond its newest
    // kKeptItems, each only while it is still the file the game saved. Call it after each save.
    static void pruneItems(const std::string& folder, const std::string& prefix);

    // Writes bytes to path through KTAtomicFile, readable by others. False (logged) on failure,
    // and when path is not in the platform folder as it is now (filePath, newItem).
    [[nodiscard]] static bool writeFile(const std::string& path, const std::string& bytes);
    // The same for a picture (KTImage::saveToFile: a PNG for ".png", else a JPEG).
    [[nodiscard]] static bool saveImage(const std::string& path, kite::KTImage* image);

    // ---- the list of the game's items of a folder ("<folder>.saved") ----
    // A file the game saved: its name in the folder, size and modification time (ns).
    struct SavedFile {
        std::string name;
        unsigned long long size = 0;
        long long modified = 0;
    };
    struct SavedItem {
        long number = 0;
        std::vector<SavedFile> files;
    };
    // The item number of a file named prefix + number + "." + an extension without a dot, a slash,
    // a space or a control character (what the game saves an item as); -1 for other names.
    static long itemNumber(const std::string& name, const std::string& prefix);
    // The items a list's text names, oldest first. A damaged line is left out and sets *damaged;
    // the name of every file read is one itemNumber gives the item's number.
    static std::vector<SavedItem> parseSavedList(const std::string& text, const std::string& prefix, bool* damaged);
    // The text of a list, which parseSavedList reads back as the same items.
    static std::string savedListText(const std::vector<SavedItem>& items);
};
