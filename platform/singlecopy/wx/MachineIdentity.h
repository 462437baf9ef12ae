#pragma once
// What tells this machine from the others that may share the user's home folder (a network
// home, containers over one home). One copy of the program runs for each user on each machine,
// so the single-copy lock and the hand-over socket carry this in their names.

#include <string>

namespace platform {

// 32 lowercase hexadecimal digits that stand for this machine as long as it runs: a hash of
// the machine id in machineIdFile (see machine-id(5)), which the host name, changed by DHCP
// and by users, stands in for only where there is no id (no file, an empty one, or
// "uninitialized" during a first boot). The id itself is confidential and never shown: the
// hash is keyed with this program's own name, as machine-id(5) asks of anything that names
// a machine by its id.
std::string MachineIdentity(const std::string& machineIdFile = "/etc/machine-id");

}  // namespace platform
