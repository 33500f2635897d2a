/*
 * Flattens a parsed JSON tree into the tables of a .klb body, then puts the header in front and
 * compresses the body when asked. encodeKlb parses the text and hands the tree to an Encoder,
 * whose encode takes values from a queue, fills one node for each and lets addChildren reserve and
 * queue the children. On the way shapeOf and textOffset store repeated object shapes and texts
 * once, so nodes hold only indexes and offsets. The tables are serialized after the queue has run
 * empty, when their sizes are final.
 */
#include "KlbEncoder.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <zlib.h>

#include <cstdint>
#include <deque>
#include <map>
#include <utility>

namespace kite::test {

namespace {

constexpr size_t kHeaderSize = 88;
constexpr size_t kNodeSize = 16;
// A node stores its child count in a single byte, so 255 is the largest count that fits.
constexpr size_t kMaxChildren = 255;
// Type indexes are written as signed 16-bit values, with -1 for no type; this limit keeps the
// highest index at 32766.
constexpr size_t kMaxTypes = 32767;
constexpr size_t kMaxBody = 32u * 1024u * 1024u;

// Writes the low byte first on any host: 0x01020304 becomes 04 03 02 01. The buffer must already
// reach at + 4, since nothing here grows it.
void putU32(std::vector<unsigned char>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Keeps the two's complement bits, so the -1 of an unset index is stored as FF FF.
void putS16(std::vector<unsigned char>& out, size_t at, int value) {
    const auto bits = static_cast<uint16_t>(static_cast<int16_t>(value));
    out[at] = static_cast<unsigned char>(bits);
    out[at + 1] = static_cast<unsigned char>(bits >> 8);
}

// Type code of the JSON value model: 0 null, 1 false, 2 true, 3 object, 4 array, 5 string, 6 number.
int typeCode(const rapidjson::Value& value) { return static_cast<int>(value.GetType()); }

std::string scalarText(const rapidjson::Value& value) {
    switch (value.GetType()) {
        case rapidjson::kNullType: return "";
        case rapidjson::kFalseType: return "0";
        case rapidjson::kTrueType: return "1";
        case rapidjson::kStringType: return std::string(value.GetString(), value.GetStringLength());
        // The result can differ from the source text: 1.50 is parsed to a double and comes out as
        // 1.5.
        case rapidjson::kNumberType: {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            value.Accept(writer);
            return buffer.GetString();
        }
        default: return "";
    }
}

// The two indexes tell the kinds apart: an object member has both, an object that is the root or
// an element has only a type, such an array has neither, and a scalar element has -1 and 0.
// countOrType is the child count of a container or the type code of a scalar element; a scalar
// member leaves it 0, because its attribute letter already gives the type.
struct Node {
    int typeIndex = -1;
    int attributeIndex = -1;
    int countOrType = 0;
    uint32_t value = 0;      // text offset
    uint32_t lastField = 0;  // first child (node offset) or key (text offset)
};

// The member tables are not reset by encode, so each document needs a fresh Encoder. The queue
// holds pointers into the JSON tree, which must stay alive and unchanged during the call.
class Encoder {
public:
    bool encode(const rapidjson::Value& root, std::vector<unsigned char>& body, uint32_t sizes[3]);
    std::string error;

private:
    using Shape = std::vector<std::pair<std::string, char>>;

    uint32_t textOffset(const std::string& text);
    int shapeOf(const rapidjson::Value& object);
    // Queues the children of a container value as a consecutive block; returns the first
    // child's node offset.
    bool addChildren(const rapidjson::Value& value, Node& parent);

    std::map<std::string, uint32_t> m_textOffsets;
    std::string m_texts;
    std::map<Shape, int> m_shapes;
    std::vector<std::pair<uint32_t, uint32_t>> m_types;  // name text, first attribute offset
    std::vector<std::pair<char, uint32_t>> m_attributes;  // letter, name text
    std::vector<Node> m_nodes;
    // Children still to be filled in: (node index, the JSON value, kind: object member of type t or element).
    struct Pending {
        size_t node;
        const rapidjson::Value* value;
        int memberOfType;  // -1: an array element or the root
        int memberIndex;
    };
    std::deque<Pending> m_pending;
};

uint32_t Encoder::textOffset(const std::string& text) {
    const auto found = m_textOffsets.find(text);
    if (found != m_textOffsets.end()) return found->second;
    const auto offset = static_cast<uint32_t>(m_texts.size());
    // Offsets carry no length, so the zero byte marks where a text ends. "type0" at offset 0 takes
    // six bytes and the next new text starts at 6.
    m_texts.append(text).push_back('\0');
    m_textOffsets.emplace(text, offset);
    return offset;
}

// Objects share a type only when names, value types and order all match, so {"a":1,"b":2} and
// {"b":2,"a":1} get two. Letters run from 'N' for null to 'T' for number; true and false differ
// too. Returns -1 with error set when the type table is full.
int Encoder::shapeOf(const rapidjson::Value& object) {
    Shape shape;
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
        shape.emplace_back(std::string(member->name.GetString(), member->name.GetStringLength()),
                           static_cast<char>('N' + typeCode(member->value)));
    }
    const auto found = m_shapes.find(shape);
    if (found != m_shapes.end()) return found->second;
    if (m_types.size() >= kMaxTypes) {
        error = "more than 32767 object shapes";
        return -1;
    }
    const int index = static_cast<int>(m_types.size());
    // The offset is taken before this shape's attributes are appended, so it points at the first
    // of them: after one shape with two members, the next gets 16.
    m_types.emplace_back(textOffset("type" + std::to_string(index)),
                         static_cast<uint32_t>(m_attributes.size() * 8));
    for (const auto& [name, letter] : shape) m_attributes.emplace_back(letter, textOffset(name));
    m_shapes.emplace(std::move(shape), index);
    return index;
}

// The block's place and size go into parent; false means that error is set. An empty container
// gets count 0 and queues nothing.
bool Encoder::addChildren(const rapidjson::Value& value, Node& parent) {
    const size_t count = value.IsObject() ? value.MemberCount() : value.IsArray() ? value.Size() : 0;
    if (count > kMaxChildren) {
        error = "a container with " + std::to_string(count) + " children (at most 255)";
        return false;
    }
    parent.countOrType = static_cast<int>(count);
    parent.lastField = static_cast<uint32_t>(m_nodes.size() * kNodeSize);
    const size_t first = m_nodes.size();
    // Reserving the whole block at once keeps siblings adjacent although they are filled in later.
    // The resize can move the vector, so parent must not be an element of m_nodes; encode passes a
    // local node and stores it afterwards.
    m_nodes.resize(first + count);
    if (value.IsObject()) {
        // For the root or an element, encode has already registered the shape and this finds the
        // same index. With no members, no child will use the type, so 0 serves.
        const int type = count ? shapeOf(value) : 0;
        if (type < 0) return false;
        size_t i = 0;
        for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member, ++i) {
            m_pending.push_back({first + i, &member->value, type, static_cast<int>(i)});
        }
    } else if (value.IsArray()) {
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i) m_pending.push_back({first + i, &value[i], -1, 0});
    }
    return true;
}

