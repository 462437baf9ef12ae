/*
 * Picks, for a FireWire node's sysfs path, the first listed card whose sysfs path lies below it
 * and whose control node this user can open for reading and writing. A card below the node that
 * cannot be opened leaves the first refusal as the reason. When no card lies below the node, the
 * reason comes from whether a driver is bound to one of the node's units.
 */
#include "platform/linux/NodeSoundCard.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr const char* kSoundFolder = "/dev/snd";
// Far more than any node's unit directories.
constexpr size_t kMaxNodeEntries = 256;

// Whether a sysfs path lies below `node`'s.
bool LiesBelow(const std::string& syspath, const std::string& node) {
    // The '/' test keeps node ".../fw1" from matching a card under ".../fw10".
    return !node.empty() && syspath.size() > node.size() &&
           syspath.compare(0, node.size(), node) == 0 && syspath[node.size()] == '/';
}

std::string ControlNode(int card) {
    return std::string(kSoundFolder) + "/controlC" + std::to_string(card);
}

// Why this user cannot open the card's control node, or empty when it can. alsa-lib opens it
// for reading and writing.
std::string ControlRefusal(int card) {
    const std::string node = ControlNode(card);
    if (::access(node.c_str(), R_OK | W_OK) == 0) return {};
    const int error = errno;
    // ENOENT on the node alone is told apart from /dev/snd itself being absent, as before the
    // first card.
    if (error == ENOENT)
        return ::access(kSoundFolder, F_OK) == 0 ? node + " is missing"
                                                 : std::string(kSoundFolder) + " is missing";
    if (error == EACCES || error == EPERM) return node + " is not open to this user";
    return node + ": " + std::strerror(error);
}

// The name of the driver bound to one of the node's units ("fw1.0"), empty when none is.
std::string UnitDriver(const std::string& nodeSyspath) {
    // ".../fw1" gives "fw1", so units are entries like "fw1.0"; with no '/', npos + 1 wraps to 0
    // and the whole path is used.
    const std::string node = nodeSyspath.substr(nodeSyspath.rfind('/') + 1);
    const std::string unitPrefix = node + ".";
    std::string driver;
    DIR* folder = ::opendir(nodeSyspath.c_str());
    if (!folder) return driver;
    size_t seen = 0;
    while (const dirent* entry = ::readdir(folder)) {
        // Entries past the cap are never checked, so a unit listed after them finds no driver.
        if (++seen > kMaxNodeEntries) break;
        if (std::strncmp(entry->d_name, unitPrefix.c_str(), unitPrefix.size()) != 0) continue;
        char target[PATH_MAX];
        const std::string link = nodeSyspath + "/" + entry->d_name + "/driver";
        // One byte is kept back because readlink does not terminate what it writes.
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        const char* slash = std::strrchr(target, '/');
        driver = slash ? slash + 1 : target;
        break;
    }
    ::closedir(folder);
    return driver;
}

}  // namespace

NodeSoundCard FindNodeSoundCard(const std::vector<SoundCardEntry>& cards,
                                const std::string& nodeSyspath) {
    NodeSoundCard result;
    for (const SoundCardEntry& card : cards) {
        if (!LiesBelow(card.syspath, nodeSyspath)) continue;
        std::string refusal = ControlRefusal(card.number);
        if (refusal.empty()) {
            result.found = true;
            result.card = card;
            return result;
        }
        // Only the first refusal is kept, and a later card below the node may still be taken.
        if (result.why.empty()) result.why = std::move(refusal);
    }
    // A refusal already says why, and an empty node path has no folder to read.
    if (!result.why.empty() || nodeSyspath.empty()) return result;
    const std::string driver = UnitDriver(nodeSyspath);
    result.why = driver.empty()
                     ? "no driver has taken its unit, so its sound driver is missing or failed"
                     : "its unit's driver " + driver + " has made no sound card";
    return result;
}

}  // namespace platform
