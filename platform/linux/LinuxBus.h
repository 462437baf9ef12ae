#pragma once
// The device bus over the real MirovanLE on this machine: its FireWire node through the
// kernel's character device (found and lost through udev), its audio device through ALSA.
//
// The bus's thread waits in poll on udev's FireWire events (and, where no udev daemon runs, on
// the nodes made and removed in /dev, and for a node with the device's GUID whose units the
// kernel has not registered yet, a moment before it looks again); a node has a reader thread of
// its own, the sound card watch another. Presence reports come from those threads:
// - a node appearing, going, or coming back (on a new /dev/fwN, or on the same one after a
//   quick re-plug: the node left the bus and the kernel found it again before dropping it) is
//   a new snapshot; a re-plug gets a new generation, and sessions opened before it fail with
//   kFWANoDevice;
// - a bus reset changes nothing but the generation requests carry (and maybe the node id):
//   the node sends a request caught by one again, unseen;
// - a node off the bus answers kFWANoDevice until the kernel drops it or finds it again;
// - the sound card appearing or going changes the snapshot's audio device.
// Which MirovanLE is used, of several, is UnitChoice's. A node that cannot be opened for want
// of permission is named once on standard error, and opened again when udev or its
// permissions change. A machine whose kernel lists no FireWire node of its own at the start
// has no controller: that is said once on standard error, and the bus watches as ever.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/DeviceBus.h"
#include "platform/linux/DevFolderWatch.h"
#include "platform/linux/FireWireDiscovery.h"
#include "platform/linux/FireWireNode.h"
#include "platform/linux/SoundCardWatch.h"
#include "platform/linux/UnitChoice.h"

namespace platform {

class LinuxBus : public DeviceBus,
                 private FireWireNode::Listener,
                 private SoundCardWatch::Listener {
  public:
    // Looks for the device once before returning, so Presence() is current, then watches.
    // userRate: the sample rate the user chose last, as the saved settings hold it (0 when
    // unknown); the interface's sound card is given no other when it comes.
    explicit LinuxBus(uint32_t userRate = 0);
    // Uninstalls itself when it is the installed bus, then stops watching.
    ~LinuxBus() override;
    LinuxBus(const LinuxBus&) = delete;
    LinuxBus& operator=(const LinuxBus&) = delete;

    BusPresence Presence() override;
    FWAStatus FireWireOpen(uint32_t nodeID, uint64_t* session) override;
    void FireWireClose(uint64_t session) override;
    FWAStatus ReadQuadlet(uint64_t session, uint16_t addressHi, uint32_t addressLo,
                          uint8_t busBytes[4]) override;
    FWAStatus WriteQuadlet(uint64_t session, uint16_t addressHi, uint32_t addressLo,
                           const uint8_t busBytes[4]) override;
    FWAStatus WriteBlock(uint64_t session, uint16_t addressHi, uint32_t addressLo,
                         const uint8_t* data, uint32_t length) override;
    FWAStatus ExecuteAVC(uint64_t session, const uint8_t* command, uint32_t commandLength,
                         uint8_t* response, uint32_t* responseLength) override;
    OSStatus GetDeviceName(AudioDeviceID device, std::string* name) override;
    OSStatus GetNominalSampleRate(AudioDeviceID device, double* rate) override;
    OSStatus SetNominalSampleRate(AudioDeviceID device, double rate) override;
    OSStatus GetClockSource(AudioDeviceID device, uint32_t* sourceID) override;
    OSStatus GetClockSourceName(AudioDeviceID device, uint32_t sourceID,
                                std::string* name) override;
    OSStatus GetIsRunningSomewhere(AudioDeviceID device, uint32_t* running) override;

  private:
    // FireWireNode::Listener
    void NodeBusReset(FireWireNode& node, bool cameBack) override;
    void NodeGone(FireWireNode& node) override;
    // SoundCardWatch::Listener
    void SoundCardChanged() override;
    void SoundCardPropertyChanged(AudioPropertyID property) override;

    void Watch();
    // Brings the open node in line with what udev lists, the nodes in `removed` having gone
    // since the last look. On the bus's thread.
    void Rescan(const std::set<std::string>& removed);
    void OpenNode(const FireWireCandidate& found);
    // Takes the changes of /dev: whether a look is due, and the nodes removed.
    bool TakeNodeFileChanges(std::set<std::string>* removed);
    void Wake();
    // The node of a session of the current plug, or null.
    std::shared_ptr<FireWireNode> NodeOf(uint64_t session);
    // The sound card, when `device` is its id.
    bool CardOf(AudioDeviceID device, SoundCardWatch::Card* card);
    BusPresence SnapshotLocked();
    void Report();

    FireWireDiscovery discovery_;
    // The bus's thread only, after the constructor.
    UnitChoice choice_;
    const bool udevRunning_;
    DevFolderWatch nodeFiles_;
    std::map<std::string, std::string> listedSyspaths_;  // devnode name ("fw1") -> syspath
    std::string refusedName_;  // the node we may not open ("fw1"), watched in /dev

    std::mutex mutex_;
    std::shared_ptr<FireWireNode> node_;
    FireWireCandidate found_;  // the node open, or the one last tried
    uint64_t plug_ = 0;        // grows with every plug and re-plug
    uint64_t sequence_ = 0;
    AudioDeviceID audio_ = kAudioDeviceUnknown;
    std::map<uint64_t, uint64_t> sessions_;  // session -> the plug it was opened in
    uint64_t nextSession_ = 1;
    std::set<std::string> refused_;  // nodes named on standard error for want of permission

    int wake_[2] = {-1, -1};
    std::unique_ptr<SoundCardWatch> sound_;
    std::thread thread_;
    bool stopping_ = false;
    bool rescanWanted_ = false;
    bool reportWanted_ = false;
    bool soundStopping_ = false;
};

}  // namespace platform
