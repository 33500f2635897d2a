#pragma once

namespace kite_test {

// Whether this program runs under AddressSanitizer, whose runtime takes some signals and
// descriptors of its own.
constexpr bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace kite_test
