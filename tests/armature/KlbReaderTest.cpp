#include <gtest/gtest.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "KlbEncoder.h"
#include "armature/KlbReader.h"

using namespace kite::extension;

namespace {

using Bytes = std::vector<unsigned char>;

void putU32(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t getU32(const Bytes& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void putS16(Bytes& bytes, size_t at, int value) {
    const auto bits = static_cast<uint16_t>(static_cast<int16_t>(value));
    bytes[at] = static_cast<unsigned char>(bits);
    bytes[at + 1] = static_cast<unsigned char>(bits >> 8);
}

Bytes encode(const std::string& json, bool zlib = false) {
    Bytes out;
    std::string error;
    kite::test::KlbEncodeOptions options;
    options.zlib = zlib;
    EXPECT_TRUE(kite::test::encodeKlb(json, options, out, &error)) << error;
    return out;
}

// Loads from a heap copy of exactly the file's size, freed right after the load: the reader
// must neither read past it nor need it afterwards.
bool loadExact(KlbReader& reader, const Bytes& file) {
    std::unique_ptr<unsigned char[]> exact(new unsigned char[file.size() ? file.size() : 1]);
    if (!file.empty()) std::memcpy(exact.get(), file.data(), file.size());
    return reader.load(exact.get(), file.size());
}

// The plain file with its child blocks placed in the reverse of the encoder's breadth-first
// order (the root stays first): the same tree, which the reader must check by its walk.
Bytes reverseBlocks(const Bytes& file) {
    const uint32_t nodes = 88 + getU32(file, 80);
    const uint32_t count = (88 + getU32(file, 84) - nodes) / 16;
    auto at = [&](uint32_t index) { return nodes + 16 * index; };
    auto children = [&](uint32_t index) {
        const bool leaf = static_cast<int16_t>(file[at(index)] | file[at(index) + 1] << 8) < 0 &&
                          static_cast<int16_t>(file[at(index) + 2] | file[at(index) + 3] << 8) >= 0;
        return leaf ? 0u : static_cast<uint32_t>(file[at(index) + 4]);
    };
    // Blocks as (first record, count) in breadth-first order.
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    std::vector<uint32_t> queue{0};
    for (size_t i = 0; i < queue.size(); ++i) {
        const uint32_t n = children(queue[i]);
        if (n == 0) continue;
        const uint32_t first = getU32(file, at(queue[i]) + 12) / 16;
        blocks.emplace_back(first, n);
        for (uint32_t k = 0; k < n; ++k) queue.push_back(first + k);
    }
    std::vector<uint32_t> moved(count, 0);
    uint32_t next = 1;
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
        for (uint32_t k = 0; k < block->second; ++k) moved[block->first + k] = next++;
    }
    Bytes out = file;
    for (uint32_t index : queue) {
        std::copy(file.begin() + at(index), file.begin() + at(index) + 16, out.begin() + at(moved[index]));
        if (children(index)) putU32(out, at(moved[index]) + 12, 16 * moved[getU32(file, at(index) + 12) / 16]);
    }
    return out;
}

const KlbNode* child(const KlbNode* node, const KlbReader& reader, int index) {
    return node->getChildren(&reader) + index;
}

// Writes the node tree back as JSON text: the value texts of numbers stay as they are.
void writeNode(const KlbNode* node, const KlbReader& reader, rapidjson::Writer<rapidjson::StringBuffer>& out) {
    switch (node->getType(&reader)) {
        case kKlbNull: out.Null(); break;
        case kKlbFalse: out.Bool(false); break;
        case kKlbTrue: out.Bool(true); break;
        case kKlbString: out.String(node->getValue(&reader)); break;
        case kKlbNumber: out.RawValue(node->getValue(&reader), std::strlen(node->getValue(&reader)), rapidjson::kNumberType); break;
        case kKlbObject:
            out.StartObject();
            for (int i = 0; i < node->getChildCount(); ++i) {
                out.Key(child(node, reader, i)->getName(&reader));
                writeNode(child(node, reader, i), reader, out);
            }
            out.EndObject();
            break;
        case kKlbArray:
            out.StartArray();
            for (int i = 0; i < node->getChildCount(); ++i) writeNode(child(node, reader, i), reader, out);
            out.EndArray();
            break;
    }
}

std::string backToJson(const KlbReader& reader) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writeNode(reader.getRoot(), reader, writer);
    return buffer.GetString();
}

// The JSON text as rapidjson writes it again: the form both sides are compared in.
std::string normalized(const std::string& json) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    EXPECT_FALSE(document.HasParseError()) << json;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
}

}  // namespace