bool Encoder::encode(const rapidjson::Value& root, std::vector<unsigned char>& body, uint32_t sizes[3]) {
    m_nodes.resize(1);
    m_pending.push_back({0, &root, -1, 0});
    // First in, first out gives the breadth-first order: for {"a":[1,2]} the root is node 0, the
    // array node 1 and the numbers nodes 2 and 3.
    while (!m_pending.empty()) {
        const Pending item = m_pending.front();
        m_pending.pop_front();
        const rapidjson::Value& value = *item.value;
        Node node;
        if (item.memberOfType >= 0) {
            node.typeIndex = item.memberOfType;
            node.attributeIndex = item.memberIndex;
            node.value = textOffset(value.IsObject() || value.IsArray() ? "" : scalarText(value));
        } else if (value.IsObject()) {
            node.typeIndex = shapeOf(value);
            if (node.typeIndex < 0) return false;
            node.value = textOffset("");
        } else if (value.IsArray()) {
            node.value = textOffset("");
        } else {
            node.attributeIndex = 0;
            node.countOrType = typeCode(value);
            node.value = textOffset(scalarText(value));
            node.lastField = textOffset("");
        }
        if ((value.IsObject() || value.IsArray()) && !addChildren(value, node)) return false;
        m_nodes[item.node] = node;
    }

    const size_t typeBytes = m_types.size() * 12;
    const size_t attributeBytes = m_attributes.size() * 8;
    const size_t nodeBytes = m_nodes.size() * kNodeSize;
    const size_t total = typeBytes + attributeBytes + nodeBytes + m_texts.size();
    if (total > kMaxBody) {
        error = "a body of " + std::to_string(total) + " bytes (at most 32 MiB)";
        return false;
    }
    // The zero fill matters: the loops below skip the first four bytes of each type and the
    // padding after each letter and count.
    body.assign(total, 0);
    size_t at = 0;
    for (const auto& [name, firstAttribute] : m_types) {
        putU32(body, at + 4, name);
        putU32(body, at + 8, firstAttribute);
        at += 12;
    }
    for (const auto& [letter, name] : m_attributes) {
        body[at] = static_cast<unsigned char>(letter);
        putU32(body, at + 4, name);
        at += 8;
    }
    for (const Node& node : m_nodes) {
        putS16(body, at, node.typeIndex);
        putS16(body, at + 2, node.attributeIndex);
        body[at + 4] = static_cast<unsigned char>(node.countOrType);
        putU32(body, at + 8, node.value);
        putU32(body, at + 12, node.lastField);
        at += kNodeSize;
    }
    std::copy(m_texts.begin(), m_texts.end(), body.begin() + static_cast<long>(at));
    // These are area starts within the uncompressed body. {"a":[1,2]} has one type, one attribute
    // and four nodes, which gives 12, 20 and 84.
    sizes[0] = static_cast<uint32_t>(typeBytes);
    sizes[1] = static_cast<uint32_t>(typeBytes + attributeBytes);
    sizes[2] = static_cast<uint32_t>(typeBytes + attributeBytes + nodeBytes);
    return true;
}

}  // namespace

