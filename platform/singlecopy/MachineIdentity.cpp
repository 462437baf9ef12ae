#include "platform/singlecopy/MachineIdentity.h"

#include <glib.h>
#include <limits.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>

namespace platform {

namespace {

const char kKey[] = "example.kestrovel.MirovanControlLE";
constexpr size_t kIdDigits = 32;
// The kernel writes the boot id as a UUID: 32 hexadecimal digits in five groups.
constexpr size_t kBootIdLength = 36;

std::string FirstLine(const std::string& file) {
    std::string line;
    std::getline(std::ifstream(file), line);
    return line;
}

// The id on the file's first line when it is one: 32 lowercase hexadecimal digits, not all 0.
std::string MachineId(const std::string& file) {
    const std::string line = FirstLine(file);
    if (line.size() != kIdDigits ||
        line.find_first_not_of("0123456789abcdef") != std::string::npos ||
        line.find_first_not_of('0') == std::string::npos)
        return std::string();
    return line;
}

// The boot id on the file's first line when it is one.
std::string BootId(const std::string& file) {
    const std::string line = FirstLine(file);
    if (line.size() != kBootIdLength ||
        line.find_first_not_of("0123456789abcdef-") != std::string::npos)
        return std::string();
    return line;
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

}  // namespace

std::string MachineIdentity(const std::string& machineIdFile, const std::string& bootIdFile) {
    std::string machine = MachineId(machineIdFile);
    if (machine.empty()) machine = BootId(bootIdFile);
    if (machine.empty()) {
        machine = HostName();
        std::fprintf(stderr,
                     "mirovan-control: this machine has neither a machine id in %s nor a boot "
                     "id in %s; its host name stands for it, so a copy started after the name "
                     "changes does not find the running one\n",
                     machineIdFile.c_str(), bootIdFile.c_str());
    }
    gchar* hash = g_compute_hmac_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(kKey), sizeof kKey - 1,
        reinterpret_cast<const guchar*>(machine.data()), machine.size());
    const std::string identity(hash, kIdDigits);
    g_free(hash);
    return identity;
}

}  // namespace platform