// A container assembled byte by byte from the format's tables, read field by field.
TEST(KlbReaderTest, ReadsAHandAssembledContainer) {
    const uint32_t types = 0, attributes = 12, nodes = 60, strings = 220;
    Bytes body(strings);
    std::string texts;
    auto text = [&](const char* t) {
        const auto at = static_cast<uint32_t>(texts.size());
        texts.append(t).push_back('\0');
        return at;
    };
    const uint32_t empty = text(""), widget = text("Widget"), null = text("null");
    // One type, "Widget", whose attributes begin at 0.
    putU32(body, types + 4, widget);
    putU32(body, types + 8, 0);
    const struct {
        char letter;
        const char* name;
    } attributeTable[] = {{'S', "name"}, {'P', "visible"}, {'O', "hidden"}, {'T', "tag"}, {'R', "children"}, {'S', "label"}};
    for (int i = 0; i < 6; ++i) {
        body[attributes + 8 * i] = static_cast<unsigned char>(attributeTable[i].letter);
        putU32(body, attributes + 8 * i + 4, text(attributeTable[i].name));
    }
    auto node = [&](int index, int type, int attribute, int count, uint32_t value, uint32_t last) {
        const size_t at = nodes + 16 * index;
        putS16(body, at, type);
        putS16(body, at + 2, attribute);
        body[at + 4] = static_cast<unsigned char>(count);
        putU32(body, at + 8, value);
        putU32(body, at + 12, last);
    };
    node(0, 0, -1, 6, empty, 16 * 1);      // the root object, named after its type
    node(1, 0, 0, 0, text("button"), 0);   // name: "button"
    node(2, 0, 1, 0, text("0"), 0);        // 'P' with "0": false
    node(3, 0, 2, 0, text("1"), 0);        // 'O' with "1": true
    node(4, 0, 3, 0, null, 0);             // a number "null" keeps its text
    node(5, 0, 4, 3, empty, 16 * 7);       // an array member with three elements
    node(6, 0, 5, 0, null, 0);             // a string "null" (the same text as the number's)
    node(7, -1, 0, 2, text("0"), text("k"));  // a leaf whose u8 says true but whose text is "0"
    node(8, -1, -1, 0, text("inner"), 0);     // an array named by its value text
    node(9, 0, -1, 0, text("Named"), 0);      // an object named by its value text
    body.insert(body.end(), texts.begin(), texts.end());

    Bytes file(KlbReader::kHeaderSize);
    putU32(file, 64, static_cast<uint32_t>(body.size()));
    putU32(file, 76, attributes);
    putU32(file, 80, nodes);
    putU32(file, 84, strings);
    file.insert(file.end(), body.begin(), body.end());

    KlbReader reader;
    ASSERT_TRUE(loadExact(reader, file));
    const KlbNode* root = reader.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getType(&reader), kKlbObject);
    EXPECT_STREQ(root->getName(&reader), "Widget");
    ASSERT_EQ(root->getChildCount(), 6);
    const struct {
        const char* name;
        int type;
        const char* value;
    } members[] = {
        {"name", kKlbString, "button"}, {"visible", kKlbFalse, "0"}, {"hidden", kKlbTrue, "1"},
        {"tag", kKlbNumber, "null"},    {"children", kKlbArray, ""}, {"label", kKlbString, ""},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(members[i].name);
        const KlbNode* member = child(root, reader, i);
        EXPECT_STREQ(member->getName(&reader), members[i].name);
        EXPECT_EQ(member->getType(&reader), members[i].type);
        EXPECT_STREQ(member->getValue(&reader), members[i].value);
    }
    // The "null" string reads as empty again; the number sharing the text still reads "null".
    EXPECT_STREQ(child(root, reader, 5)->getValue(&reader), "");
    EXPECT_STREQ(child(root, reader, 3)->getValue(&reader), "null");

    const KlbNode* array = child(root, reader, 4);
    ASSERT_EQ(array->getChildCount(), 3);
    const KlbNode* leaf = child(array, reader, 0);
    EXPECT_EQ(leaf->getType(&reader), kKlbFalse);
    EXPECT_STREQ(leaf->getName(&reader), "k");
    EXPECT_EQ(leaf->getChildCount(), 0);  // its u8 is its type, not a count
    EXPECT_EQ(leaf->getChildren(&reader), nullptr);
    EXPECT_EQ(child(array, reader, 1)->getType(&reader), kKlbArray);
    EXPECT_STREQ(child(array, reader, 1)->getName(&reader), "inner");
    EXPECT_EQ(child(array, reader, 2)->getType(&reader), kKlbObject);
    EXPECT_STREQ(child(array, reader, 2)->getName(&reader), "Named");
    EXPECT_EQ(child(array, reader, 2)->getChildren(&reader), nullptr);

    // Loading a loaded reader again changes nothing.
    const KlbNode* before = reader.getRoot();
    EXPECT_TRUE(reader.load(nullptr, 0));
    EXPECT_EQ(reader.getRoot(), before);
}

