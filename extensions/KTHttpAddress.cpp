#include "KTHttpAddress.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cctype>

#include "base/KTLogText.h"

namespace kite::extension {

namespace {
bool startsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}
}  // namespace

std::string httpUrlHost(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return "";
    const size_t start = scheme + 3;
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return "";
        return authority.substr(1, close - 1);
    }
    const size_t colon = authority.find(':');
    return colon == std::string::npos ? authority : authority.substr(0, colon);
}

bool isLoopbackHost(const std::string& host) {
    if (strcasecmp(host.c_str(), "localhost") == 0) return true;
    unsigned char v4[4];
    if (inet_pton(AF_INET, host.c_str(), v4) == 1) return v4[0] == 127;
    unsigned char v6[16];
    if (inet_pton(AF_INET6, host.c_str(), v6) == 1) {
        for (int i = 0; i < 15; ++i)
            if (v6[i] != 0) return false;
        return v6[15] == 1;
    }
    return false;
}

std::string checkedHttpUrl(const std::string& address) {
    if (address.empty()) return "";
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7f) return "";
    std::string url = address;
    if (url.find("://") == std::string::npos) url = "https://" + url;
    const bool https = startsWithNoCase(url, "https://");
    const bool http = startsWithNoCase(url, "http://");
    if (!https && !http) return "";
    const std::string host = httpUrlHost(url);
    if (host.empty()) return "";
    if (http && !isLoopbackHost(host)) return "";
    return url;
}

namespace {
// A host as an address may name it: letters, digits, "-", "." , "_", "~", "%" escapes and UTF-8
// (a name), or an IPv6 address in brackets; then a port of digits, if any.
bool isPlainHostAndPort(const std::string& text) {
    size_t end = 0;
    if (!text.empty() && text[0] == '[') {
        end = text.find(']');
        if (end == std::string::npos || end == 1) return false;
        for (size_t i = 1; i < end; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            const bool literal = std::isalnum(c) || c == ':' || c == '.' || c == '%' || c == '-' || c == '_' || c == '~';
            if (!literal) return false;
        }
        ++end;
    } else {
        while (end < text.size() && text[end] != ':') {
            const unsigned char c = static_cast<unsigned char>(text[end]);
            const bool name = std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '~' || c == '%' || c >= 0x80;
            if (!name) return false;
            ++end;
        }
        if (end == 0) return false;
    }
    if (end == text.size()) return true;
    if (text[end] != ':' || end + 1 == text.size()) return false;
    for (size_t i = end + 1; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}
}  // namespace

std::string loggableUrl(const std::string& address) {
    // The scheme counts only when it is one ("letters://" at the start).
    size_t authority = 0;
    const size_t scheme = address.find("://");
    if (scheme != std::string::npos && scheme > 0 && std::isalpha(static_cast<unsigned char>(address[0]))) {
        bool valid = true;
        for (size_t i = 0; i < scheme; ++i) {
            const unsigned char c = static_cast<unsigned char>(address[i]);
            valid = valid && (std::isalnum(c) || c == '+' || c == '-' || c == '.');
        }
        if (valid) authority = scheme + 3;
    }
    std::string url = address.substr(0, authority);
    // The authority ends at the first '/', '?' or '#'; its user information is what stands
    // before its last '@'.
    size_t authorityEnd = address.find_first_of("/?#", authority);
    if (authorityEnd == std::string::npos) authorityEnd = address.size();
    // An '@' further on may end user information that a '/', '?' or '#' in it cut short
    // ("user:4815/SECRET@host", "TOKEN/ab+c=@host"): what looks like the host, and what
    // follows it, may then be that user information, and nothing tells the two readings
    // apart. Such an address, like one whose host is none ("user:p?w@host"), shows nothing
    // past the scheme.
    if (address.find('@', authorityEnd) != std::string::npos) return loggableText(url);
    size_t host = address.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    host = host == std::string::npos || host < authority ? authority : host + 1;
    if (!isPlainHostAndPort(address.substr(host, authorityEnd - host))) return loggableText(url);
    const size_t queryStart = address.find_first_of("?#", authorityEnd);
    url.append(address, host, (queryStart == std::string::npos ? address.size() : queryStart) - host);
    if (queryStart != std::string::npos && address[queryStart] == '?') {
        // The query's names without their values; no fragment.
        const size_t fragment = address.find('#', queryStart);
        const std::string query = address.substr(
            queryStart + 1, fragment == std::string::npos ? std::string::npos : fragment - queryStart - 1);
        url += '?';
        bool first = true;
        for (size_t start = 0; start <= query.size();) {
            size_t end = query.find('&', start);
            if (end == std::string::npos) end = query.size();
            const size_t equals = query.find('=', start);
            if (equals < end) {
                if (!first) url += '&';
                url.append(query, start, equals + 1 - start);
                first = false;
            }
            start = end + 1;
        }
    }
    return loggableText(url);
}

}  // namespace kite::extension
