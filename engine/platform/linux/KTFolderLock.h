#pragma once
// An exclusive lock on a folder, held by this process for as long as the object lives.
//
// The lock is the system's (flock) on a file in the folder, made when missing and never written:
// the system releases it when the process ends, however it ends, so a crash or a kill never
// leaves it held. Its descriptor is not passed to programs this process starts. Each object
// opens the file anew, so two objects in one process exclude each other as two processes do.

#include <string>

namespace kite {

class KTFolderLock {
public:
    enum class Outcome {
        kTaken,          // this object holds the lock now
        kHeldElsewhere,  // another process (or another object) holds it
        kUnavailable,    // the file cannot be made, opened or locked (a read-only folder, say), or it
                         // is not a regular file (a pipe, a symbolic link, which is not followed)
    };

    KTFolderLock() = default;
    ~KTFolderLock() { release(); }
    KTFolderLock(const KTFolderLock&) = delete;
    KTFolderLock& operator=(const KTFolderLock&) = delete;

    // Takes the lock of `folder` through its file `name`, without waiting. On kUnavailable
    // `problem` (when given) says why. Taking it again while held answers kTaken.
    Outcome take(const std::string& folder, const std::string& name, std::string* problem = nullptr);
    // Gives it up (nothing when not held).
    void release();
    bool held() const { return m_fd >= 0; }
    // Leaves the lock's descriptor open past this object, so the lock lasts until the process
    // ends, through what runs at exit.
    void holdUntilExit() { m_fd = -1; }

private:
    int m_fd = -1;
};

}  // namespace kite
