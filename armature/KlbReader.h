#pragma once
// The binary container (.klb) of layout, animation and armature files: the same tree of keys and
// values as the JSON form, every value stored as text. KlbReader takes a whole file held in
// memory, copies (load) or reads in place (loadInPlace) a plain body, inflates a zlib one into a
// buffer of its own, and gives access to the root node; KlbNode is one 16-byte node record
// inside that body.
//
// File: an 88-byte header (little-endian u32 at 64 the body's size after inflation, at 68 the
// stored size when the body is a zlib stream or 0 when it is stored plain, at 76, 80 and 84 the
// body offsets of the attribute-descriptor, node and string areas), then the body: the
// type-descriptor table at offset 0 (12-byte records: unread u32, type name, first attribute),
// attribute descriptors (8 bytes: value-type letter 'N'..'T', three unread bytes, name), node
// records and NUL-terminated texts. Each area ends where the next one in offset order begins.
//
// load() refuses damaged files (logged) instead of trusting them: after a true load every node
// reachable from the root, and every text, type and attribute those nodes name, lies inside the
// body, each node is reached once, and nesting stays within kMaxDepth. The check is one pass
// over the node records when the child blocks follow each other in breadth-first order, as the
// encoder writes them; any other order is checked by a walk that marks every record reached.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kite::extension {

class KlbReader;

// Value types of the JSON value model, as node types.
enum KlbValueType : int {
    kKlbNull = 0,
    kKlbFalse = 1,
    kKlbTrue = 2,
    kKlbObject = 3,
    kKlbArray = 4,
    kKlbString = 5,
    kKlbNumber = 6,
};

// One node record. Kinds, told by the type index and the attribute index:
//   object (>= 0, -1): its members, in attribute order; named by its value text when not empty,
//                      else by its type's name.
//   member (>= 0, >= 0): attribute (type, attribute) of an object; its letter gives its type.
//   array  (-1, -1):    its elements; named by its value text.
//   leaf   (-1, >= 0):  an array element's value; the u8 at 4 is its type; no children.
// Booleans are decided by the value text: false when it begins with '0'.
// The node area may start at any byte offset of the body, so the fields are read byte by byte;
// within it, records follow each other every kSize bytes and are named by such offsets.
class KlbNode {
public:
    static constexpr size_t kSize = 16;

    // The value type of the node (KlbValueType).
    int getType(const KlbReader* reader) const;
    // The value text. A string node whose text is "null" reads as the empty string.
    const char* getValue(const KlbReader* reader) const;
    // The key (see the kinds above).
    const char* getName(const KlbReader* reader) const;
    // The number of children: the u8 at offset 4; 0 for a leaf value (whose u8 is its type).
    int getChildCount() const;
    // The first child record (child i lies i records after it); null when there are none.
    const KlbNode* getChildren(const KlbReader* reader) const;

    int typeIndex() const;
    int attributeIndex() const;

private:
    friend class KlbReader;
    KlbNode() = delete;
    bool isLeaf() const { return typeIndex() < 0 && attributeIndex() >= 0; }
    uint32_t valueOffset() const;
    uint32_t lastField() const;

    unsigned char m_bytes[kSize];
};

class KlbReader {
public:
    static constexpr size_t kHeaderSize = 88;
    // Bodies larger than this are refused before anything is allocated.
    static constexpr uint32_t kMaxBodySize = 32u * 1024u * 1024u;
    // Deepest nesting accepted below the root.
    static constexpr int kMaxDepth = 1024;

    KlbReader() = default;
    ~KlbReader() = default;
    KlbReader(const KlbReader&) = delete;
    KlbReader& operator=(const KlbReader&) = delete;

    // Reads the file data[0, size) into a body of the reader's own: the bytes are not needed
    // after load() returns; nodes live as long as their reader. False (logged, the reader left
    // empty) for a damaged file; true once loaded, and true without reading anything when
    // called again on a loaded reader.
    [[nodiscard]] bool load(const unsigned char* data, size_t size);
    // As load(), but a plain body is read where it lies, without a copy: the bytes must stay
    // alive and unchanged as long as the reader's nodes and texts are used. A zlib body is
    // inflated into the reader's own buffer as by load().
    [[nodiscard]] bool loadInPlace(const unsigned char* data, size_t size);
    bool isLoaded() const { return m_root != nullptr; }

    // The root node; null before a successful load.
    const KlbNode* getRoot() const { return m_root; }
    // The body: the reader's own copy, or the file's bytes after the header when read in place.
    const unsigned char* getBody() const { return m_body; }
    size_t getBodySize() const { return m_bodySize; }

private:
    friend class KlbNode;
    struct Area {
        uint32_t begin = 0;
        uint32_t end = 0;
        uint32_t size() const { return end - begin; }
    };

    bool loadFile(const unsigned char* data, size_t size, bool inPlace);
    bool readBody(const unsigned char* data, size_t size, bool inPlace);
    bool findAreas(const unsigned char* data);
    bool checkNodes();
    // Checks the record at the offset and what it names (texts, type record, attribute).
    bool checkNode(const KlbNode* node, uint32_t offset);
    // One pass over the records in breadth-first order. False with `ordered` left true for a
    // damaged file (logged); false with `ordered` false, nothing logged, as soon as a child
    // block is not the next one in that order.
    bool checkNodesInOrder(bool& ordered);
    // A walk from the root marking every record reached: any order of child blocks.
    bool checkNodesByWalk();
    bool checkText(uint32_t offset, const char* what);
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The text at the offset in the string area; "" when it lies outside (never after load).
    const char* text(uint32_t offset) const;
    // The type-descriptor record, or null when the index lies outside the table.
    const unsigned char* typeRecord(int typeIndex) const;
    // The attribute descriptor (type, attribute), or null when it lies outside its area.
    const unsigned char* attributeRecord(int typeIndex, int attributeIndex) const;
    // The attribute descriptor of a type record, or null when it lies outside its area.
    const unsigned char* attributeRecordOf(const unsigned char* typeRecord, int attributeIndex) const;
    // The node record at the offset in the node area, with count records after it; or null
    // when the offset is no multiple of KlbNode::kSize or the records run past the area.
    const KlbNode* nodeAt(uint32_t offset, uint32_t count) const;

    // The body: m_owned's bytes, or the caller's after the header when read in place.
    const unsigned char* m_body = nullptr;
    uint32_t m_bodySize = 0;
    std::vector<unsigned char> m_owned;
    Area m_types, m_attributes, m_nodes, m_strings;
    // Offset in the string area of its last NUL + 1: texts starting below it are terminated.
    uint32_t m_terminatedEnd = 0;
    const KlbNode* m_root = nullptr;
};

}  // namespace kite::extension
