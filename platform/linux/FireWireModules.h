#pragma once
// Whether this kernel has the FireWire modules a controller needs: firewire-core (the bus and
// its /dev/fw* nodes) and firewire-ohci (the driver of the OHCI controllers, nearly every
// FireWire port). A module is there when it is loaded (a folder in /sys/module), built into
// the kernel (listed in modules.builtin) or installed for it (listed in modules.dep, whatever
// its compression). The kernel loads firewire-ohci, and firewire-core with it, when it finds a
// controller: a machine without a controller usually has them installed but not loaded.

#include <string>

namespace platform {

// The FireWire modules that are neither loaded, built in nor installed, as "firewire-core,
// firewire-ohci"; empty when all are there, and when the kernel's module lists cannot be read
// (a container often lacks them). `sysModule` stands for /sys/module, `kernelModules` for
// /lib/modules/<release>.
std::string MissingFireWireModules(const std::string& sysModule, const std::string& kernelModules);

// The one line for standard error on a machine whose kernel lists no FireWire node of its own:
// no controller, so no cable or power switch can bring the MirovanLE; with the modules this
// kernel lacks, when that is known.
std::string NoFireWireControllerLine();

}  // namespace platform
