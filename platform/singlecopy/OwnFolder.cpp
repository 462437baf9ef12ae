#include "platform/singlecopy/OwnFolder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr mode_t kWrittenByOthers = S_IWGRP | S_IWOTH;

std::string OwnerName(uid_t uid) {
    const passwd* owner = ::getpwuid(uid);
    return owner && owner->pw_name ? owner->pw_name : "user " + std::to_string(uid);
}

// Whether fd is a folder of this user's; closed, when nobody else may add or remove names in
// it either. why says what is wrong otherwise.
bool Owned(int fd, bool closed, std::string* why) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (why) *why = "is not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        if (why) *why = "is " + OwnerName(st.st_uid) + "'s";
        return false;
    }
    if (closed && (st.st_mode & kWrittenByOthers) != 0) {
        if (why) *why = "may be written by others";
        return false;
    }
    return true;
}

void SayErrno(std::string* why, const char* doing) {
    if (why) *why = std::string(doing) + " (" + std::strerror(errno) + ")";
}

// The folder at path, made inside its parent when missing. A parent need only be this user's:
// a home folder that the user's group may write to still holds a closed folder of its own.
int OpenFolder(const std::string& path, bool closed, std::string* why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) SayErrno(why, "cannot be opened");
    if (fd < 0 && errno == ENOENT) {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash + 1 == path.size()) return -1;
        const std::string above = slash == 0 ? "/" : path.substr(0, slash);
        const int parent = OpenFolder(above, false, why);
        if (parent < 0) {
            if (why && why->rfind("cannot be made", 0) != 0)
                *why = "cannot be made, as " + above + " " + *why;
            return -1;
        }
        const std::string name = path.substr(slash + 1);
        if (::mkdirat(parent, name.c_str(), 0700) == 0 || errno == EEXIST)
            fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) SayErrno(why, "cannot be made");
        ::close(parent);
    }
    if (fd >= 0 && !Owned(fd, closed, why)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int OpenOwnFolder(const std::string& path, std::string* why) {
    if (path.empty() || path[0] != '/') {
        if (why) *why = "is not an absolute path";
        return -1;
    }
    return OpenFolder(path, true, why);
}

bool CloseOwnFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool open = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
                      (st.st_mode & kWrittenByOthers) != 0;
    const bool closed = open && ::fchmod(fd, (st.st_mode & 07777) & ~kWrittenByOthers) == 0;
    ::close(fd);
    return closed;
}

}  // namespace platform
