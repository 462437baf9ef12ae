#include "platform/linux/FireWireDiscovery.h"

#include <libudev.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

#include "platform/DeviceBus.h"

namespace platform {
namespace {

// The pauses before looking again at a node whose names are missing: the kernel registers the
// units right after the node, so the first look comes soon; the last gives up after about 3 s.
constexpr std::chrono::milliseconds kFirstPause{25};
constexpr std::chrono::milliseconds kLastPause{1600};

// udev shows the GUID as "0x" and 16 hex digits.
bool ParseGuid(const char* text, uint64_t* guid) {
    if (!text || std::strncmp(text, "0x", 2) != 0 || std::strlen(text) != 18) return false;
    for (const char* c = text + 2; *c; ++c)
        if (!std::isxdigit(static_cast<unsigned char>(*c))) return false;
    *guid = std::strtoull(text + 2, nullptr, 16);
    return true;
}

// A sysfs text attribute, as udev gives it: the value without its final newline.
bool AttributeIs(const char* value, const char* wanted) {
    return value && std::strcmp(value, wanted) == 0;
}

}  // namespace

bool IsDeviceNode(const char* isLocal, const char* vendorName, const char* modelName,
                  const char* guid, uint64_t* parsedGuid) {
    uint64_t value = 0;
    if (AttributeIs(isLocal, "1") || !AttributeIs(vendorName, kDeviceManufacturer) ||
        !AttributeIs(modelName, kDeviceProduct) || !ParseGuid(guid, &value) || !IsDeviceGuid(value))
        return false;
    if (parsedGuid) *parsedGuid = value;
    return true;
}

FireWireDiscovery::FireWireDiscovery() : nodes_("firewire") {}

bool FireWireDiscovery::TakeEvents(std::set<std::string>* removed) {
    return nodes_.TakeReports([&](const char* action, udev_device* device) {
        if (removed && std::strcmp(action, "remove") == 0)
            removed->insert(udev_device_get_syspath(device));
    });
}

std::vector<FireWireCandidate> FireWireDiscovery::List() {
    // What udev shows of each node and unit directory; a unit lies below its node.
    struct Entry {
        std::string syspath;
        std::string devnode;    // empty for a unit directory, which has no device node
        std::string values[4];  // is_local, vendor_name, model_name, guid
        bool has[4] = {};
    };
    static constexpr const char* kAttributes[4] = {"is_local", "vendor_name", "model_name", "guid"};
    std::vector<Entry> entries;
    nodes_.ForEachDevice([&](udev_device* device) {
        Entry entry;
        entry.syspath = udev_device_get_syspath(device);
        if (const char* devnode = udev_device_get_devnode(device)) entry.devnode = devnode;
        for (int i = 0; i < 4; ++i) {
            if (const char* value = udev_device_get_sysattr_value(device, kAttributes[i])) {
                entry.values[i] = value;
                entry.has[i] = true;
            }
        }
        entries.push_back(std::move(entry));
        return true;
    });

    std::vector<FireWireCandidate> found;
    std::set<std::string> unnamed;
    localNodeListed_ = false;
    for (const Entry& node : entries) {
        if (node.has[0] && node.values[0] == "1") localNodeListed_ = true;
        if (node.devnode.empty()) continue;
        const char* names[2] = {nullptr, nullptr};  // vendor_name, model_name
        for (int i = 0; i < 2; ++i) {
            if (node.has[i + 1]) {
                names[i] = node.values[i + 1].c_str();
                continue;
            }
            const std::string below = node.syspath + "/";
            for (const Entry& unit : entries) {
                if (unit.has[i + 1] && unit.syspath.compare(0, below.size(), below) == 0) {
                    names[i] = unit.values[i + 1].c_str();
                    break;
                }
            }
        }
        const char* isLocal = node.has[0] ? node.values[0].c_str() : nullptr;
        const char* guidText = node.has[3] ? node.values[3].c_str() : nullptr;
        uint64_t guid = 0;
        if (IsDeviceNode(isLocal, names[0], names[1], guidText, &guid))
            found.push_back({node.syspath, node.devnode, guid});
        else if ((!names[0] || !names[1]) &&
                 IsDeviceNode(isLocal, kDeviceManufacturer, kDeviceProduct, guidText, nullptr))
            unnamed.insert(node.syspath);  // its units may not be registered yet
    }
    ScheduleUnnamed(unnamed);
    return found;
}

void FireWireDiscovery::ScheduleUnnamed(const std::set<std::string>& unnamed) {
    const Clock::time_point now = Clock::now();
    for (auto it = unnamed_.begin(); it != unnamed_.end();)
        it = unnamed.count(it->first) ? std::next(it) : unnamed_.erase(it);
    for (const std::string& syspath : unnamed) {
        auto [it, added] = unnamed_.try_emplace(syspath, Unnamed{now + kFirstPause, kFirstPause});
        Unnamed& node = it->second;
        if (added || node.pause > kLastPause || now < node.due) continue;
        node.pause *= 2;
        node.due = now + node.pause;
    }
}

int FireWireDiscovery::NextLookIn() const {
    std::optional<Clock::time_point> next;
    for (const auto& [syspath, node] : unnamed_)
        if (node.pause <= kLastPause && (!next || node.due < *next)) next = node.due;
    if (!next) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return wait.count() > 0 ? static_cast<int>(wait.count()) : 0;
}

}  // namespace platform
