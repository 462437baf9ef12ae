#include "platform/linux/FireWireModules.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <fstream>
#include <string_view>

namespace platform {
namespace {

// The file names, as kbuild names them ("firewire-core.ko"); /sys/module has "_" for "-".
constexpr const char* kModules[] = {"firewire-core", "firewire-ohci"};

bool IsFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether a module list (one path a line, modules.dep's after it a colon and the module's
// dependencies) names the module's file, compressed or not. `readable` is cleared when the
// list cannot be read.
bool Lists(const std::string& listPath, const std::string& module, bool* readable) {
    std::ifstream list(listPath);
    if (!list) {
        if (readable) *readable = false;
        return false;
    }
    const std::string file = module + ".ko";
    for (std::string line; std::getline(list, line);) {
        std::string_view path(line);
        path = path.substr(0, path.find(':'));
        const size_t slash = path.rfind('/');
        const std::string_view name =
            slash == std::string_view::npos ? path : path.substr(slash + 1);
        if (name.substr(0, file.size()) == file &&
            (name.size() == file.size() || name[file.size()] == '.'))
            return true;
    }
    return false;
}

}  // namespace

std::string MissingFireWireModules(const std::string& sysModule, const std::string& kernelModules) {
    std::string missing;
    for (const std::string module : kModules) {
        std::string loaded = module;
        for (char& c : loaded)
            if (c == '-') c = '_';
        if (IsFolder(sysModule + "/" + loaded)) continue;
        bool known = true;
        if (Lists(kernelModules + "/modules.dep", module, &known)) continue;
        if (!known) return {};  // what this kernel has installed is not known here
        if (Lists(kernelModules + "/modules.builtin", module, nullptr)) continue;
        missing += (missing.empty() ? "" : ", ") + module;
    }
    return missing;
}

std::string NoFireWireControllerLine() {
    std::string line =
        "mirovan-control: this machine shows no FireWire controller (the kernel lists no "
        "FireWire node of its own): the MirovanLE cannot be reached here";
    utsname system;
    if (::uname(&system) == 0) {
        const std::string release = system.release;
        const std::string missing =
            MissingFireWireModules("/sys/module", "/lib/modules/" + release);
        if (!missing.empty())
            line += "; Linux " + release +
                    " has neither loaded, built in nor installed the FireWire modules " + missing;
    }
    return line + "\n";
}

}  // namespace platform
