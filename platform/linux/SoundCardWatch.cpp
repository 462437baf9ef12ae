#include "platform/linux/SoundCardWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/DeviceBus.h"
#include "platform/linux/NodeSoundCard.h"

namespace platform {
namespace {

// The rate the panel starts with (its sample rate parameter's default).
constexpr uint32_t kInitialRate = 44100;
// While the card is in use, how often its substreams are read again.
constexpr auto kInUseLookInterval = std::chrono::milliseconds(250);
// Without a wake pipe (no fd left for one), how long the watch may take to notice it is told
// to stop or to look again.
constexpr int kUnwakeableTimeoutMs = 1000;
// Programs open and close PCM nodes in bursts (an audio server probing a card opens and closes
// its nodes over tens of milliseconds): the substreams are read once a burst has been quiet
// this long, or this long after it began.
constexpr auto kBurstQuiet = std::chrono::milliseconds(50);
constexpr auto kBurstLongest = std::chrono::milliseconds(250);

std::string Reason(const PcmRateResult& result) {
    switch (result.kind) {
        case PcmRateResult::Busy: return "another program holds it";
        case PcmRateResult::Refused: return "the card refused the rate";
        default: return result.error ? std::strerror(-result.error) : "it has no PCM";
    }
}

// Text from the kernel or sysfs as one line: its bytes are not trusted to be printable.
std::string Printable(const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return line;
}

int PollTimeout(std::chrono::steady_clock::time_point now,
                std::chrono::steady_clock::time_point until) {
    if (until <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::min<long long>(ms, 60000));
}

}  // namespace

SoundCardWatch::SoundCardWatch(Listener& listener, SoundCardTiming timing)
    : listener_(listener), timing_(timing) {
    if (::pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
    nodes_.Arm();
    reported_ = Current();
    thread_ = std::thread([this] { Run(); });
}

SoundCardWatch::~SoundCardWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    Wake();
    thread_.join();
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void SoundCardWatch::SetFireWireNode(const std::string& syspath, const std::string& devnode) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (nodeSyspath_ == syspath && nodeDevnode_ == devnode) return;
        nodeSyspath_ = syspath;
        nodeDevnode_ = devnode;
        rescanWanted_ = nodeChanged_ = true;
    }
    Wake();
}

SoundCardWatch::Card SoundCardWatch::Current() {
    std::lock_guard<std::mutex> lock(mutex_);
    return card_;
}

OSStatus SoundCardWatch::SetRate(uint32_t rate) {
    Target target;
    if (OSStatus status = TargetOf(&target)) return status;
    const PcmRateResult result = ApplyRate(target, rate);
    switch (result.kind) {
        case PcmRateResult::Set:
            Learn(target.serial, rate);
            Wake();
            return kAudioHardwareNoError;
        // Another program took the card between the panel's look and this call: not a lost
        // device, and nothing changed.
        case PcmRateResult::Busy: return kAudioHardwareNoError;
        case PcmRateResult::Refused: {
            // A program's stream on the card's other side holds its clock: the same race.
            std::lock_guard<std::mutex> lock(mutex_);
            const bool held = card_.present && card_.serial == target.serial && card_.inUse;
            return held ? kAudioHardwareNoError : kAudioDeviceUnsupportedFormatError;
        }
        case PcmRateResult::Gone: return kAudioHardwareBadDeviceError;
        default: return kAudioHardwareUnspecifiedError;
    }
}

void SoundCardWatch::DeviceOpening() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!initialPending_) return;
    }
    Target target;
    if (TargetOf(&target) != kAudioHardwareNoError) return;
    if (ApplyRate(target, kInitialRate).kind == PcmRateResult::Set)
        Learn(target.serial, kInitialRate);
}

OSStatus SoundCardWatch::TargetOf(Target* target) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!card_.present) return kAudioHardwareBadDeviceError;
    if (pcms_.empty()) return kAudioHardwareUnspecifiedError;
    target->card = card_.index;
    target->pcm = pcms_.front();
    target->serial = card_.serial;
    return kAudioHardwareNoError;
}

PcmRateResult SoundCardWatch::ApplyRate(const Target& target, uint32_t rate) {
    std::lock_guard<std::mutex> pcm(pcmMutex_);
    return SetPcmRate(target.card, target.pcm.device, target.pcm.capture, rate);
}

