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

using namespace std::chrono_literals;

// The rate the panel starts with (its sample rate parameter's default), when the user's is not
// known.
constexpr uint32_t kFirstRate = 44100;
// While the card is in use, how often its substreams are read again.
constexpr auto kInUseLookInterval = 250ms;
// Without a wake pipe (no fd left for one), how long the watch may take to notice it is told
// to stop or to look again.
constexpr auto kUnwakeableTimeout = 1000ms;
// Programs open and close PCM nodes in bursts (an audio server probing a card opens and closes
// its nodes over tens of milliseconds): the substreams are read once a burst has been quiet
// this long, or this long after it began.
constexpr auto kBurstQuiet = 50ms;
constexpr auto kBurstLongest = 250ms;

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

}  // namespace

SoundCardWatch::SoundCardWatch(Listener& listener, uint32_t userRate, SoundCardTiming timing)
    : listener_(listener), timing_(timing), userRate_(userRate ? userRate : kFirstRate) {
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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!card_.present) return kAudioHardwareBadDeviceError;
        // Not now, while an audio server may be probing the card: the rate is set once the
        // card has been left alone.
        if (settling_) {
            userRate_ = card_.rate = rate;
            Wake();
            return kAudioHardwareNoError;
        }
    }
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
    uint32_t rate;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!setFailed_ || settling_) return;
        rate = userRate_;
    }
    Target target;
    if (TargetOf(&target) != kAudioHardwareNoError) return;
    if (ApplyRate(target, rate).kind == PcmRateResult::Set) Learn(target.serial, rate);
}

void SoundCardWatch::DeviceCameBack() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!card_.present) return;
        settling_ = true;
        setFailed_ = false;
        settleAgain_ = true;
    }
    Wake();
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
    userRate_ = card_.rate = rate;
    settling_ = setFailed_ = false;
}

// --- The watch's thread ---------------------------------------------------------------------

void SoundCardWatch::Wake() {
    const char byte = 1;
    if (wake_[1] >= 0) (void)!::write(wake_[1], &byte, 1);
}

int SoundCardWatch::Timeout(Clock::time_point now) {
    bool settling;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        settling = card_.present && settling_;
    }
    bool any = false;
    Clock::time_point first;
    const auto consider = [&](Clock::time_point until) {
        if (!any || until < first) first = until;
        any = true;
    };
    if (burst_) consider(std::min(burstLast_ + kBurstQuiet, burstStart_ + kBurstLongest));
    if (reported_.inUse) consider(lastLook_ + kInUseLookInterval);
    if (settling) consider(quietUntil_);
    if (graceRunning_) consider(graceUntil_);
    if (wake_[0] < 0) consider(now + kUnwakeableTimeout);
    if (!any) return -1;
    if (first <= now) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(first - now).count();
    return static_cast<int>(std::min<long long>(ms, 60000));
}

