#pragma once
// KTPlist: XML property lists to and from engine containers, and the atomic write of a
// text file (KTAtomicFile).
//
// Reading keeps file order (a dictionary's entries are inserted as they appear) and maps:
// dict -> KTDictionary, array -> KTArray, string -> KTString, integer / real -> KTString
// with the number's shortest text ("2.5", "42"; read and written with a '.' whatever the
// process's locale), true / false -> KTString "1" / "0";
// data, date and unknown elements are left out, as is a number that does not parse.
// Writing maps KTDictionary -> dict, KTArray -> array (stopping at a null item), KTString ->
// string; other values are left out. Integer keys are written as their decimal text. Every
// text is written so that it reads back exactly (a carriage return, or a text of white space
// only, is written as character references).
//
// Depth: a property list holds at most maxNestingDepth() levels of dictionaries and arrays
// (the top value counts as one). That is the deepest the XML reader can take inside the
// plist element; reading refuses a deeper document, and writing refuses (logs, returns
// false, writes nothing) a deeper tree, or one that contains itself, instead of writing a
// file that could not be read back.

#include <cstddef>
#include <string>

namespace tinyxml2 {
class XMLPrinter;
}

namespace kite {

class KTArray;
class KTDictionary;

class KTPlist {
public:
    // A new dictionary owned by the caller, or null when the text is not a property list
    // whose top value is a dictionary.
    static KTDictionary* createDictionaryFromData(const char* data, size_t size);
    // A new array owned by the caller, or null when the top value is not an array.
    static KTArray* createArrayFromData(const char* data, size_t size);

    // The deepest nesting of dictionaries and arrays that is read and written.
    static int maxNestingDepth();

    // Writes the XML header, the property-list doctype and opens <plist version="1.0">; the
    // caller writes the top value and closes the element.
    static void openDocument(tinyxml2::XMLPrinter& printer);

    // The property-list text of a dictionary (an empty dict for null) in *out. False, with
    // *out empty, when the tree is nested deeper than maxNestingDepth().
    [[nodiscard]] static bool serializeDictionary(KTDictionary* dictionary, std::string* out);

    // serializeDictionary, then writeFileAtomically to path (used as given). False, leaving
    // any old file in place, when either fails.
    [[nodiscard]] static bool writeDictionaryToFile(KTDictionary* dictionary, const std::string& path);

    // The property list text whose top dictionary holds value as a string under key, in *out:
    // every other part of text stays (entries of any kind, comments, the header and doctype,
    // element order; only the spacing between elements may change), and key, with value, moves
    // last as KTDictionary::setObject orders it. False, with *out empty, when text is not a
    // property list whose top value is a dictionary, or the rewritten text would not read as one.
    [[nodiscard]] static bool setStringInDocument(const std::string& text, const std::string& key,
                                                  const std::string& value, std::string* out);

    // Replaces the file at path with contents through KTAtomicFile::write (the file readable by
    // the owner only, save one replaced through a link, which keeps its mode). True only when
    // the file was completely written and moved into place.
    [[nodiscard]] static bool writeFileAtomically(const std::string& path, const std::string& contents);
};

}  // namespace kite