void SoundCardWatch::Learn(uint64_t serial, uint32_t rate) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!card_.present || card_.serial != serial) return;
    card_.rate = rate;
    knownRates_[syspath_] = rate;
    rateKnown_ = true;
    initialPending_ = false;
}

// --- The watch's thread ---------------------------------------------------------------------

void SoundCardWatch::Wake() {
    const char byte = 1;
    if (wake_[1] >= 0) (void)!::write(wake_[1], &byte, 1);
}

void SoundCardWatch::Run() {
    for (;;) {
        const Clock::time_point now = Clock::now();
        int timeout = -1;
        if (settling_)
            timeout =
                PollTimeout(now, std::min(burstLast_ + kBurstQuiet, burstStart_ + kBurstLongest));
        if (reported_.inUse) {
            const int look = PollTimeout(now, lastLook_ + kInUseLookInterval);
            timeout = timeout < 0 ? look : std::min(timeout, look);
        }
        if (graceRunning_) {
            const int grace = PollTimeout(now, graceUntil_);
            timeout = timeout < 0 ? grace : std::min(timeout, grace);
        }
        if (wake_[0] < 0)
            timeout = timeout < 0 ? kUnwakeableTimeoutMs : std::min(timeout, kUnwakeableTimeoutMs);
        pollfd fds[3] = {
            {wake_[0], POLLIN, 0}, {cards_.MonitorFd(), POLLIN, 0}, {nodes_.Fd(), POLLIN, 0}};
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR) return;

        bool rescan, nodeChanged, nodeInUse;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            rescan = std::exchange(rescanWanted_, false);
            nodeChanged = std::exchange(nodeChanged_, false);
            nodeInUse = !nodeDevnode_.empty();
        }
        if (fds[0].revents & POLLIN) {
            char bytes[64];
            while (::read(wake_[0], bytes, sizeof bytes) > 0) {}
        }
        if (nodeChanged) {
            graceRunning_ = nodeInUse;
            graceUntil_ = Clock::now() + timing_.cardGrace;
        }
        if (fds[1].revents & POLLIN) {
            std::vector<std::string> removed;
            rescan = cards_.TakeReports(&removed) || rescan;
            for (const std::string& syspath : removed) {
                bool taken;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    knownRates_.erase(syspath);
                    taken = card_.present && syspath_ == syspath;
                }
                if (taken) Drop();
            }
        }
        const Clock::time_point after = Clock::now();
        if (fds[2].revents & POLLIN) {
            const SoundNodeWatch::Events events = nodes_.TakeEvents(Current().index);
            rescan = events.cards || rescan;
            // The kernel removes a card's control first; its sysfs folder goes a moment later.
            for (int number : events.controlsRemoved) {
                bool taken;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    taken = card_.present && card_.index == number;
                    if (taken) knownRates_.erase(syspath_);
                }
                if (taken) Drop();
            }
            if (events.pcm) {
                if (!settling_) burstStart_ = after;
                settling_ = true;
                burstLast_ = after;
            }
        }
        bool look = false;
        if (settling_ &&
            (after >= burstLast_ + kBurstQuiet || after >= burstStart_ + kBurstLongest)) {
            settling_ = false;
            look = true;
        }
        if (reported_.inUse && after >= lastLook_ + kInUseLookInterval) look = true;

        if (rescan) Rescan();
        if (look) Look();
        if (graceRunning_ && Clock::now() >= graceUntil_) {
            graceRunning_ = false;
            SayNoCard();
        }
        Publish();
    }
}

void SoundCardWatch::Rescan() {
    // /dev/snd comes with the first card.
    nodes_.Arm();
    std::string node;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        node = nodeSyspath_;
    }
    const std::vector<SoundCardEntry> entries =
        node.empty() ? std::vector<SoundCardEntry>{} : cards_.Cards();
    const NodeSoundCard found = FindNodeSoundCard(entries, node);
    noCardWhy_ = found.why;
    bool same;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(knownRates_, [&](const auto& known) {
            return std::none_of(entries.begin(), entries.end(),
                                [&](const SoundCardEntry& e) { return e.syspath == known.first; });
        });
        same = found.found ? card_.present && syspath_ == found.card.syspath : !card_.present;
    }
    if (same) return;
    if (found.found)
        Take(found.card);
    else
        Drop();
}

