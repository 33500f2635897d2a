#pragma once
// The address rule of every HTTP transfer: https anywhere, plain http only to this machine's
// loopback (127.0.0.0/8, ::1, localhost). A bare host name means https.

#include <string>

namespace kite::extension {

// The host of an http(s) URL: no scheme, user part or port, IPv6 without brackets; "" when none.
std::string httpUrlHost(const std::string& url);
// 127.0.0.0/8, ::1 or localhost (any case).
bool isLoopbackHost(const std::string& host);
// The URL when it may be fetched: https with a host, or http to a loopback host. A text
// without a scheme is taken as a host (with an optional port and path) and given "https://".
// "" for anything else (other schemes, no host, spaces or control characters).
std::string checkedHttpUrl(const std::string& address);
// The address as it may be logged: the scheme, the host and port without the user information
// (what stands before the last "@" between "//" and the first "/", "?" or "#"), the path, the
// query's names without their values ("?a=&b=", a part without "=" dropped) and no fragment;
// control characters escaped (loggableText). Nothing past the scheme when an "@" comes after
// that first "/", "?" or "#", or when what stands there is no host: user information holding
// a "/", "?" or "#" may stretch that far.
std::string loggableUrl(const std::string& address);

}  // namespace kite::extension
