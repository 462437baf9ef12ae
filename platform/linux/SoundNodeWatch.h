#pragma once
// inotify on /dev/snd, and on /dev for /dev/snd itself. A program opening or closing one of a
// card's PCM nodes says when the card's substreams are worth looking at again. A control node
// made, removed or given other permissions says that a card came, is going, or may now be
// used: the kernel makes and removes the nodes itself (devtmpfs), so this is seen also where
// no udev daemon runs to report the cards, as in a container. /dev/snd exists only while a
// card does, so it is watched again whenever it may have come (Arm).

#include <vector>

namespace platform {

class SoundNodeWatch {
  public:
    struct Events {
        bool pcm = false;    // a PCM node of the card asked about was opened or closed
        bool cards = false;  // a control node came, went or changed, or /dev/snd came or went
        std::vector<int> controlsRemoved;  // the cards whose control node was removed
    };

    SoundNodeWatch();
    ~SoundNodeWatch();
    SoundNodeWatch(const SoundNodeWatch&) = delete;
    SoundNodeWatch& operator=(const SoundNodeWatch&) = delete;

    // Watches /dev, and /dev/snd when it is there, where they are not watched yet.
    void Arm();
    // Readable when events are queued; -1 without inotify.
    int Fd() const { return fd_; }
    // Takes every queued event; `card` is the card whose PCM nodes matter (-1 for none).
    Events TakeEvents(int card);

  private:
    int fd_;
    int devWatch_ = -1;
    int sndWatch_ = -1;
};

}  // namespace platform