void SoundCardWatch::Run() {
    for (;;) {
        pollfd fds[3] = {
            {wake_[0], POLLIN, 0}, {cards_.MonitorFd(), POLLIN, 0}, {nodes_.Fd(), POLLIN, 0}};
        if (::poll(fds, 3, Timeout(Clock::now())) < 0 && errno != EINTR) return;

        bool rescan, nodeChanged, nodeInUse;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            rescan = std::exchange(rescanWanted_, false);
            nodeChanged = std::exchange(nodeChanged_, false);
            if (std::exchange(settleAgain_, false)) quietUntil_ = Clock::now() + timing_.quiet;
            nodeInUse = !nodeDevnode_.empty();
        }
        if (fds[0].revents & POLLIN) {
            char bytes[64];
            while (::read(wake_[0], bytes, sizeof bytes) > 0) {}
        }
        const Clock::time_point after = Clock::now();
        if (nodeChanged) {
            graceRunning_ = nodeInUse;
            graceUntil_ = after + timing_.cardGrace;
        }
        if (fds[1].revents & POLLIN) {
            std::vector<std::string> removed;
            rescan = cards_.TakeReports(&removed) || rescan;
            for (const std::string& syspath : removed) DropIfTaken(-1, syspath);
        }
        if (fds[2].revents & POLLIN) {
            const SoundNodeWatch::Events events = nodes_.TakeEvents(Current().index);
            rescan = events.cards || rescan;
            // The kernel removes a card's control first; its sysfs folder goes a moment later.
            for (int number : events.controlsRemoved) DropIfTaken(number, {});
            if (events.pcm) {
                if (!burst_) burstStart_ = after;
                burst_ = true;
                burstLast_ = after;
                // Somebody opened or closed the card: it is not left alone yet.
                quietUntil_ = after + timing_.quiet;
            }
        }
        bool look = false;
        if (burst_ && (after >= burstLast_ + kBurstQuiet || after >= burstStart_ + kBurstLongest)) {
            burst_ = false;
            look = true;
        }
        if (reported_.inUse && after >= lastLook_ + kInUseLookInterval) look = true;

        if (rescan) Rescan();
        if (look) Look();
        bool settle;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            settle = card_.present && settling_ && !card_.inUse;
        }
        if (settle && Clock::now() >= quietUntil_) Settle();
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
    const NodeSoundCard found =
        node.empty() ? NodeSoundCard{} : FindNodeSoundCard(cards_.Cards(), node);
    noCardWhy_ = found.why;
    bool same;
    {
        std::lock_guard<std::mutex> lock(mutex_);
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
        card_.rate = userRate_;
        syspath_ = entry.syspath;
        pcms_.clear();
        settling_ = true;
        setFailed_ = failureSaid_ = false;
    }
    quietUntil_ = Clock::now() + timing_.quiet;
    Look();
}

void SoundCardWatch::Drop() {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint64_t serial = card_.serial;
    card_ = Card{};
    card_.serial = serial;
    syspath_.clear();
    pcms_.clear();
    settling_ = setFailed_ = failureSaid_ = false;
}

void SoundCardWatch::DropIfTaken(int index, const std::string& syspath) {
    bool taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taken = card_.present && (index >= 0 ? card_.index == index : syspath_ == syspath);
    }
    if (taken) Drop();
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
    const Clock::time_point now = Clock::now();
    lastLook_ = now;
    if (activity.heldByOther) quietUntil_ = std::max(quietUntil_, now + timing_.quiet);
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
        userRate_ = card_.rate = activity.streamRate;
        settling_ = setFailed_ = false;
    }
}

void SoundCardWatch::Settle() {
    // A last look: a program that took the card a moment ago is not raced either.
    Look();
    uint32_t rate;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!card_.present || !settling_ || card_.inUse) return;
        rate = userRate_;
    }
    Target target;
    PcmRateResult result;
    if (TargetOf(&target) == kAudioHardwareNoError) result = ApplyRate(target, rate);
    int card;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!card_.present || card_.serial != target.serial || !settling_) return;
        if (result.kind == PcmRateResult::Set && userRate_ != rate) {
            // The user chose another rate meanwhile: that one is set next.
            quietUntil_ = Clock::now();
            return;
        }
        if (result.kind == PcmRateResult::Busy) {
            // A program took the card at this very moment: it is not left alone yet.
            quietUntil_ = Clock::now() + timing_.quiet;
            return;
        }
        settling_ = false;
        if (result.kind == PcmRateResult::Set) {
            card_.rate = rate;
            return;
        }
        // A card that went is not worth a word: its going is reported.
        if (result.kind == PcmRateResult::Gone) return;
        setFailed_ = true;
        if (failureSaid_) return;
        failureSaid_ = true;
        card = card_.index;
    }
    std::fprintf(stderr,
                 "mirovan-control: could not set the MirovanLE's sound card (card %d) to %u Hz: "
                 "%s; it is shown at %u Hz and set when the device is next opened\n",
                 card, rate, Reason(result).c_str(), rate);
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
