#include "tests/linux/testbed/EmulatedSoundCard.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sound/asound.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace testbed {
namespace {

// How often the card asks umockdev which clients are gone, when no node event came first; also
// how long it takes to stop.
constexpr int kReapIntervalMs = 5;
// The kernel's character major for sound devices; minors only need to be distinct.
constexpr int kSoundMajor = 116;

std::string DeviceNumber(int card, int index) {
    return std::to_string(kSoundMajor) + ":" + std::to_string(card * 32 + index);
}

}  // namespace

// The control node: what alsa-lib asks when it opens "hw:N" and reads the card's info.
class EmulatedSoundCard::Control : public IoctlHandler {
  public:
    Control(SoundCardShared& card, std::string name) : card_(card), name_(std::move(name)) {}

  protected:
    bool Ioctl(Request& request) override {
        int error = 0;
        {
            std::lock_guard<std::mutex> lock(card_.mutex);
            error = card_.removed ? ENODEV : Serve(request);
        }
        request.Complete(error ? -1 : 0, error);
        return true;
    }

  private:
    int Serve(Request& request) {
        switch (request.Code()) {
            case SNDRV_CTL_IOCTL_PVERSION: {
                int* version = request.ArgumentAs<int>();
                if (!version) return EFAULT;
                *version = SNDRV_CTL_VERSION;
                return 0;
            }
            case SNDRV_CTL_IOCTL_CARD_INFO: {
                auto* info = request.ArgumentAs<snd_ctl_card_info>();
                if (!info) return EFAULT;
                std::memset(info, 0, sizeof *info);
                info->card = card_.card;
                CopyKernelText(info->id, name_);
                CopyKernelText(info->driver, "Emulated");
                CopyKernelText(info->name, name_);
                CopyKernelText(info->longname, name_ + " at an emulated FireWire unit");
                return 0;
            }
            // The substream alsa-lib prefers at its next open: the card has one.
            case SNDRV_CTL_IOCTL_PCM_PREFER_SUBDEVICE: return 0;
            case SNDRV_CTL_IOCTL_PCM_NEXT_DEVICE: {
                int* device = request.ArgumentAs<int>();
                if (!device) return EFAULT;
                *device = NextPcmDevice(*device);
                return 0;
            }
            case SNDRV_CTL_IOCTL_PCM_INFO: {
                auto* info = request.ArgumentAs<snd_pcm_info>();
                if (!info) return EFAULT;
                return PcmInfo(*info);
            }
            default: return ENOTTY;
        }
    }

    // The lowest PCM device above `device`, -1 after the last, as the kernel answers.
    int NextPcmDevice(int device) const {
        int next = -1;
        for (const EmulatedSoundPcm* pcm : card_.pcms)
            if (pcm->Device() > device && (next < 0 || pcm->Device() < next)) next = pcm->Device();
        return next;
    }

    // The kernel's answers: ENXIO for a device or substream the card lacks, ENOENT for a
    // device without that direction, EINVAL for a direction that is none.
    int PcmInfo(snd_pcm_info& info) const {
        if (info.stream != SNDRV_PCM_STREAM_PLAYBACK && info.stream != SNDRV_PCM_STREAM_CAPTURE)
            return EINVAL;
        bool device = false;
        for (const EmulatedSoundPcm* pcm : card_.pcms) {
            if (pcm->Device() != static_cast<int>(info.device)) continue;
            device = true;
            if (pcm->Capture() != (info.stream == SNDRV_PCM_STREAM_CAPTURE)) continue;
            if (info.subdevice != 0) return ENXIO;
            pcm->InfoLocked(info);
            return 0;
        }
        return device ? ENOENT : ENXIO;
    }

    SoundCardShared& card_;
    const std::string name_;
};

EmulatedSoundCard::EmulatedSoundCard(Testbed& testbed, devsim::DeviceModel& device,
                                     SoundCardOptions options)
    : testbed_(testbed), options_(std::move(options)),
      shared_(testbed, device, options_.number, options_.procFiles),
      control_(std::make_unique<Control>(shared_, options_.name)),
      playback_(std::make_unique<EmulatedSoundPcm>(shared_, 0, false)),
      capture_(std::make_unique<EmulatedSoundPcm>(shared_, 0, true)) {
    const int n = options_.number;
    const std::string number = std::to_string(n);
    shared_.pcms = {playback_.get(), capture_.get()};
    // Handlers first: an early opener would get umockdev's default one.
    testbed_.Attach("/dev/" + ControlNode(), control_->Base());
    testbed_.Attach("/dev/" + playback_->Node(), playback_->Base());
    testbed_.Attach("/dev/" + capture_->Node(), capture_->Base());
    // /dev/snd is watched before any PCM node is there to be opened.
    std::error_code ignored;
    if (options_.devNodes) std::filesystem::create_directories(testbed_.Path("/dev/snd"), ignored);
    nodeEvents_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (nodeEvents_ >= 0)
        ::inotify_add_watch(nodeEvents_, testbed_.Path("/dev/snd").c_str(), IN_OPEN | IN_CLOSE);
    follower_ = std::thread([this] { FollowClients(); });

    // The kernel puts a card below its parent's "sound" class folder, and registers the card,
    // its PCMs and last its control, so that whoever sees the control finds the rest; each
    // device's node comes after its sysfs folder, and udev reports the device only after that.
    // umockdev adds the folder and sends the uevent at once, so the control's node is made
    // before that where a udev monitor hears uevents (it finds the node there), and after it
    // where none does (a watcher of /dev/snd then finds the card's folders).
    const NodeKind pcmKind = options_.devNodes ? NodeKind::Fifo : NodeKind::None;
    syspath_ = testbed_.AddDevice("sound", "sound/card" + number, options_.parent,
                                  {{"id", options_.name}, {"number", number}});
    children_[0] = testbed_.AddDevice("sound", "pcmC" + number + "D0p", syspath_,
                                      {{"dev", DeviceNumber(n, 16)}, {"pcm_class", "generic"}}, {},
                                      playback_->Node(), pcmKind);
    children_[1] = testbed_.AddDevice("sound", "pcmC" + number + "D0c", syspath_,
                                      {{"dev", DeviceNumber(n, 24)}, {"pcm_class", "generic"}}, {},
                                      capture_->Node(), pcmKind);
    const bool heard = UeventsHeard();
    if (heard) MakeControlNode();
    children_[2] = testbed_.AddDevice("sound", "controlC" + number, syspath_,
                                      {{"dev", DeviceNumber(n, 0)}}, {}, ControlNode());
    if (!heard) MakeControlNode();
    // /proc/asound shows the card once it is registered whole.
    std::lock_guard<std::mutex> lock(shared_.mutex);
    playback_->WriteProcLocked();
    capture_->WriteProcLocked();
}

