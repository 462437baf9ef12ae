#pragma once
// A Unix socket in a folder of this user's own, named by a path that a socket's address can
// hold. An address holds at most 107 bytes of path, and the folder's own path may be longer:
// a network home, a long user name, an XDG_CONFIG_HOME deep in a project. So the folder is
// opened once, and the socket is reached through that descriptor, as /proc/self/fd/N/NAME,
// which the kernel resolves as it would resolve the folder's path. Where /proc cannot do that
// (a chroot or a sandbox without it), the socket lies in a short private folder of this user's
// instead (see ShortPrivateFolder), under a name that stands for the folder and NAME.

#include <string>

namespace platform {

class SocketInFolder {
  public:
    // The socket name in folder, an absolute path, opened as OpenOwnFolder opens it.
    // descriptors is where the kernel names this process's open descriptors.
    SocketInFolder(const std::string& folder, const std::string& name,
                   const std::string& descriptors = "/proc/self/fd");
    ~SocketInFolder();
    SocketInFolder(const SocketInFolder&) = delete;
    SocketInFolder& operator=(const SocketInFolder&) = delete;

    // The path to bind or connect to, which reaches the socket while this object lives; empty
    // when folder is not this user's own, or when no path short enough can be had.
    const std::string& path() const { return path_; }

  private:
    int folderFd = -1;
    std::string path_;
};

}  // namespace platform
