#include "platform/linux/FireWireDiscovery.h"

#include <libudev.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/DeviceBus.h"

namespace platform {
namespace {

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
    for (const Entry& node : entries) {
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
        uint64_t guid = 0;
        if (IsDeviceNode(node.has[0] ? node.values[0].c_str() : nullptr, names[0], names[1],
                         node.has[3] ? node.values[3].c_str() : nullptr, &guid))
            found.push_back({node.syspath, node.devnode, guid});
    }
    return found;
}

}  // namespace platform
