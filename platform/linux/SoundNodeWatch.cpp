/*
 * Keeps one non-blocking inotify descriptor. Arm places a watch on /dev, to see /dev/snd come, and
 * one on /dev/snd for its nodes. TakeEvents drains the queue and sorts each event into the Events
 * flags. A watch the kernel drops (IN_IGNORED, as when /dev/snd is removed) is forgotten, so the
 * next Arm adds it again; cards tells the caller when to call Arm.
 */
#include "platform/linux/SoundNodeWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <string_view>

#include "platform/linux/InotifyEvents.h"
#include "platform/linux/ProcAsoundText.h"

namespace platform {
namespace {

constexpr const char* kDevFolder = "/dev";
constexpr const char* kSoundFolder = "/dev/snd";
constexpr std::string_view kSoundName = "snd";
// Only creations in /dev are asked for; the removal of /dev/snd is seen through its own watch
// ending. IN_ONLYDIR adds the watch only when /dev is a directory.
constexpr uint32_t kDevEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;
// Opens and closes serve the PCM nodes, the rest the control nodes.
constexpr uint32_t kSoundEvents = IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_CREATE |
                                  IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB |
                                  IN_DELETE_SELF;
// Reads taken at one go, so a flood of events cannot hold the watch's thread.
constexpr int kMaxReads = 16;

// "pcmC1D0p" gives card 1.
bool PcmNodeCard(std::string_view name, int* card) {
    // The part before 'D', "pcmC1" in the example, is left to ParseNumberedName with the prefix.
    if (name.substr(0, 4) != "pcmC") return false;
    const size_t d = name.find('D');
    return d != std::string_view::npos && ParseNumberedName(name.substr(0, d), "pcmC", card);
}

}  // namespace

// When inotify_init1 fails, fd_ is -1 and every method does nothing.
SoundNodeWatch::SoundNodeWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

SoundNodeWatch::~SoundNodeWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void SoundNodeWatch::Arm() {
    if (fd_ < 0) return;
    // A failed add leaves -1, so the next Arm tries again; /dev/snd is missing while no card is
    // there.
    if (devWatch_ < 0) devWatch_ = ::inotify_add_watch(fd_, kDevFolder, kDevEvents);
    if (sndWatch_ < 0) sndWatch_ = ::inotify_add_watch(fd_, kSoundFolder, kSoundEvents);
}

SoundNodeWatch::Events SoundNodeWatch::TakeEvents(int card) {
    Events events;
    if (fd_ < 0) return events;
    TakeInotifyEvents(fd_, kMaxReads, [&](const inotify_event& event, std::string_view name) {
        // Events were lost: any of them may have been one that matters.
        if (event.mask & IN_Q_OVERFLOW) {
            // An overflow event carries no watch and no name, so it is handled before the watches
            // are told apart.
            events.pcm = events.cards = true;
            return;
        }
        // /dev/snd itself went; the next Arm has to watch it anew.
        if (event.wd == sndWatch_ && (event.mask & IN_IGNORED)) {
            sndWatch_ = -1;
            events.cards = true;
            return;
        }
        if (event.wd == devWatch_) {
            if (event.mask & IN_IGNORED) devWatch_ = -1;
            // "snd" was made in /dev or moved there.
            if (name == kSoundName) events.cards = true;
            return;
        }
        int number;
        if (PcmNodeCard(name, &number)) {
            // PCM nodes of other cards are dropped; IN_CLOSE covers both kinds of close.
            if (number == card && (event.mask & (IN_OPEN | IN_CLOSE))) events.pcm = true;
        } else if (ParseNumberedName(name, "controlC", &number)) {
            if (event.mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB))
                events.cards = true;
            // A card removed more than once before this call appears more than once.
            if (event.mask & (IN_DELETE | IN_MOVED_FROM)) events.controlsRemoved.push_back(number);
        }
    });
    return events;
}

}  // namespace platform
