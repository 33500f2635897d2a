/*
 * Loads a binary node tree in one chain under loadFile: the body is copied, inflated or pointed
 * at, cut into four areas, and its records are checked before m_root is set. m_root also serves as
 * the loaded flag. Nodes are views onto raw bytes that decode their fields on each call, and they
 * need the reader that holds them to resolve texts and descriptors. A failed load ends in fail(),
 * which logs the reason and drops the body.
 */
#include "armature/KlbReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/KTLog.h"

namespace kite::extension {

namespace {

// Built from single bytes, so it works at any alignment and on any host byte order: 10 02 00 00
// (hex) gives 528.
uint32_t readU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The signed cast brings back negative indices: bytes FF FF are 65535 unsigned and become -1, the
// "none" index.
int readS16(const unsigned char* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

constexpr size_t kTypeRecordSize = 12;
constexpr size_t kAttributeRecordSize = 8;
constexpr char kFirstLetter = 'N';  // null; 'T' (number) is the last
constexpr char kLastLetter = 'T';

bool isBooleanType(int type) { return type == kKlbFalse || type == kKlbTrue; }

// A boolean is false when its raw text begins with '0'.
int booleanByText(const char* text) { return text[0] == '0' ? kKlbFalse : kKlbTrue; }

}  // namespace

// ---- KlbNode ----

int KlbNode::typeIndex() const { return readS16(m_bytes); }
int KlbNode::attributeIndex() const { return readS16(m_bytes + 2); }
uint32_t KlbNode::valueOffset() const { return readU32(m_bytes + 8); }
// Holds one of two things: for a leaf the string-area offset of its key, for the other kinds the
// node-area offset of the first child, which counts only when there are children.
uint32_t KlbNode::lastField() const { return readU32(m_bytes + 12); }

int KlbNode::getType(const KlbReader* reader) const {
    const int type = typeIndex();
    const int attribute = attributeIndex();
    int valueType;
    if (type >= 0 && attribute < 0) return kKlbObject;
    if (type < 0 && attribute < 0) return kKlbArray;
    if (type >= 0) {
        const unsigned char* descriptor = reader->attributeRecord(type, attribute);
        if (!descriptor) return kKlbNull;
        // The letters follow the order of KlbValueType: 'S' - 'N' is 5, kKlbString. checkNode
        // admits only 'N' to 'T', so the result stays within 0 to 6.
        valueType = descriptor[0] - kFirstLetter;
    } else {
        valueType = m_bytes[4];
    }
    // The stored boolean type is overruled by the text: letter 'O' (false) with text "1" reads as
    // kKlbTrue. An empty text also reads as true, since it does not begin with '0'.
    return isBooleanType(valueType) ? booleanByText(reader->text(valueOffset())) : valueType;
}

const char* KlbNode::getValue(const KlbReader* reader) const {
    const char* value = reader->text(valueOffset());
    // A string stored as "null" stands for an empty one. The text itself stays as it is: other
    // nodes (a number "null") may share it.
    if (std::strcmp(value, "null") == 0 && getType(reader) == kKlbString) return "";
    return value;
}

const char* KlbNode::getName(const KlbReader* reader) const {
    const int type = typeIndex();
    const int attribute = attributeIndex();
    if (type >= 0 && attribute < 0) {
        const char* value = reader->text(valueOffset());
        if (value[0] != '\0') return value;
        const unsigned char* record = reader->typeRecord(type);
        return record ? reader->text(readU32(record + 4)) : "";
    }
    if (type >= 0) {
        const unsigned char* descriptor = reader->attributeRecord(type, attribute);
        return descriptor ? reader->text(readU32(descriptor + 4)) : "";
    }
    if (attribute < 0) return reader->text(valueOffset());
    return reader->text(lastField());
}

// Without the leaf test a number leaf, whose byte is 6, would claim six children. A single byte
// limits a node to 255 children.
int KlbNode::getChildCount() const { return isLeaf() ? 0 : m_bytes[4]; }

const KlbNode* KlbNode::getChildren(const KlbReader* reader) const {
    const int count = getChildCount();
    // nodeAt checks the whole block at once, so a caller may index the result from 0 to
    // getChildCount() - 1.
    return count > 0 ? reader->nodeAt(lastField(), static_cast<uint32_t>(count)) : nullptr;
}

// ---- KlbReader ----

bool KlbReader::fail(const char* format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    engineLog("KlbReader: damaged file, %s", message);
    // clear() alone keeps the capacity, which can be as large as kMaxBodySize. For a body read in
    // place m_owned is empty and only the pointer below is dropped.
    m_owned.clear();
    m_owned.shrink_to_fit();
    m_body = nullptr;
    m_bodySize = 0;
    m_root = nullptr;
    return false;
}

bool KlbReader::load(const unsigned char* data, size_t size) { return loadFile(data, size, false); }

bool KlbReader::loadInPlace(const unsigned char* data, size_t size) { return loadFile(data, size, true); }

bool KlbReader::loadFile(const unsigned char* data, size_t size, bool inPlace) {
    // A second call leaves the body alone, so nodes and texts handed out after the first load stay
    // valid.
    if (m_root) return true;
    if (!data || size < kHeaderSize) {
        return fail("%zu bytes, fewer than the %zu of the header", data ? size : 0, kHeaderSize);
    }
    // The order is fixed: findAreas needs m_body and m_bodySize from readBody, and checkNodes
    // needs the areas and m_terminatedEnd. The first false stops the chain.
    return readBody(data, size, inPlace) && findAreas(data) && checkNodes();
}

bool KlbReader::readBody(const unsigned char* data, size_t size, bool inPlace) {
    const uint32_t inflatedSize = readU32(data + 64);
    const uint32_t storedSize = readU32(data + 68);
    // Cannot wrap below zero, because loadFile has already refused sizes under kHeaderSize.
    const size_t available = size - kHeaderSize;
    if (storedSize == 0) {
        // A plain body is everything after the header; the size field at 64 plays no part. The
        // upper limit also makes the cast to 32 bits below lossless.
        if (available == 0 || available > kMaxBodySize) {
            return fail("a plain body of %zu bytes (allowed: 1 to %u)", available, kMaxBodySize);
        }
        if (inPlace) {
            m_body = data + kHeaderSize;
        } else {
            m_owned.assign(data + kHeaderSize, data + size);
            m_body = m_owned.data();
        }
        m_bodySize = static_cast<uint32_t>(available);
        return true;
    }
    if (inflatedSize == 0 || inflatedSize > kMaxBodySize) {
        return fail("an inflated size of %u bytes (allowed: 1 to %u)", inflatedSize, kMaxBodySize);
    }
    // Bytes beyond storedSize are tolerated and ignored; only a stream that would run past the
    // input is refused.
    if (storedSize > available) {
        return fail("a compressed body of %u bytes in the %zu bytes after the header", storedSize, available);
    }
    m_owned.resize(inflatedSize);
    m_body = m_owned.data();
    m_bodySize = inflatedSize;
    uLongf produced = inflatedSize;
    const int status = uncompress(m_owned.data(), &produced, data + kHeaderSize, storedSize);
    // uncompress takes the buffer's capacity in produced and returns the bytes written. A stream
    // that ends early still gives Z_OK, so the size is compared too: 900 bytes where the header
    // promised 1000 are refused.
    if (status != Z_OK || produced != inflatedSize) {
        return fail("inflating gave %lu of %u bytes (zlib status %d)", static_cast<unsigned long>(produced),
                    inflatedSize, status);
    }
    return true;
}

bool KlbReader::findAreas(const unsigned char* data) {
    const uint32_t bodySize = m_bodySize;
    // In offset order; at equal offsets the earlier area in the file's order comes first (and
    // is empty).
    std::pair<uint32_t, Area*> starts[] = {
        {0, &m_types}, {readU32(data + 76), &m_attributes}, {readU32(data + 80), &m_nodes}, {readU32(data + 84), &m_strings}};
    for (const auto& start : starts) {
        if (start.first > bodySize) {
            return fail("an area at offset %u of a %u-byte body", start.first, bodySize);
        }
    }
    std::stable_sort(std::begin(starts), std::end(starts),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < 4; ++i) {
        // Starts of 0, 120, 200 and 600 in a 1000-byte body give the areas [0, 120), [120, 200),
        // [200, 600) and [600, 1000). Sorted starts no greater than bodySize keep end from falling
        // below begin, so size() cannot wrap.
        starts[i].second->begin = starts[i].first;
        starts[i].second->end = i + 1 < 4 ? starts[i + 1].first : bodySize;
    }
    m_terminatedEnd = 0;
    // Searching backward once reduces each later text check to one comparison. For the bytes "ab",
    // NUL, "cd" the result is 3: offsets 0 to 2 reach a NUL, 3 and 4 do not. An area without a NUL
    // leaves 0, which refuses every offset.
    for (uint32_t i = m_strings.size(); i > 0; --i) {
        if (m_body[m_strings.begin + i - 1] == 0) {
            m_terminatedEnd = i;
            break;
        }
    }
    return true;
}

bool KlbReader::checkText(uint32_t offset, const char* what) {
    if (offset < m_terminatedEnd) return true;
    return fail("the %s text at %u has no NUL inside the %u-byte string area", what, offset, m_strings.size());
}

// Covers the record and the things it names, but not its children: both callers check the child
// block themselves before moving on to it.
bool KlbReader::checkNode(const KlbNode* node, uint32_t offset) {
    const int type = node->typeIndex();
    const int attribute = node->attributeIndex();
    if (type < -1 || attribute < -1) {
        return fail("node at %u has type index %d and attribute index %d", offset, type, attribute);
    }
    if (!checkText(node->valueOffset(), "value")) return false;
    if (type >= 0) {
        const unsigned char* record = typeRecord(type);
        if (!record) return fail("node at %u names type %d of %u", offset, type, m_types.size() / 12);
        if (!checkText(readU32(record + 4), "type name")) return false;
        if (attribute < 0) return true;
        const unsigned char* descriptor = attributeRecordOf(record, attribute);
        if (!descriptor) {
            return fail("node at %u names attribute %d of type %d, outside the attribute area", offset, attribute,
                        type);
        }
        if (descriptor[0] < kFirstLetter || descriptor[0] > kLastLetter) {
            return fail("attribute %d of type %d has the value-type letter %d", attribute, type, descriptor[0]);
        }
        return checkText(readU32(descriptor + 4), "attribute name");
    }
    if (attribute >= 0) {
        // The byte is unsigned, so the upper bound is enough to keep it a KlbValueType.
        if (node->m_bytes[4] > kKlbNumber) return fail("leaf at %u has value type %d", offset, node->m_bytes[4]);
        return checkText(node->lastField(), "key");
    }
    return true;
}

bool KlbReader::checkNodes() {
    if (!nodeAt(0, 1)) return fail("no root record in the %u-byte node area", m_nodes.size());
    bool ordered = true;
    // The walk runs only when the first pass stopped at an unexpected block order. After real
    // damage fail() has already cleared m_body, so the walk must not start.
    const bool sound = checkNodesInOrder(ordered) || (!ordered && checkNodesByWalk());
    if (!sound) return false;
    m_root = nodeAt(0, 1);
    return true;
}

bool KlbReader::checkNodesInOrder(bool& ordered) {
    ordered = true;
    const unsigned char* records = m_body + m_nodes.begin;
    // Records [0, claimed) are the root and the child blocks met so far, each block starting
    // where the one before it ends: every record is reached once, from the parent visited
    // before it. Records from levelEnd on lie one level deeper than the one being visited.
    uint32_t claimed = KlbNode::kSize;
    uint32_t levelEnd = KlbNode::kSize;
    int depth = 0;
    for (uint32_t offset = 0; offset < claimed; offset += KlbNode::kSize) {
        // Example: a root with two children raises claimed from 16 to 48. At offset 16 depth
        // becomes 1 and levelEnd 48; if those two have three children in all, claimed reaches 96
        // and offset 48 begins depth 2.
        if (offset == levelEnd) {
            ++depth;
            levelEnd = claimed;
        }
        const auto* node = reinterpret_cast<const KlbNode*>(records + offset);
        if (!checkNode(node, offset)) return false;
        const int count = node->getChildCount();
        if (count == 0) continue;
        if (node->lastField() != claimed) {
            ordered = false;
            return false;
        }
        if (depth + 1 > kMaxDepth) return fail("nesting deeper than %d levels", kMaxDepth);
        // Tested before claimed grows, so each offset the loop visits lies inside the area and the
        // cast above needs no check of its own.
        if (!nodeAt(claimed, static_cast<uint32_t>(count))) {
            return fail("node at %u has %d children at %u, outside the %u-byte node area", offset, count, claimed,
                        m_nodes.size());
        }
        claimed += static_cast<uint32_t>(count) * KlbNode::kSize;
    }
    return true;
}

bool KlbReader::checkNodesByWalk() {
    // Each record offset may be reached once: a second visit means a loop or a shared subtree.
    std::vector<bool> reached(m_nodes.size() / KlbNode::kSize, false);
    // An explicit stack keeps the call stack flat however deep the file nests.
    std::vector<std::pair<uint32_t, int>> pending{{0, 0}};  // node offset, depth
    reached[0] = true;
    while (!pending.empty()) {
        const auto [offset, depth] = pending.back();
        pending.pop_back();
        const KlbNode* node = nodeAt(offset, 1);
        if (!checkNode(node, offset)) return false;
        const int count = node->getChildCount();
        if (count == 0) continue;
        if (depth + 1 > kMaxDepth) return fail("nesting deeper than %d levels", kMaxDepth);
        const uint32_t first = node->lastField();
        // A multiple of kSize maps each child to exactly one slot of reached: offset 48 is slot 3.
        if (first % KlbNode::kSize != 0) {
            return fail("node at %u has its children at %u, not a record of the node area", offset, first);
        }
        // Must precede the loop below, which indexes reached without a bounds check.
        if (!nodeAt(first, static_cast<uint32_t>(count))) {
            return fail("node at %u has %d children at %u, outside the %u-byte node area", offset, count, first,
                        m_nodes.size());
        }
        for (int i = 0; i < count; ++i) {
            const uint32_t child = first + static_cast<uint32_t>(i) * KlbNode::kSize;
            if (reached[child / KlbNode::kSize]) return fail("node at %u is reached twice", child);
            // Marked when queued, not when visited, so a record cannot be pending twice.
            reached[child / KlbNode::kSize] = true;
            pending.emplace_back(child, depth + 1);
        }
    }
    return true;
}

const char* KlbReader::text(uint32_t offset) const {
    // Compared with the last NUL rather than the area's end, so the returned text is sure to be
    // terminated.
    if (offset >= m_terminatedEnd) return "";
    return reinterpret_cast<const char*>(m_body + m_strings.begin + offset);
}

const unsigned char* KlbReader::typeRecord(int typeIndex) const {
    if (typeIndex < 0) return nullptr;
    const uint64_t begin = static_cast<uint64_t>(typeIndex) * kTypeRecordSize;
    // The whole record must fit: a 24-byte table holds types 0 and 1, and index 2 would end at 36.
    if (begin + kTypeRecordSize > m_types.size()) return nullptr;
    return m_body + m_types.begin + begin;
}

const unsigned char* KlbReader::attributeRecord(int typeIndex, int attributeIndex) const {
    const unsigned char* type = typeRecord(typeIndex);
    return type ? attributeRecordOf(type, attributeIndex) : nullptr;
}

const unsigned char* KlbReader::attributeRecordOf(const unsigned char* typeRecord, int attributeIndex) const {
    if (attributeIndex < 0) return nullptr;
    // The first-attribute field is a byte offset and can be any 32-bit value. Summed in 32 bits,
    // 4294967288 plus 2 * 8 would wrap to 8 and pass the bounds test.
    const uint64_t begin = static_cast<uint64_t>(readU32(typeRecord + 8)) +
                           static_cast<uint64_t>(attributeIndex) * kAttributeRecordSize;
    if (begin + kAttributeRecordSize > m_attributes.size()) return nullptr;
    return m_body + m_attributes.begin + begin;
}

const KlbNode* KlbReader::nodeAt(uint32_t offset, uint32_t count) const {
    // Whole records of the area only: an offset between two would read parts of both, so
    // records would overlap and the area would hold more nodes than its size allows.
    if (offset % KlbNode::kSize != 0) return nullptr;
    // Widened for the same reason as in attributeRecordOf: offset 4294967280 with two records
    // would wrap to 16.
    if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * KlbNode::kSize > m_nodes.size()) return nullptr;
    return reinterpret_cast<const KlbNode*>(m_body + m_nodes.begin + offset);
}

}  // namespace kite::extension
