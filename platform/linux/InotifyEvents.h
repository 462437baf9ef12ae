#pragma once
// The events waiting on a non-blocking inotify fd, taken apart without trusting the lengths.

#include <sys/inotify.h>

#include <cstdint>
#include <functional>
#include <string_view>

namespace platform {

// Hands each event waiting on fd to `each`, with its name (empty for the watched folder
// itself), reading at most `maxReads` times so that a flood of events cannot hold the caller.
void TakeInotifyEvents(
    int fd, int maxReads,
    const std::function<void(const inotify_event& event, std::string_view name)>& each);

}  // namespace platform