EmulatedSoundCard::~EmulatedSoundCard() {
    Remove();
    stopping_ = true;
    follower_.join();
    if (nodeEvents_ >= 0) ::close(nodeEvents_);
    // Frees the number for a card plugged again, as the kernel frees it once nobody has the
    // card open; a program still holding one of these nodes gets no more answers.
    for (const std::string& node : {ControlNode(), playback_->Node(), capture_->Node()})
        umockdev_testbed_detach_ioctl(testbed_.Raw(), ("/dev/" + node).c_str(), nullptr);
}

std::string EmulatedSoundCard::ControlNode() const {
    return "snd/controlC" + std::to_string(Number());
}

void EmulatedSoundCard::MakeControlNode() {
    if (!options_.devNodes) return;
    // alsa-lib opens the control read-only and blocking to see that a card exists; a FIFO would
    // wait for a writer there, so the control is a plain file. Made in place, as the kernel
    // makes a node, not renamed into place.
    const int fd = ::open(testbed_.Path("/dev/" + ControlNode()).c_str(),
                          O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
}

bool EmulatedSoundCard::UeventsHeard() const {
    bool heard = false;
    DIR* folder = ::opendir(testbed_.Root().c_str());
    if (!folder) return heard;
    while (const dirent* entry = ::readdir(folder))
        if (std::strncmp(entry->d_name, "event", 5) == 0) heard = true;
    ::closedir(folder);
    return heard;
}

void EmulatedSoundCard::Remove() {
    {
        std::lock_guard<std::mutex> lock(shared_.mutex);
        if (shared_.removed) return;
        shared_.removed = true;
    }
    std::error_code ignored;
    const std::string proc = testbed_.Path("/proc/asound/card" + std::to_string(Number()));
    // Gone with its FireWire unit already: there is nothing left to send a uevent for.
    if (!std::filesystem::exists(testbed_.Path(syspath_), ignored)) {
        std::filesystem::remove_all(proc, ignored);
        return;
    }
    // The kernel takes the card's devices away before the card, the control first, each
    // device's node before its uevent; /proc/asound lets the card go before its sysfs folder.
    const std::string nodes[3] = {playback_->Node(), capture_->Node(), ControlNode()};
    for (int i = 2; i >= 0; --i) {
        std::filesystem::remove(testbed_.Path("/dev/" + nodes[i]), ignored);
        testbed_.Remove(children_[i]);
    }
    std::filesystem::remove_all(proc, ignored);
    testbed_.Remove(syspath_);
}

void EmulatedSoundCard::SetBusy(bool busy) {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    shared_.busy = busy;
}

void EmulatedSoundCard::SetHwParamsError(int error) {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    shared_.hwParamsError = error;
}

uint32_t EmulatedSoundCard::PcmOpens() {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    return shared_.opens;
}

uint32_t EmulatedSoundCard::StreamRate() {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    return std::max(playback_->StreamRateLocked(), capture_->StreamRateLocked());
}

void EmulatedSoundCard::FollowClients() {
    while (!stopping_) {
        pollfd readable{nodeEvents_, POLLIN, 0};
        ::poll(&readable, 1, kReapIntervalMs);
        // The kernel's events come as the nodes are opened and closed; umockdev hears of an
        // open a moment later and of a close only at its own pace.
        std::vector<std::pair<std::string, bool>> events;  // node name, opened
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while (nodeEvents_ >= 0 && (n = ::read(nodeEvents_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len) events.emplace_back(event->name, (event->mask & IN_OPEN) != 0);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        std::lock_guard<std::mutex> lock(shared_.mutex);
        for (EmulatedSoundPcm* pcm : shared_.pcms) {
            const std::string node = pcm->Node().substr(4);  // without "snd/"
            for (const auto& [name, opened] : events) {
                if (name != node) continue;
                if (opened)
                    pcm->NodeOpenedLocked();
                else
                    pcm->NodeClosedLocked();
            }
            pcm->ReapLocked();
        }
    }
}

}  // namespace testbed
