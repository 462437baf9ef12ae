/*
 * Keeps one non-blocking inotify descriptor while the object lives and adds or removes a single
 * watch on /dev as Watch is switched. Take drains the waiting events in at most kMaxReads reads
 * and keeps only those naming "fw" and digits, telling a node made or removed apart from one whose
 * attributes changed.
 */
#include "platform/linux/DevFolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <string_view>

#include "platform/linux/InotifyEvents.h"

namespace platform {
namespace {

constexpr const char* kFolder = "/dev";
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;
constexpr int kMaxReads = 16;

// "fw1" and "fw12" pass; "fw", "fwa" and "fw1a" do not.
bool IsFireWireNode(std::string_view name) {
    if (name.size() < 3 || name.substr(0, 2) != "fw") return false;
    for (char c : name.substr(2))
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

DevFolderWatch::DevFolderWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

DevFolderWatch::~DevFolderWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void DevFolderWatch::Watch(bool on) {
    // Does nothing without inotify or when already in the asked state, so repeated calls add no
    // second watch.
    if (fd_ < 0 || on == (watch_ >= 0)) return;
    if (on) {
        watch_ = ::inotify_add_watch(fd_, kFolder, kEvents);
    } else {
        ::inotify_rm_watch(fd_, watch_);
        watch_ = -1;
    }
}

std::vector<DevFolderWatch::Change> DevFolderWatch::Take(bool* lost) {
    std::vector<Change> changes;
    TakeInotifyEvents(fd_, kMaxReads, [&](const inotify_event& event, std::string_view name) {
        // An overflow event carries no name, so it is checked before the name filter drops it.
        if ((event.mask & IN_Q_OVERFLOW) && lost) *lost = true;
        if (!IsFireWireNode(name)) return;
        Change change;
        change.name = std::string(name);
        change.madeOrRemoved = event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM);
        // An IN_ATTRIB-only event leaves both flags false: the node stayed, its permissions
        // changed.
        change.removed = event.mask & (IN_DELETE | IN_MOVED_FROM);
        changes.push_back(std::move(change));
    });
    return changes;
}

}  // namespace platform
