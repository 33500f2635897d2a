// The address as the logs show it (loggableUrl). What must hold for any input:
// - taken as an address, its logged form holds no control character (C0, DEL, C1);
// - taken as choices, the input builds an address around secrets (user information, query
//   values, query parts without a value, the fragment) and public parts (scheme, host, port,
//   path, query names): the logged form starts with the scheme, host and port, and holds no
//   byte of a secret. Secrets are the only parts with capital letters, one at least in every
//   second place, so any two bytes of a secret that reach the log show as a capital letter.
//   User information may hold '/', '?' and '#', and may be a name with a password of digits
//   ("NAME:4815/SECRET"), so that what stands before its first '/', '?' or '#' looks like a
//   host and port. An '@' after the host's first '/', '?' or '#' (in the path, the query,
//   the fragment, or such user information) may end user information, so there the logged
//   form need show no more than the scheme.

#include <string>

#include "FuzzCheck.h"
#include "extensions/KTHttpAddress.h"

namespace {

// The input, read as a run of choices; 0 once it is used up.
class Choices {
public:
    Choices(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    unsigned next() { return m_at < m_size ? m_data[m_at++] : 0; }
    char pick(const char* set, size_t count) { return set[next() % count]; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

template <size_t N>
std::string publicPart(Choices& in, const char (&set)[N], size_t most) {
    // Now and then a control character, which the log must show escaped.
    static const char* const kControls[] = {"\r", "\n", "\x1b", "\x7f", "\t", "\x01", "\xc2\x9b", "\xc2\x85"};
    std::string part;
    for (size_t n = in.next() % (most + 1); n > 0; --n) {
        const unsigned c = in.next();
        if (c % 16 == 15) {
            part += kControls[(c >> 4) % (sizeof kControls / sizeof kControls[0])];
        } else {
            part += set[c % (N - 1)];
        }
    }
    return part;
}

// A secret of 1 to 32 bytes: a capital letter in every even place, the odd places from the set.
template <size_t N>
std::string secret(Choices& in, const char (&set)[N]) {
    static const char kCapitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string text;
    for (size_t n = in.next() % 32 + 1, i = 0; i < n; ++i) {
        text += i % 2 == 0 ? in.pick(kCapitals, 26) : in.pick(set, N - 1);
    }
    return text;
}

bool isControl(const std::string& text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return true;
    const unsigned char after = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    return c == 0xc2 && after >= 0x80 && after <= 0x9f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using kite::extension::loggableUrl;
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string rawLogged = loggableUrl(raw);
    for (size_t i = 0; i < rawLogged.size(); ++i) FUZZ_CHECK(!isControl(rawLogged, i));

    static const char kHost[] = "abcdefghijklmnopqrstuvwxyz0123456789.-";
    static const char kPath[] = "abcdefghijklmnopqrstuvwxyz0123456789/@:.-_~%!$&'()*+,;=";
    static const char kName[] = "abcdefghijklmnopqrstuvwxyz0123456789/@:?.-_~%!$'()*+,;";
    static const char kUser[] = "ABCXYZ0123456789:@/?#%!$&'()*+,;=-._~";
    static const char kUserName[] = "ABCXYZ0123456789-._~";
    static const char kDigits[] = "0123456789";
    static const char kValue[] = "ABCXYZ0123456789:@/?=%+!$'()*,;-._~";
    static const char kBare[] = "ABCXYZ0123456789:@/?%+!$'()*,;-._~";
    static const char kFragment[] = "ABCXYZ0123456789:@/?=&#%+!$-._~";
    static const char* const kSchemes[] = {"https://", "http://", "ftp://", "", "ws+a.b-c://"};
    static const char* const kLiteralHosts[] = {"[::1]", "[2001:db8::7]", "127.0.0.1"};

    Choices in(data, size);
    const unsigned shape = in.next();
    std::string address = kSchemes[in.next() % 5];
    std::string shown = address;
    std::string user;
    if (shape & 1) {
        if (shape & 64) {
            // A name and a password of digits that a '/', '?' or '#' goes on from.
            user = secret(in, kUserName) + ":";
            for (unsigned n = in.next() % 10 + 1; n > 0; --n) user += in.pick(kDigits, 10);
            user += in.pick("/?#", 3) + secret(in, kUser);
        } else {
            user = secret(in, kUser);
        }
        address += user + "@";
    }
    std::string host = shape & 2 ? kLiteralHosts[in.next() % 3] : publicPart(in, kHost, 24);
    for (char& c : host) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || static_cast<unsigned char>(c) >= 0x80) c = 'h';
    }
    if (host.empty()) host = "h";
    if (shape & 4) host += ":" + std::to_string(in.next() * 257 % 65536);
    address += host;
    shown += host;
    const size_t hostEnd = address.size();
    const unsigned segments = shape & 8 ? in.next() % 4 : 0;
    for (unsigned i = 0; i < segments; ++i) address += "/" + publicPart(in, kPath, 16);
    if (shape & 16) {
        address += "?";
        for (unsigned parts = in.next() % 5 + 1, i = 0; i < parts; ++i) {
            if (i > 0) address += "&";
            if (in.next() % 4 == 0) {
                address += secret(in, kBare);  // no value: dropped whole
            } else {
                address += publicPart(in, kName, 12) + "=";
                if (in.next() % 8 != 0) address += secret(in, kValue);  // else an empty value
            }
        }
    }
    if (shape & 32) address += "#" + secret(in, kFragment);

    const std::string logged = loggableUrl(address);
    const bool mayEndUser =
        user.find_first_of("/?#") != std::string::npos || address.find('@', hostEnd) != std::string::npos;
    if (mayEndUser) shown.resize(shown.size() - host.size());
    FUZZ_CHECK(logged.compare(0, shown.size(), shown) == 0);
    for (size_t i = 0; i < logged.size(); ++i) {
        FUZZ_CHECK(!(logged[i] >= 'A' && logged[i] <= 'Z'));
        FUZZ_CHECK(!isControl(logged, i));
    }
    return 0;
}
