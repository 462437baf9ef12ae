#pragma once
// The rule that one copy of the program runs for each user (on each machine: the caller names
// the file for the machine). It is an exclusive flock on a file in a folder of the user's own
// (see OwnFolder.h), where nobody else can make the file first. The kernel releases the lock
// when the process ends, however it ends, so nothing that a crash, a kill or a power cut
// leaves behind can refuse or delay a start.

#include <sys/types.h>
#include <string>
#include <utility>

namespace platform {

class SingleCopyLock {
  public:
    enum class State {
        Held,           // this process holds the lock
        HeldByAnother,  // a live process holds it
        Unavailable,    // no lock can be had: the folder is not this user's own, the lock
                        // file cannot be made or opened there or is another user's, or flock
                        // fails otherwise (see why())
    };

    // The lock file name in folder.
    SingleCopyLock(std::string folder, std::string name)
        : folder(std::move(folder)), name(std::move(name)) {}
    // Releases the lock.
    ~SingleCopyLock();
    SingleCopyLock(const SingleCopyLock&) = delete;
    SingleCopyLock& operator=(const SingleCopyLock&) = delete;

    // Takes the lock when it is free, and keeps it from then on. Never waits. Asked again
    // only while the lock is not held.
    State Take();

    // After State::Unavailable, what stood in the way, in a few words that follow the folder's
    // path ("is root's", "cannot hold the lock file (No space left on device)", ...).
    const std::string& why() const { return why_; }
    const std::string& folderPath() const { return folder; }

    // Whether the lock is held, in the folder that path names now: false once that folder
    // was renamed, removed or replaced by another.
    bool HeldIn(const std::string& path) const;

  private:
    std::string folder;
    std::string name;
    int fd = -1;
    std::string why_;
    // The folder the lock is held in, as the file system knows it.
    dev_t heldDevice = 0;
    ino_t heldInode = 0;
};

// Earlier versions kept the single-copy rule in a file in the home folder that held the pid of
// the copy that ran. That file, at path, is removed when it is this user's and holds nothing
// but a pid, as those versions wrote it, unless a copy of theirs still runs.
void RemoveEarlierLockFile(const std::string& path);

}  // namespace platform
