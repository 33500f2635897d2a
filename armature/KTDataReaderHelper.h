#pragma once
// KTDataReaderHelper: turns an armature data file into the records of KTArmatureRecords.h and
// hands them to the data manager. Three forms, chosen by the path's extension: XML (".xml"),
// JSON (".json", ".KiteJson") and the binary container (".klb"). Each path is decoded at most
// once until forgetFile.
//
// Damaged input gives fewer records and a log line, never a crash: an element or object that
// lacks what it needs is skipped, and records read before the damage stay in the manager.
// The reader runs synchronously on the main thread.

#include <cstddef>
#include <string>
#include <vector>

#include "base/KTObject.h"

namespace kite::armature {

// What the decoders of one file share.
struct ReadContext {
    float contentScale = 1.0f;  // JSON and binary: factor on bone, frame and skin positions
    std::string fileName;       // the data file path as passed; the key of its ConfigFileRecord
    std::string baseFilePath;   // the path up to and including its last "/", or empty
    float xmlVersion = 0.0f;    // XML: the root's "version" (0 when it has none)
    float armatureVersion = 0.1f;  // JSON and binary: the "version" of the armature read last
};

class KTDataReaderHelper : public KTObject {
public:
    static KTDataReaderHelper* getInstance();
    // Deletes the singleton and forgets every decoded path.
    static void purgeSharedReader();

    // Reads the file (through the file utilities' search paths) and decodes it with loadData,
    // unless the path was accepted before. The path counts as read even when it cannot be.
    void loadFile(const std::string& filePath);
    // Decodes bytes as the data file filePath: the path gives the extension, the directory
    // that sprite-sheet and particle names are relative to, and the record the data manager
    // files the names under. Ignores the once-per-path rule.
    void loadData(const std::string& filePath, const char* bytes, size_t size);
    // Lets a later loadFile of the path decode it again.
    void forgetFile(const std::string& filePath);
    bool isFileLoaded(const std::string& filePath) const;

    // The decoders of one whole file; records go to the data manager under context.fileName.
    static void readXmlText(const char* text, size_t size, ReadContext& context);
    static void readJsonText(const char* text, size_t size, ReadContext& context);
    static void readBinary(const char* bytes, size_t size, ReadContext& context);

private:
    KTDataReaderHelper() = default;
    std::vector<std::string> m_loadedFiles;
};

}  // namespace kite::armature
