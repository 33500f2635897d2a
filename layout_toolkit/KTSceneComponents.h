#pragma once
// Scene components configured from one component record of an editor scene file, in JSON or in
// the binary container (.klb):
//   KTComRender     builds a node to draw from a resource file (a sprite, sprite frames, a tile
//                   map, a particle system, an armature, or a layout file's widget tree in a
//                   touch group) and hangs it under its owner while it is attached;
//   KTComAudio      preloads a sound effect, or preloads and plays background music;
//   KTComAttribute  reads a JSON file into its document.
// Each registers under its class name with the object factory. serialize answers false for a
// record it cannot use; a binary record is read by position and a record too short for a
// position it needs answers false.
//
// Ownership: KTComRender retains its node; KTComAttribute its dictionary. Main thread only.

#include <rapidjson/document.h>

#include <string>

#include "base/KTMacros.h"
#include "scene/KTComponent.h"

namespace kite {
class KTDictionary;
class KTNode;
}  // namespace kite

namespace kite::extension {

class KlbNode;
class KlbReader;

// The argument of the components' serialize: the component's JSON object, or (when json is
// null) its binary node and the reader the node belongs to.
struct SerializeRecord {
    const rapidjson::Value* json = nullptr;
    const KlbNode* node = nullptr;
    const KlbReader* reader = nullptr;
};

class KTComRender : public KTComponent {
public:
    KT_CREATE_FUNC(KTComRender)
    KTComRender();
    ~KTComRender() override;

    // The node hung under the owner; null until a record made one.
    virtual KTNode* getNode() const { return m_render; }
    // Retains the new node and releases the old one (null allowed).
    virtual void setNode(KTNode* node);

    // Adds the node to the owner.
    void onEnter() override;
    // Takes the node out of the owner, with clean-up.
    void onExit() override;
    // record: a SerializeRecord. True when a node was made from it.
    bool serialize(void* record) override;

    // Reads the whole file (through the search paths) and parses it into document. False for a
    // null name, an unreadable or empty file, or text that does not parse.
    static bool readJson(const char* fileName, rapidjson::Document& document);

private:
    KTNode* m_render = nullptr;  // retained
};

class KTComAudio : public KTComponent {
public:
    KT_CREATE_FUNC(KTComAudio)
    KTComAudio();

    bool init() override { return true; }
    void onEnter() override {}
    // Stops the background music (releasing its data) and every sound effect.
    void onExit() override;
    bool isEnabled() const override { return KTComponent::isEnabled(); }
    void setEnabled(bool enabled) override { KTComponent::setEnabled(enabled); }
    bool serialize(void* record) override;

    const std::string& getFile() const { return m_filePath; }
    bool isLoop() const { return m_loop; }

private:
    std::string m_filePath;
    bool m_loop = false;
};

class KTComAttribute : public KTComponent {
public:
    KT_CREATE_FUNC(KTComAttribute)
    KTComAttribute();
    ~KTComAttribute() override;

    bool init() override;
    bool serialize(void* record) override;
    // Reads and parses the JSON file into the document (as KTComRender::readJson).
    bool parse(const std::string& filePath);

    KTDictionary* getDictionary() const { return m_dictionary; }
    const rapidjson::Document& getDocument() const { return m_document; }

private:
    KTDictionary* m_dictionary = nullptr;  // retained
    rapidjson::Document m_document;
};

}  // namespace kite::extension
