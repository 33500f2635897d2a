#pragma once
// Free file descriptors: what a start that failed on them says.

#include <string>

namespace kite {

// The descriptors the window, its display connection and the GL driver take while the window
// opens, with room to spare: a failure to open it with fewer free has that shortage for cause.
constexpr int kDescriptorsToOpenTheWindow = 16;

// Why fewer than `wanted` file descriptors can be opened now (the process's limit of open files,
// or the system's table full), in words for a player; empty text when `wanted` can. Opens and
// closes up to `wanted` descriptors to find out.
std::string descriptorShortage(int wanted);

}  // namespace kite
