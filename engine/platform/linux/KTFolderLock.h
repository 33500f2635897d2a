#pragma once
// An exclusive lock on a folder, held by this process for as long as the object lives.
//
// The lock is the system's (flock) on the folder itself, opened read-only: no name in it (a
// link, a folder, a pipe) can turn the lock off (see take for the earlier versions' lock file). Two paths
// that lead to one folder (through a link) take one lock. The system releases it when the
// process ends, however it ends, so a crash or a kill never leaves it held. Its descriptor is
// not passed to programs this process starts. Each object opens the folder anew, so two objects
// in one process exclude each other as two processes do.

#include <string>

namespace kite {

class KTFolderLock {
public:
    enum class Outcome {
        kTaken,          // this object holds the lock now
        kHeldElsewhere,  // another process (or another object) holds it
        kUnavailable,    // the folder cannot be opened (missing, not readable) or the system refuses
                         // the lock (a file system without locks, a signal that keeps coming)
    };

    KTFolderLock() = default;
    ~KTFolderLock() { release(); }
    KTFolderLock(const KTFolderLock&) = delete;
    KTFolderLock& operator=(const KTFolderLock&) = delete;

    // Takes the lock of `folder`, without waiting. On kUnavailable
    // `problem` (when given) says why. Taking it again while held answers kTaken.
    //
    // `fileName` (when given) names the lock file that earlier versions of the program lock in
    // the folder instead, so that one of them running beside this one is kept out, and keeps
    // this one out, all the same: the file is made when nothing stands under that name, and
    // locked too when it is a regular file or a link to one; a dangling link, a folder or
    // anything else there is passed over (nothing is made through a link), the folder's lock
    // holding alone.
    Outcome take(const std::string& folder, std::string* problem = nullptr, const char* fileName = nullptr);
    // The same for the folder held open as `folderFd` (-1: none), named `folder` in messages: the
    // lock goes on that folder, whatever is at its path now.
    Outcome take(int folderFd, const std::string& folder, std::string* problem = nullptr,
                 const char* fileName = nullptr);
    // Gives it up (nothing when not held).
    void release();
    bool held() const { return m_fd >= 0; }
    // Leaves the lock's descriptor open past this object, so the lock lasts until the process
    // ends, through what runs at exit.
    void holdUntilExit() { m_fd = m_fileFd = -1; }

private:
    int m_fd = -1;
    int m_fileFd = -1;  // the earlier versions' lock file, when locked too
};

}  // namespace kite
