#include "platform/linux/DevFolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace platform {
namespace {

constexpr const char* kFolder = "/dev";
constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;
// Reads taken at one go, so that a flood of events cannot hold the caller.
constexpr int kMaxReads = 16;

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
    if (fd_ < 0) return changes;
    alignas(inotify_event) char buffer[4096];
    for (int i = 0; i < kMaxReads; ++i) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (size_t at = 0; at + sizeof(inotify_event) <= static_cast<size_t>(n);) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const size_t end = at + sizeof event + event.len;
            if (end > static_cast<size_t>(n)) break;
            if ((event.mask & IN_Q_OVERFLOW) && lost) *lost = true;
            const char* name = buffer + at + sizeof event;
            const std::string_view text(name, strnlen(name, event.len));
            if (event.len && IsFireWireNode(text)) {
                Change change;
                change.name = std::string(text);
                change.madeOrRemoved =
                    event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM);
                change.removed = event.mask & (IN_DELETE | IN_MOVED_FROM);
                changes.push_back(std::move(change));
            }
            at = end;
        }
    }
    return changes;
}

}  // namespace platform