TEST(KlbReaderTest, RoundTripsPlainAndCompressed) {
    const std::string json = R"({"name": "root", "visible": true, "hidden": false, "none": null,
        "tag": -12, "scale": 0.25, "big": 1e300, "empty": {}, "list": [],
        "children": [{"name": "a", "size": [1, 2.5, "x", true, null, [[]], {"k": {"deep": [0]}}]},
                     {"name": "b", "size": []}, [1, 2]],
        "widget": {"text": "héllo \"quoted\"", "nested": {"n": 0}}})";
    for (bool zlib : {false, true}) {
        SCOPED_TRACE(zlib ? "zlib" : "plain");
        const Bytes file = encode(json, zlib);
        EXPECT_EQ(getU32(file, 68) != 0, zlib);
        KlbReader reader;
        ASSERT_TRUE(loadExact(reader, file));
        EXPECT_EQ(backToJson(reader), normalized(json));
        // An object is named after its type when its value text is empty.
        EXPECT_STREQ(reader.getRoot()->getName(&reader), "type0");

        // Read in place, a plain body is the file's own bytes; a zlib one is inflated.
        KlbReader inPlace;
        ASSERT_TRUE(inPlace.loadInPlace(file.data(), file.size()));
        EXPECT_EQ(inPlace.getBody() == file.data() + KlbReader::kHeaderSize, !zlib);
        EXPECT_EQ(backToJson(inPlace), normalized(json));
    }
    // Child blocks in another order than the encoder's read as the same tree.
    const Bytes reordered = reverseBlocks(encode(json));
    ASSERT_NE(reordered, encode(json));
    for (bool inPlace : {false, true}) {
        KlbReader reader;
        ASSERT_TRUE(inPlace ? reader.loadInPlace(reordered.data(), reordered.size()) : loadExact(reader, reordered));
        EXPECT_EQ(backToJson(reader), normalized(json));
    }
}

TEST(KlbReaderTest, EncoderEdgeCases) {
    // A string "null" reads as the empty string, on every call.
    KlbReader reader;
    ASSERT_TRUE(loadExact(reader, encode(R"({"s": "null", "n": [null, "null"]})")));
    const KlbNode* s = child(reader.getRoot(), reader, 0);
    EXPECT_STREQ(s->getValue(&reader), "");
    EXPECT_STREQ(s->getValue(&reader), "");
    const KlbNode* n = child(reader.getRoot(), reader, 1);
    EXPECT_EQ(child(n, reader, 0)->getType(&reader), kKlbNull);
    EXPECT_STREQ(child(n, reader, 1)->getValue(&reader), "");

    // 255 children fit the u8 count; 256 are refused by the encoder.
    std::string many = "[";
    for (int i = 0; i < 255; ++i) many += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    KlbReader full;
    ASSERT_TRUE(loadExact(full, encode(many + "]")));
    ASSERT_EQ(full.getRoot()->getChildCount(), 255);
    EXPECT_STREQ(child(full.getRoot(), full, 254)->getValue(&full), "254");
    Bytes out;
    std::string error;
    EXPECT_FALSE(kite::test::encodeKlb(many + ",\"255\"]", {}, out, &error));
    EXPECT_NE(error.find("255"), std::string::npos);
    EXPECT_FALSE(kite::test::encodeKlb("42", {}, out, &error));
    EXPECT_FALSE(kite::test::encodeKlb("{", {}, out, &error));
}

TEST(KlbReaderTest, NestingIsBoundedWithoutRecursion) {
    auto nested = [](int levels) { return std::string(levels + 1, '[') + std::string(levels + 1, ']'); };
    KlbReader deepest;
    EXPECT_TRUE(loadExact(deepest, encode(nested(KlbReader::kMaxDepth))));
    KlbReader tooDeep;
    EXPECT_FALSE(loadExact(tooDeep, encode(nested(KlbReader::kMaxDepth + 1))));
    EXPECT_EQ(tooDeep.getRoot(), nullptr);
    // The same in another order of the records.
    KlbReader deepestReordered;
    EXPECT_TRUE(loadExact(deepestReordered, reverseBlocks(encode(nested(KlbReader::kMaxDepth)))));
    KlbReader tooDeepReordered;
    EXPECT_FALSE(loadExact(tooDeepReordered, reverseBlocks(encode(nested(KlbReader::kMaxDepth + 1)))));
}

