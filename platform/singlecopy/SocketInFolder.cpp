#include "platform/singlecopy/SocketInFolder.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/singlecopy/OwnFolder.h"
#include "platform/singlecopy/PrivateSocket.h"

namespace platform {

namespace {

// Whether path names the folder that fd holds open.
bool SameFolder(const std::string& path, int fd) {
    struct stat named, held;
    return ::stat(path.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// The socket's stand-in in the short private folder: its name there is a hash of the folder's
// identity on this machine (its file system and inode, whatever path led to it) and of name,
// so that the copies that share the folder meet there, and those of other folders do not.
std::string ShortPath(int folderFd, const std::string& name) {
    const std::string folder = ShortPrivateFolder();
    struct stat st;
    if (folder.empty() || ::fstat(folderFd, &st) != 0) return std::string();
    const std::string identity =
        std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + name;
    return folder + "/mirovan-control-" + ShortHash(identity) + ".sock";
}

}  // namespace

SocketInFolder::SocketInFolder(const std::string& folder, const std::string& name,
                               const std::string& descriptors)
    : folderFd(OpenOwnFolder(folder)) {
    if (folderFd < 0) return;
    const std::string viaDescriptor = descriptors + "/" + std::to_string(folderFd);
    path_ = SameFolder(viaDescriptor, folderFd) ? viaDescriptor + "/" + name
                                                : ShortPath(folderFd, name);
    if (path_.size() >= sizeof(sockaddr_un::sun_path)) path_.clear();
}

SocketInFolder::~SocketInFolder() {
    if (folderFd >= 0) ::close(folderFd);
}

}  // namespace platform
