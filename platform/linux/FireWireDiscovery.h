#pragma once
// Finds the MirovanLEs among the kernel's FireWire nodes through udev, and says when the nodes
// change. A node is a MirovanLE when it has a device node, is not the local node (the
// computer's own controller), its config ROM's texts name "Kestrovel" and "MirovanLE", and its
// GUID is the device's. The kernel shows a text on the node when the ROM's root directory
// holds it, and on a unit directory (fw1.0) when that holds it: the names are looked for on
// the node first, then on its units.
//
// The kernel adds a node (its attributes, its /dev/fwN) before it registers the node's units.
// Where udev reports each unit's "add" the bus looks again then; where nothing reports them (no
// udev daemon, /dev the only thing watched) a node with the device's GUID whose names are not
// shown yet is to be looked at again a little later, a few times with growing pauses.

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/UdevSubsystem.h"

namespace platform {

struct FireWireCandidate {
    std::string syspath;
    std::string devnode;
    uint64_t guid = 0;
    bool operator==(const FireWireCandidate&) const = default;
};

// Whether a node's sysfs attributes are the device's (null for an attribute it lacks).
bool IsDeviceNode(const char* isLocal, const char* vendorName, const char* modelName,
                  const char* guid, uint64_t* parsedGuid);

class FireWireDiscovery {
  public:
    FireWireDiscovery();

    // The fd that polls readable when a FireWire node was added, changed or removed; -1
    // without udev.
    int Fd() const { return nodes_.Fd(); }
    // Takes the events waiting on Fd(); true when any came. The nodes removed are added to
    // `removed`.
    bool TakeEvents(std::set<std::string>* removed);
    // The MirovanLEs as udev lists the nodes now, in its order.
    std::vector<FireWireCandidate> List();
    // Milliseconds until a node that List() found with the device's GUID but not its names is
    // due to be looked at again (0 when due now); -1 when none is.
    int NextLookIn() const;
    // Whether the last List() saw the computer's own node: without one this machine shows no
    // FireWire controller.
    bool LocalNodeListed() const { return localNodeListed_; }

  private:
    using Clock = std::chrono::steady_clock;
    // A node with the device's GUID whose names were missing: when to look again, after
    // which pause; a pause beyond the last means the node is not looked at again.
    struct Unnamed {
        Clock::time_point due;
        std::chrono::milliseconds pause;
    };
    // Takes the nodes found without their names in this listing; forgets the others.
    void ScheduleUnnamed(const std::set<std::string>& unnamed);

    UdevSubsystem nodes_;
    std::map<std::string, Unnamed> unnamed_;  // by syspath
    bool localNodeListed_ = false;
};

}  // namespace platform
