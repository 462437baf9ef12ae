#pragma once
// What tells this machine from the others that may share the user's home folder (a network
// home, containers over one home). One copy of the program runs for each user on each machine,
// so the single-copy lock and the hand-over socket carry this in their names.

#include <string>

namespace platform {

// 32 lowercase hexadecimal digits that stand for this machine as long as it runs: a hash of
// the machine id in machineIdFile (see machine-id(5)). Where there is no id (no file, an empty
// one, or "uninitialized" during a first boot, as in containers and minimal images), the
// kernel's id of the current boot in bootIdFile stands in: made once per boot, it stays while
// the machine runs, where the host name changes with DHCP or a user. Only where neither can be
// read does the host name stand in, which standard error says. The ids themselves are
// confidential and never shown: the hash is keyed with this program's own name, as
// machine-id(5) asks of anything that names a machine by its id.
std::string MachineIdentity(const std::string& machineIdFile = "/etc/machine-id",
                            const std::string& bootIdFile = "/proc/sys/kernel/random/boot_id");

}  // namespace platform
