#pragma once
// The GL driver's disk cache of compiled shaders, looked at before the window opens.
//
// Mesa keeps that cache in MESA_SHADER_CACHE_DIR, else in $XDG_CACHE_HOME, else in ~/.cache (a
// folder of its own there), and on its first use creates an index file of about 1.3 MiB there as
// a sparse file and maps it. On a file system without room for those pages the driver's first
// store into the map kills the process with SIGBUS, from inside the first shader compile, with
// nothing said. The driver reads MESA_SHADER_CACHE_DISABLE when the context opens, so the cache
// can be turned off for the run before that.

#include <string>
#include <vector>

namespace kite {

// The driver's index file: 64 Ki keys of 20 bytes and a header.
constexpr unsigned long long kDriverShaderCacheIndexBytes = (1ull << 16) * 20 + 8;
// The room the cache needs at the least: its index and a few MiB for the programs it stores.
constexpr unsigned long long kDriverShaderCacheMinFreeBytes = kDriverShaderCacheIndexBytes + (4ull << 20);

// The folders the driver would keep its cache in, from the environment (they need not exist):
// one, or for the home fallback both $HOME/.cache and the account's home's, when they differ.
std::vector<std::string> driverShaderCacheFolders();

// Bytes free to an ordinary user on the file system of `folder`, or of its nearest existing
// ancestor when it is not made yet; false when none can be asked.
bool freeBytesForFolder(const std::string& folder, unsigned long long* bytes);

// Asks for the free bytes of a folder: freeBytesForFolder, or a test's figure.
using KTFreeSpaceProbe = bool (*)(const std::string& folder, unsigned long long* bytes);

// How the driver reads a yes-or-no variable: "1", "y", "yes", "t", "true" as yes and "0", "n",
// "no", "f", "false" as no, letter case aside, nothing else around them; any other value, empty
// too, and no value decide nothing (the driver's default holds).
enum class KTDriverSwitch { kUndecided, kNo, kYes };
KTDriverSwitch driverSwitch(const char* value);

// Call before the GL context opens. When a folder of the driver's cache has less than
// kDriverShaderCacheMinFreeBytes free, turns the driver's disk cache off for this run
// (MESA_SHADER_CACHE_DISABLE=true in the environment) and says so in one log line, whatever the
// variable the driver reads (MESA_SHADER_CACHE_DISABLE when it is set, empty too, else its older
// name) says: a cache asked for there cannot be had, and the driver would die of SIGBUS. It stands
// aside when that variable turns the cache off already; a value that decides nothing counts as
// not set, said in that line or a line of its own. When `cacheFolderRefused` (the game keeps no
// caches in the folders it was given: a home not the running user's, a folder others may write
// in), the cache is off too unless MESA_SHADER_CACHE_DIR names its folder or the variable asks
// for the cache. True when it turned the
// cache off.
bool guardDriverShaderCache(KTFreeSpaceProbe freeBytes = freeBytesForFolder, bool cacheFolderRefused = false);

// Call once the GL context is open, whether or not it opened: the driver has read the variable
// by then. A variable the guard set is put back as the user left it (taken out, or given its
// value again), so the programs the game starts (the desktop's link opener, a browser) find the environment as the user left it.
void endDriverShaderCacheGuard();

}  // namespace kite
