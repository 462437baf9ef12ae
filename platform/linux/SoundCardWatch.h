#pragma once
// Follows the MirovanLE's ALSA card: whether it is there, its nominal rate and whether another
// program runs it, and sets its rate.
//
// The card is the one that lies below the FireWire node in use in sysfs, whatever its driver
// named it (NodeSoundCard); it is given the device's name. No other card is ever opened, read
// or set, and none is taken before the node in use is known. Cards come and go through udev's
// sound subsystem and through their control nodes in /dev/snd (seen also where no udev daemon
// runs); a program opening or closing one of the card's PCMs shows on inotify of /dev/snd.
//
// Its own thread waits in poll on its udev monitor, its inotify fd and a wake pipe; while the
// card is in use it also looks every 250 ms, since a program may change the rate of a stream it
// holds without opening or closing anything. The listener is called on that thread.
//
// Whether another program holds the card, and the rate of its stream, are read from
// /proc/asound; where that is masked (a container's default), the card's control tells the
// first and its PCMs.
//
// The rate is the one of a stream set up on the card; while none is, the user's: the rate set
// last through SetRate or seen in a stream, at first the one the watch was made with. A card
// that is taken is set to the user's rate, but only once nobody has opened it for a while
// (SoundCardTiming::quiet): audio servers open a new card to probe it as it appears, and an
// open of ours at that moment makes one of the two fail. When another program sets a stream up
// on it first, the rate of that stream is the user's instead. When the set fails, one line on
// standard error says so, the user's rate is shown, and the next DeviceOpening tries once more.
//
// When the node in use has no card that the panel may use a while after it was set
// (SoundCardTiming::cardGrace), one line on standard error names the node and says why, where
// that is known.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/AudioHardware.h"
#include "platform/linux/AlsaCard.h"
#include "platform/linux/ProcAsoundCard.h"
#include "platform/linux/SoundCardList.h"
#include "platform/linux/SoundNodeWatch.h"

namespace platform {

struct SoundCardTiming {
    // How long nobody may have opened a card before its rate is set: PipeWire and PulseAudio
    // open a new card for a moment as it appears, to probe it, and may open it again at once to
    // play (while they hold it, it is in use, and the wait starts again after).
    std::chrono::milliseconds quiet{3000};
    // How long the node in use may be without a card before that is said: a sound driver makes
    // its card seconds after the node appears.
    std::chrono::milliseconds cardGrace{5000};
};

class SoundCardWatch {
  public:
    struct Card {
        bool present = false;
        int index = -1;       // the ALSA card number
        uint64_t serial = 0;  // grows each time a card is taken, so a new card never looks old
        std::string name;     // the device's name
        uint32_t rate = 0;    // Hz
        bool inUse = false;   // another program holds one of its substreams
    };

    class Listener {
      public:
        virtual ~Listener() = default;
        // The card taken appeared, went, or another one was taken.
        virtual void SoundCardChanged() = 0;
        // kAudioDevicePropertyNominalSampleRate or kAudioDevicePropertyDeviceIsRunningSomewhere
        // of the card taken changed.
        virtual void SoundCardPropertyChanged(AudioPropertyID property) = 0;
    };

    // `userRate` is the rate the user chose last, as the saved settings hold it; 0 when it is
    // not known (then 44100 Hz, the panel's first rate). Looks for cards and starts watching;
    // none is taken until SetFireWireNode names the node in use.
    SoundCardWatch(Listener& listener, uint32_t userRate, SoundCardTiming timing = {});
    ~SoundCardWatch();
    SoundCardWatch(const SoundCardWatch&) = delete;
    SoundCardWatch& operator=(const SoundCardWatch&) = delete;

    // The FireWire node in use: its sysfs path ("/sys/devices/.../fw1") and its node
    // ("/dev/fw1"), both empty for none. Only a card below it is taken.
    void SetFireWireNode(const std::string& syspath, const std::string& devnode);
    Card Current();

    // kAudioHardwareNoError when set, and also when another program holds the card (nothing
    // changes then, and the device stays open) or while the card is left alone after it came
    // (the rate is set once that is over); kAudioDeviceUnsupportedFormatError for a rate the
    // card refuses; kAudioHardwareBadDeviceError without a card; else
    // kAudioHardwareUnspecifiedError. A rate that changes reaches the listener from the watch's
    // thread.
    OSStatus SetRate(uint32_t rate);
    // The device is being opened: when the user's rate could not be set as the card came, try
    // once more.
    void DeviceOpening();
    // The interface left the bus and came back before the kernel dropped it: its card stayed,
    // but the interface may have lost power and its rate with it. It is given the user's rate
    // again, once left alone.
    void DeviceCameBack();

  private:
    using Clock = std::chrono::steady_clock;

    // Where a rate is set: a PCM of the card taken.
    struct Target {
        int card = -1;
        PcmDevice pcm;
        uint64_t serial = 0;
    };

    void Run();
    void Wake();
    // The poll timeout until the next thing the thread waits for, -1 for none.
    int Timeout(Clock::time_point now);
    // Lists the cards and takes the one below the node in use, or drops the one taken.
    void Rescan();
    void Take(const SoundCardEntry& entry);
    void Drop();
    void DropIfTaken(int index, const std::string& syspath);
    // Reads the taken card's substreams.
    void Look();
    // The card was left alone long enough: sets the user's rate.
    void Settle();
    void SayNoCard();
    OSStatus TargetOf(Target* target);
    PcmRateResult ApplyRate(const Target& target, uint32_t rate);
    // The card of `serial` runs at `rate`, the user's from now on.
    void Learn(uint64_t serial, uint32_t rate);
    // Tells the listener what changed since it was last told.
    void Publish();

    Listener& listener_;
    const SoundCardTiming timing_;
    SoundCardList cards_;  // the watch's thread only, after the constructor
    SoundNodeWatch nodes_;
    int wake_[2] = {-1, -1};

    // Held while this process has a PCM open, and while the card's substreams are read, so that
    // a look never sees this process's own open as another program's.
    std::mutex pcmMutex_;

    std::mutex mutex_;  // what follows
    Card card_;
    std::string syspath_;  // the card taken
    std::vector<PcmDevice> pcms_;
    uint32_t userRate_;
    bool settling_ = false;   // the user's rate is set once the card has been left alone
    bool setFailed_ = false;  // it could not be set: the next DeviceOpening tries again
    bool failureSaid_ = false;
    uint64_t serials_ = 0;
    std::string nodeSyspath_, nodeDevnode_;
    bool rescanWanted_ = false;
    bool nodeChanged_ = false;
    bool settleAgain_ = false;  // DeviceCameBack: the quiet time starts again
    bool stopping_ = false;

    // The watch's thread only.
    Card reported_;
    Clock::time_point lastLook_;
    bool burst_ = false;  // PCM nodes were opened or closed; look once the burst is over
    Clock::time_point burstStart_, burstLast_;
    Clock::time_point quietUntil_;  // while settling: when the card will have been left alone
    bool graceRunning_ = false;
    Clock::time_point graceUntil_;
    std::string noCardWhy_;             // why the node in use has no card, as found last
    std::set<std::string> noCardSaid_;  // nodes said to have no card
    bool activityUnknownSaid_ = false;
    std::thread thread_;
};

}  // namespace platform
