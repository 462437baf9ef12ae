/*
 * Reads an inotify fd and hands each whole event, with its name, to a callback, stopping at a
 * failed or empty read or after maxReads reads.
 */
#include "platform/linux/InotifyEvents.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

void TakeInotifyEvents(
    int fd, int maxReads,
    const std::function<void(const inotify_event& event, std::string_view name)>& each) {
    if (fd < 0) return;
    alignas(inotify_event) char buffer[4096];
    for (int i = 0; i < maxReads; ++i) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (size_t at = 0; at + sizeof(inotify_event) <= static_cast<size_t>(n);) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const size_t end = at + sizeof event + event.len;
            // A record whose name runs past the bytes read ends this buffer's walk.
            if (end > static_cast<size_t>(n)) break;
            const char* text = buffer + at + sizeof event;
            // The name is NUL-padded, so strnlen trims it.
            each(event, std::string_view(text, event.len ? strnlen(text, event.len) : 0));
            at = end;
        }
    }
}

}  // namespace platform
