#include "platform/singlecopy/SingleCopyLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/singlecopy/OwnFolder.h"

namespace platform {

namespace {

// What earlier versions wrote into their lock file: the pid in decimal, ended by a zero byte.
bool HoldsOnlyAPid(const char* bytes, ssize_t size) {
    if (size > 0 && bytes[size - 1] == '\0') --size;
    if (size > 10) return false;
    for (ssize_t i = 0; i < size; ++i)
        if (bytes[i] < '0' || bytes[i] > '9') return false;
    return true;
}

}  // namespace

SingleCopyLock::~SingleCopyLock() {
    if (fd >= 0) ::close(fd);
}

SingleCopyLock::State SingleCopyLock::Take() {
    const int folderFd = OpenOwnFolder(folder, &why_);
    if (folderFd < 0) return State::Unavailable;
    // The file is made once and never removed: a copy that removed it at exit could do so
    // between another copy's open and its flock, and a third copy would then lock a new file
    // while the second held the old one. What it holds does not matter, only who locks it.
    // Reading is all that flock needs, so a leftover that was made read-only still serves;
    // without blocking, as a named pipe in its place would block an open for reading.
    const int opened =
        ::openat(folderFd, name.c_str(),
                 O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    struct stat folderStat, fileStat;
    const bool folderKnown = ::fstat(folderFd, &folderStat) == 0;
    ::close(folderFd);
    if (opened < 0) {
        why_ = std::string("cannot hold the lock file (") + std::strerror(errno) + ")";
        return State::Unavailable;
    }
    // A file that another user made while the folder was open to them is theirs to lock for
    // as long as they like.
    if (::fstat(opened, &fileStat) != 0 || fileStat.st_uid != ::geteuid()) {
        ::close(opened);
        why_ = "holds another user's lock file";
        return State::Unavailable;
    }
    // Without blocking, flock is never interrupted.
    if (::flock(opened, LOCK_EX | LOCK_NB) == 0) {
        fd = opened;
        heldDevice = folderKnown ? folderStat.st_dev : 0;
        heldInode = folderKnown ? folderStat.st_ino : 0;
        return State::Held;
    }
    const int error = errno;
    ::close(opened);
    if (error == EWOULDBLOCK) return State::HeldByAnother;
    why_ = std::string("does not lock files (") + std::strerror(error) + ")";
    return State::Unavailable;
}

bool SingleCopyLock::HeldIn(const std::string& path) const {
    struct stat st;
    return fd >= 0 && ::stat(path.c_str(), &st) == 0 && st.st_dev == heldDevice &&
           st.st_ino == heldInode;
}

void RemoveEarlierLockFile(const std::string& path) {
    const int file =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (file < 0) return;
    struct stat st;
    char bytes[16];
    const bool ours = ::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                      st.st_size < ssize_t(sizeof bytes);
    const ssize_t size = ours ? ::read(file, bytes, sizeof bytes) : -1;
    // A copy of an earlier version holds a write lock on the file for as long as it runs, so
    // a file that nobody locks names no live copy, whatever pid it holds.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool unused = size >= 0 && HoldsOnlyAPid(bytes, size) &&
                        ::fcntl(file, F_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
    ::close(file);
    if (unused) ::unlink(path.c_str());
}

}  // namespace platform
