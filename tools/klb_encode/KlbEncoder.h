#pragma once
// The .klb writer: turns a JSON text into the binary container that KlbReader reads, so that
// every JSON fixture (and bench_layout's generated files) can get a binary twin. Not part of
// the toolkit.
//
// Layout written: the 88-byte header (64 zero bytes, body size, stored size or 0, 0, then the
// attribute, node and string area offsets), then the body: type descriptors, attribute
// descriptors, nodes (the root first, each node's children consecutive, breadth first) and the
// texts (each distinct text once). Member order is kept; each object shape (member names and
// value-type letters in order) gets one type descriptor, named "type<index>". Values are texts:
// numbers as rapidjson writes them, booleans "0" and "1" (letters 'O' and 'P'), null "".
// Array elements that are not containers are leaf values with an empty key.

#include <string>
#include <vector>

namespace kite::test {

struct KlbEncodeOptions {
    bool zlib = false;  // store the body as a zlib stream
};

// Encodes the JSON text (an object or an array at the top). False with a message in *error for
// a text that does not parse, a scalar at the top, more than 255 children in one container or
// more than 32767 object shapes.
bool encodeKlb(const std::string& json, const KlbEncodeOptions& options, std::vector<unsigned char>& out,
               std::string* error);

}  // namespace kite::test
