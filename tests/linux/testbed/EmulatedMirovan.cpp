/*
 * Emulates a MirovanLE's FireWire presence on a umockdev testbed: the device node /dev/fwN with
 * its sysfs attributes, its unit directory fwN.0, and the sound card under that unit. Plug,
 * PullCable, SwitchOff and FinishRemoval move between plugged, pulled (in grace) and switched-off
 * states through pulled_, switchedOff_ and node_. Each new node takes the next number from
 * nextNumber_. Removed nodes are kept in removed_ rather than destroyed.
 */
#include "tests/linux/testbed/EmulatedMirovan.h"

#include <cinttypes>
#include <cstdio>
#include <thread>

#include "platform/DeviceBus.h"

namespace testbed {
namespace {

constexpr uint64_t kLocalGuid = 0x0011223344556677ULL;
// The character device numbers the kernel gives FireWire nodes.
constexpr int kFireWireMajor = 243;

// MAJOR/MINOR pair handed to AddDevice. For example, minor 1 gives {"MAJOR","243"},{"MINOR","1"}.
Pairs NodeNumbers(int minor) {
    return {{"MAJOR", std::to_string(kFireWireMajor)}, {"MINOR", std::to_string(minor)}};
}

// Lowercase hex, zero-padded to `digits` after "0x". For example, Hex(0x2d, 6) gives "0x00002d";
// 32 bytes fit the widest 16-digit value.
std::string Hex(uint64_t value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*" PRIx64, digits, value);
    return text;
}

// The attributes in `names` taken out of `from`.
Pairs TakeOut(Pairs& from, std::initializer_list<const char*> names) {
    // Only the first match of each name is moved, in the order of `names`. A missing name is
    // skipped, so `taken` may be shorter. The break follows erase, so the invalidated iterator is
    // never advanced.
    Pairs taken;
    for (const char* name : names) {
        for (auto it = from.begin(); it != from.end(); ++it) {
            if (it->first != name) continue;
            taken.push_back(*it);
            from.erase(it);
            break;
        }
    }
    return taken;
}

}  // namespace

Pairs EmulatedMirovan::DeviceAttributes(uint64_t guid) {
    return {{"guid", Hex(guid, 16)},
            {"vendor", Hex(platform::kMakerCompanyId, 6)},
            {"model", Hex(0x000004, 6)},
            {"vendor_name", platform::kDeviceManufacturer},
            {"model_name", platform::kDeviceProduct},
            {"is_local", "0"},
            {"units", "0x00a02d:0x010001"}};
}

EmulatedMirovan::EmulatedMirovan(Testbed& testbed, devsim::DeviceModel& model,
                                 MirovanOptions options)
    : testbed_(testbed), model_(model), options_(std::move(options)), bus_(options_.bus),
      nextNumber_(options_.firstNode) {
    // Only a bus of its own gets the computer's node fw0 (minor 0, is_local 1); a shared bus is
    // assumed to have it already.
    if (!bus_) {
        bus_ = std::make_shared<EmulatedBus>();
        testbed_.AddDevice("firewire", "fw0", {},
                           {{"guid", Hex(kLocalGuid, 16)},
                            {"vendor_name", "Linux Firewire"},
                            {"model_name", "Juju"},
                            {"is_local", "1"},
                            {"dev", std::to_string(kFireWireMajor) + ":0"}},
                           NodeNumbers(0), "fw0", NodeKind::Pty);
    }
    // A model already plugged at construction gets its node at once.
    if (model_.IsPlugged()) Plug();
}

EmulatedMirovan::~EmulatedMirovan() = default;

std::string EmulatedMirovan::Devnode() const {
    return "/dev/" + devnodeName_;
}

// Dropped nodes come first and the current node, if any, comes last.
std::vector<EmulatedFireWireNode*> EmulatedMirovan::AllNodes() {
    std::vector<EmulatedFireWireNode*> nodes;
    for (const auto& node : removed_) nodes.push_back(node.get());
    if (node_) nodes.push_back(node_.get());
    return nodes;
}

void EmulatedMirovan::Plug() {
    // A switched-off node must be shut down and dropped first; the plug then makes a new node.
    if (switchedOff_) FinishRemoval();
    if (!model_.IsPlugged()) model_.Plug();
    // pulled_ stays set until FinishRemoval runs, so until then the same node, name and syspaths
    // come back with no udev event.
    if (node_ && pulled_) {
        // Back within the grace: the kernel finds the node it kept.
        pulled_ = false;
        node_->ReturnToBus();
        return;
    }
    if (node_) return;
    // A node joining resets the bus for the nodes already on it.
    bus_->Reset();
    // Numbers only grow. With firstNode 1, the plugs give fw1, then fw2, and so on.
    const int number = nextNumber_++;
    devnodeName_ = "fw" + std::to_string(number);
    node_ = std::make_unique<EmulatedFireWireNode>(*bus_, model_, options_.nodeID, options_.guid);
    // The handler is there before the node, so no early opener meets the default one.
    testbed_.Attach(Devnode(), node_->Base());
    Pairs attributes = DeviceAttributes(options_.guid);
    attributes.push_back({"dev", std::to_string(kFireWireMajor) + ":" + std::to_string(number)});
    Pairs unitAttributes = {{"specifier_id", "0x00a02d"}, {"version", "0x010001"}};
    if (options_.makerNamedInUnit) {
        // TakeOut returns vendor before vendor_name, so front() is the vendor id. It goes back
        // onto the node, which loses only vendor_name; the unit gets both.
        Pairs maker = TakeOut(attributes, {"vendor", "vendor_name"});
        attributes.push_back(maker.front());
        unitAttributes.insert(unitAttributes.end(), maker.begin(), maker.end());
    }
    if (options_.modelNamedInUnit) {
        const Pairs model = TakeOut(attributes, {"model", "model_name"});
        unitAttributes.insert(unitAttributes.end(), model.begin(), model.end());
    }
    nodeSyspath_ = testbed_.AddDevice("firewire", devnodeName_, {}, attributes, NodeNumbers(number),
                                      devnodeName_, NodeKind::Pty);
    // The pty master is looked up only after AddDevice created /dev/fwN as a pty.
    node_->SetPty(testbed_.PtyMaster(Devnode()));
    // fw_device_init adds the node (its attributes and /dev/fwN) and then its units, one by one.
    std::this_thread::sleep_for(options_.unitsLate);
    unitSyspath_ =
        testbed_.AddDevice("firewire", devnodeName_ + ".0", nodeSyspath_, unitAttributes);
    // The card's sysfs parent is the unit, so removing the unit takes the card's folders along.
    card_ = std::make_unique<EmulatedSoundCard>(
        testbed_, model_, SoundCardOptions{options_.cardNumber, "MirovanLE", unitSyspath_});
}

void EmulatedMirovan::SwitchOff() {
    // No effect without a node, or when it is already pulled or off.
    if (!node_ || pulled_ || switchedOff_) return;
    if (model_.IsPlugged()) model_.Unplug();
    switchedOff_ = true;
    node_->SwitchOff();
}

void EmulatedMirovan::PullCable() {
    if (!node_ || pulled_) return;
    if (model_.IsPlugged()) model_.Unplug();
    pulled_ = true;
    // The grace is counted from this moment; RemovalDue and FinishRemoval both read it.
    pulledAt_ = std::chrono::steady_clock::now();
    node_->LeaveBus();
}

bool EmulatedMirovan::RemovalDue() const {
    // This is never true for a switched-off node. For example, if the node was pulled at t with
    // the default grace, this is true from t+2000 ms.
    return pulled_ && std::chrono::steady_clock::now() >= pulledAt_ + options_.removalGrace;
}

void EmulatedMirovan::FinishRemoval() {
    if (!node_ || !(pulled_ || switchedOff_)) return;
    if (switchedOff_) {
        node_->AwaitShutdown();
    } else {
        std::this_thread::sleep_until(pulledAt_ + options_.removalGrace);
        // The kernel shuts the node down, which takes its units and their sound card along.
        node_->Shutdown();
    }
    pulled_ = false;
    switchedOff_ = false;
    // The card goes before the node's syspath, so its remove uevents are still sent.
    card_->Remove();
    card_.reset();
    testbed_.Remove(nodeSyspath_);
    // The node is kept, not destroyed, so clients holding its fd still get answers. devnodeName_
    // keeps the old name until the next new node.
    removed_.push_back(std::move(node_));
    nodeSyspath_.clear();
    unitSyspath_.clear();
}

void EmulatedMirovan::Unplug() {
    // This blocks for the whole grace.
    PullCable();
    FinishRemoval();
}

void EmulatedMirovan::QuickReplug() {
    // Plug finds pulled_ set and returns the same node.
    PullCable();
    Plug();
}

}  // namespace testbed
