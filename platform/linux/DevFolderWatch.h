#pragma once
// inotify on /dev for the FireWire nodes (fwN): made, removed, or their mode, owner or ACL
// changed. Where no udev daemon runs (a container), that is how a node plugged in or out is
// seen; a node the user may not open is watched for the change that lets them. A node is
// watched through its folder: a file one may not read cannot be watched itself.

#include <string>
#include <vector>

namespace platform {

class DevFolderWatch {
  public:
    struct Change {
        std::string name;  // "fw1"
        bool madeOrRemoved = false;
        bool removed = false;
    };

    DevFolderWatch();
    ~DevFolderWatch();
    DevFolderWatch(const DevFolderWatch&) = delete;
    DevFolderWatch& operator=(const DevFolderWatch&) = delete;

    // Readable when changes are waiting; -1 without inotify.
    int Fd() const { return fd_; }
    // Watches /dev while `on`.
    void Watch(bool on);
    // The changes of FireWire nodes waiting, a bounded number of reads at one go. `lost` is
    // set when the kernel dropped events: any node may have changed.
    std::vector<Change> Take(bool* lost);

  private:
    int fd_;
    int watch_ = -1;
};

}  // namespace platform