bool encodeKlb(const std::string& json, const KlbEncodeOptions& options, std::vector<unsigned char>& out,
               std::string* error) {
    std::string message;
    auto refuse = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    rapidjson::Document document;
    // Iterative parsing keeps deep nesting off the call stack, as the encoder's queue does.
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(json.data(), json.size());
    if (document.HasParseError()) {
        return refuse("the JSON text does not parse (error " + std::to_string(document.GetParseError()) +
                      " at offset " + std::to_string(document.GetErrorOffset()) + ")");
    }
    if (!document.IsObject() && !document.IsArray()) return refuse("the top value is not an object or an array");

    Encoder encoder;
    std::vector<unsigned char> body;
    uint32_t areas[3] = {};
    if (!encoder.encode(document, body, areas)) return refuse(encoder.error);

    // Until here out is untouched, so a refused text leaves the caller's vector as it was.
    out.assign(kHeaderSize, 0);
    putU32(out, 64, static_cast<uint32_t>(body.size()));
    putU32(out, 76, areas[0]);
    putU32(out, 80, areas[1]);
    putU32(out, 84, areas[2]);
    if (!options.zlib) {
        out.insert(out.end(), body.begin(), body.end());
        return true;
    }
    // compressBound gives the worst case for the buffer; compress2 then overwrites storedSize with
    // the real length, and only that many bytes are appended.
    uLongf storedSize = compressBound(body.size());
    std::vector<unsigned char> stored(storedSize);
    if (compress2(stored.data(), &storedSize, body.data(), body.size(), Z_BEST_COMPRESSION) != Z_OK) {
        return refuse("zlib could not compress the body");
    }
    putU32(out, 68, static_cast<uint32_t>(storedSize));
    out.insert(out.end(), stored.begin(), stored.begin() + static_cast<long>(storedSize));
    return true;
}

}  // namespace kite::test
