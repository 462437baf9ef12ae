#pragma once
// The machine with a MirovanLE plugged in, as the kernel shows it: the computer's own FireWire
// node (fw0), the device's node with its unit directory and the unit's sound card, and
// hot-plug as the kernel does it (drivers/firewire/core-device.c):
// - pulling the cable resets the bus; the node stays, quiet, for a grace of 2 s after the
//   last reset, then the kernel shuts it down, its sound card goes, and udev hears "remove";
// - plugged back within the grace, the same node is found again (same /dev/fwN, one bus reset
//   event, no udev event);
// - switched off, its PHY still repeating, the node's link goes off: the kernel marks it gone
//   and shuts it down itself, two seconds after the last reset; switched on again, it is a
//   new node once the old one is shut down (the kernel revives no node whose link went off);
// - plugged after it, a new node. The kernel would give it the lowest free number again,
//   usually the same name; umockdev cannot add a removed name again, so each such plug here
//   is a node of a new name (fw1, fw2, ...).

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "devsim/DeviceModel.h"
#include "tests/linux/testbed/EmulatedFireWireNode.h"
#include "tests/linux/testbed/EmulatedSoundCard.h"
#include "tests/linux/testbed/Testbed.h"

namespace testbed {

struct MirovanOptions {
    // The bus it is plugged into; a bus of its own, with the computer's node fw0, when null.
    std::shared_ptr<EmulatedBus> bus;
    int firstNode = 1;   // the number of its first /dev/fwN
    int cardNumber = 1;  // its sound card's number
    uint64_t guid = devsim::kDeviceGUID;
    uint32_t nodeID = 0xFFC1;
    // Its ROM names the model in the unit directory only: the node shows no model_name.
    bool modelNamedInUnit = false;
    // Its ROM names the maker in the unit directory only: the node keeps its vendor id (the
    // root directory must hold one) but shows no vendor_name; the unit shows both.
    bool makerNamedInUnit = false;
    // How long after its node (and /dev/fwN) the kernel registers its unit directory, which
    // udev then reports with an "add" of its own.
    std::chrono::milliseconds unitsLate{0};
    // How long the kernel keeps a node that left the bus before it shuts it down.
    std::chrono::milliseconds removalGrace{2000};
};

class EmulatedMirovan {
  public:
    // Adds the device's node when the model is plugged.
    EmulatedMirovan(Testbed& testbed, devsim::DeviceModel& model, MirovanOptions options = {});
    ~EmulatedMirovan();

    // Plugs the model in: a new node, or, while the node that left is in its grace, that node
    // found again. After a switch-off, waits for the old node's shutdown first.
    void Plug();
    // Switched off (unplugs the model), its cable and PHY staying on the bus.
    void SwitchOff();
    // The cable is pulled (unplugs the model): the node leaves the bus, the grace begins.
    void PullCable();
    // Whether a pulled node's grace is over and the kernel is to drop it.
    bool RemovalDue() const;
    // After the grace (waited out here when it is not over yet; after a switch-off, until the
    // kernel shut the node down): the kernel shuts the node down, its sound card goes, and
    // udev hears "remove".
    void FinishRemoval();
    // PullCable, then FinishRemoval.
    void Unplug();
    // Pulled and plugged back within the grace: the same node comes back after its ROM was read.
    void QuickReplug();

    EmulatedFireWireNode* Node() { return node_.get(); }
    EmulatedSoundCard* Card() { return card_.get(); }
    const std::shared_ptr<EmulatedBus>& Bus() const { return bus_; }
    const std::string& NodeSyspath() const { return nodeSyspath_; }
    // "/dev/fw1"
    std::string Devnode() const;
    // Every node this device had, the dropped ones too: the client may still hold their fds.
    std::vector<EmulatedFireWireNode*> AllNodes();

    // Sysfs attributes of a node that is the device, to build others from.
    static Pairs DeviceAttributes(uint64_t guid);

  private:
    Testbed& testbed_;
    devsim::DeviceModel& model_;
    const MirovanOptions options_;
    std::shared_ptr<EmulatedBus> bus_;
    int nextNumber_;
    std::string devnodeName_;
    std::string nodeSyspath_;
    std::string unitSyspath_;
    std::unique_ptr<EmulatedFireWireNode> node_;
    std::unique_ptr<EmulatedSoundCard> card_;
    std::chrono::steady_clock::time_point pulledAt_{};
    bool pulled_ = false;
    bool switchedOff_ = false;
    // Removed nodes stay until the end: the client may still hold their fds.
    std::vector<std::unique_ptr<EmulatedFireWireNode>> removed_;
};

}  // namespace testbed
