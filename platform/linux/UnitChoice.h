#pragma once
// Which MirovanLE on the FireWire bus the panel uses, as udev's listings and reports come.
// The first one listed at start; then always the one in use, whatever udev lists before it.
// When that one goes, none of those that stay on the bus takes its place (the panel would
// write its mix over another unit's): the one that comes back (by its GUID) is taken, or a
// MirovanLE plugged in later. A node that is removed and comes back under the same name, as
// the kernel names it again, is a new node.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/FireWireDiscovery.h"

namespace platform {

class UnitChoice {
  public:
    // Takes what udev lists now (the MirovanLEs, in its order) and the syspaths it reported
    // removed since the last call; `inUseWorks` is false once the node in use hung up. Gives
    // the unit to use, or none.
    std::optional<FireWireCandidate> Next(const std::vector<FireWireCandidate>& listed,
                                          const std::set<std::string>& removed, bool inUseWorks);

  private:
    std::optional<FireWireCandidate> inUse_;
    uint64_t lastGuid_ = 0;  // the GUID of the unit used last: it is taken again when it comes back
    bool started_ = false;
    // Units that were on the bus beside the one in use, or when it went: never taken in its
    // place, until they leave the bus and come again.
    std::set<std::string> standing_;
    // The node in use that hung up while udev still lists it: not taken again before udev
    // has reported it removed.
    std::string hungUp_;
};

}  // namespace platform