// Every rule of a damaged container, applied to an encoder-made file.
TEST(KlbReaderTest, RefusesDamagedContainers) {
    // Nodes, breadth first: 0 root {a, c}; 1 "a" (2 elements at node 3); 2 "c"; 3 the leaf 1;
    // 4 the object {b} (its member at node 5); 5 "b".
    const std::string json = R"({"a": [1, {"b": "x"}], "c": true})";
    const Bytes plain = encode(json);
    const Bytes packed = encode(json, true);
    {
        KlbReader reader;
        ASSERT_TRUE(loadExact(reader, plain));
        KlbReader packedReader;
        ASSERT_TRUE(loadExact(packedReader, packed));
    }
    const uint32_t attributes = 88 + getU32(plain, 76);
    const uint32_t nodes = 88 + getU32(plain, 80);
    const uint32_t strings = 88 + getU32(plain, 84);
    auto node = [&](int index) { return nodes + 16 * index; };

    const struct {
        const char* rule;
        bool compressed;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"fewer than 88 bytes", false, [](Bytes& f) { f.resize(87); }},
        {"a header without a body", false, [](Bytes& f) { f.resize(88); }},
        {"an inflated size of 0", true, [](Bytes& f) { putU32(f, 64, 0); }},
        {"an inflated size above the cap", true, [](Bytes& f) { putU32(f, 64, KlbReader::kMaxBodySize + 1); }},
        {"a stored size beyond the file", true, [](Bytes& f) { putU32(f, 68, static_cast<uint32_t>(f.size())); }},
        {"a stream that does not inflate", true, [](Bytes& f) { f[89] ^= 0xff; f[90] ^= 0x55; }},
        {"inflating to fewer bytes", true, [](Bytes& f) { putU32(f, 64, getU32(f, 64) + 1); }},
        {"inflating to more bytes", true, [](Bytes& f) { putU32(f, 64, getU32(f, 64) - 1); }},
        {"an area beyond the body", false, [](Bytes& f) { putU32(f, 84, static_cast<uint32_t>(f.size() - 87)); }},
        {"no room for the root", false, [&](Bytes& f) { putU32(f, 80, getU32(f, 84)); }},
        {"children beyond the node area", false, [&](Bytes& f) { putU32(f, node(1) + 12, 16 * 5); }},
        {"the last block running past the node area", false, [&](Bytes& f) { f[node(4) + 4] = 2; }},
        {"a child offset near 2^32", false, [&](Bytes& f) { putU32(f, node(1) + 12, 0xfffffff0u); }},
        {"a type index beyond the table", false, [&](Bytes& f) { putS16(f, node(0), 2); }},
        {"a type index below -1", false, [&](Bytes& f) { putS16(f, node(3), -2); }},
        {"an attribute beyond its area", false, [&](Bytes& f) { putS16(f, node(5) + 2, 1); }},
        {"a first attribute beyond its area", false, [&](Bytes& f) { putU32(f, 88 + 12 + 8, 0x7ffffff8u); }},
        {"a value text beyond the string area", false, [&](Bytes& f) { putU32(f, node(2) + 8, 0x10000u); }},
        {"a key text beyond the string area", false, [&](Bytes& f) { putU32(f, node(3) + 12, strings - nodes); }},
        {"an attribute name beyond the string area", false, [&](Bytes& f) { putU32(f, attributes + 4, 999); }},
        {"texts without a NUL", false,
         [&](Bytes& f) { std::fill(f.begin() + strings, f.end(), static_cast<unsigned char>('x')); }},
        {"a letter below 'N'", false, [&](Bytes& f) { f[attributes] = 'M'; }},
        {"a letter above 'T'", false, [&](Bytes& f) { f[attributes + 8] = 'U'; }},
        {"a leaf of value type 7", false, [&](Bytes& f) { f[node(3) + 4] = 7; }},
        {"a loop back to the root", false, [&](Bytes& f) { putU32(f, node(1) + 12, 0); }},
        {"a shared subtree", false, [&](Bytes& f) { putU32(f, node(4) + 12, 16 * 3); }},
        // Its member would be read from the last bytes of node 2 and the first of node 3.
        {"a child block off the record grid", false, [&](Bytes& f) { putU32(f, node(4) + 12, 16 * 2 + 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        Bytes file = c.compressed ? packed : plain;
        c.damage(file);
        KlbReader reader;
        EXPECT_FALSE(loadExact(reader, file));
        EXPECT_EQ(reader.getRoot(), nullptr);
        EXPECT_EQ(reader.getBodySize(), 0u);
        KlbReader inPlace;
        EXPECT_FALSE(inPlace.loadInPlace(file.data(), file.size()));
        EXPECT_EQ(inPlace.getRoot(), nullptr);
        EXPECT_EQ(inPlace.getBody(), nullptr);
    }
}