void SoundCardWatch::Take(const SoundCardEntry& entry) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        card_ = Card{};
        card_.present = true;
        card_.index = entry.number;
        card_.serial = ++serials_;
        card_.name = kDeviceProduct;
        card_.rate = kInitialRate;
        syspath_ = entry.syspath;
        pcms_.clear();
        initialPending_ = failureSaid_ = false;
        // Taken again while it stayed: what was known of it still holds.
        auto known = knownRates_.find(entry.syspath);
        rateKnown_ = known != knownRates_.end();
        if (rateKnown_) card_.rate = known->second;
    }
    Look();
    bool known;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        known = rateKnown_;
    }
    if (!known) SetInitialRate();
}

void SoundCardWatch::Drop() {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t serial = card_.serial;
    card_ = Card{};
    card_.serial = serial;
    syspath_.clear();
    pcms_.clear();
    rateKnown_ = initialPending_ = failureSaid_ = false;
}

void SoundCardWatch::Look() {
    int card;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!card_.present) return;
        card = card_.index;
    }
    CardActivity activity;
    bool known = true;
    ControlAnswer control = ControlAnswer::Told;
    {
        std::lock_guard<std::mutex> pcm(pcmMutex_);
        // /proc/asound tells the rate of a stream too; where it is masked, the control tells
        // the rest.
        if (!ReadCardActivity(card, static_cast<int>(::getpid()), &activity)) {
            control = ReadControlActivity(card, &activity);
            known = control == ControlAnswer::Told;
        }
    }
    lastLook_ = Clock::now();
    // A control that cannot be opened is a card going, which is reported.
    if (control == ControlAnswer::NotTold && !activityUnknownSaid_) {
        activityUnknownSaid_ = true;
        std::fprintf(stderr,
                     "mirovan-control: whether another program uses sound card %d cannot be "
                     "known here (neither /proc/asound nor its control tells): it is taken as "
                     "free\n",
                     card);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!card_.present || card_.index != card) return;
    card_.inUse = activity.heldByOther;
    if (known) pcms_ = activity.pcms;
    if (activity.streamRate) {
        card_.rate = activity.streamRate;
        knownRates_[syspath_] = activity.streamRate;
        rateKnown_ = true;
        initialPending_ = false;
    }
}

void SoundCardWatch::SetInitialRate() {
    Target target;
    PcmRateResult result;
    if (TargetOf(&target) == kAudioHardwareNoError) result = ApplyRate(target, kInitialRate);
    if (result.kind == PcmRateResult::Set) {
        Learn(target.serial, kInitialRate);
        return;
    }
    int card;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        initialPending_ = true;
        // A card that went is not worth a word: its going is reported.
        if (failureSaid_ || result.kind == PcmRateResult::Gone) return;
        failureSaid_ = true;
        card = card_.index;
    }
    std::fprintf(stderr,
                 "mirovan-control: could not set the MirovanLE's sound card (card %d) to %u Hz: "
                 "%s; it is shown at %u Hz and set when the device is next opened\n",
                 card, kInitialRate, Reason(result).c_str(), kInitialRate);
}

void SoundCardWatch::SayNoCard() {
    std::string devnode;
    bool present;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        devnode = nodeDevnode_;
        present = card_.present;
    }
    if (present || devnode.empty()) return;
    // A last look, so that what is said is current.
    Rescan();
    if (Current().present || !noCardSaid_.insert(devnode).second) return;
    std::fprintf(stderr,
                 "mirovan-control: the MirovanLE at %s has no sound card that the panel may use "
                 "(%s); the panel opens it once there is one\n",
                 Printable(devnode).c_str(), Printable(noCardWhy_).c_str());
}

void SoundCardWatch::Publish() {
    const Card now = Current();
    const Card before = reported_;
    reported_ = now;
    if (now.present != before.present || now.serial != before.serial) {
        listener_.SoundCardChanged();
        return;
    }
    if (!now.present) return;
    if (now.rate != before.rate)
        listener_.SoundCardPropertyChanged(kAudioDevicePropertyNominalSampleRate);
    if (now.inUse != before.inUse)
        listener_.SoundCardPropertyChanged(kAudioDevicePropertyDeviceIsRunningSomewhere);
}

}  // namespace platform
