// The Linux bus against the emulated kernel: which node is the device, how plugs, re-plugs
// and bus resets look to the platform, a node the user may not open, a node whose units come
// after it, and a machine without a FireWire controller.

#include "platform/linux/LinuxBus.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/RunLoop.h"
#include "platform/linux/FireWireModules.h"
#include "platform/linux/UdevSubsystem.h"
#include "tests/devsim/PlatformWatch.h"
#include "tests/linux/EmulatedKernelTest.h"

namespace {

using namespace std::chrono_literals;
using platform::BusPresence;

const uint8_t kValue[4] = {0, 0, 0, 7};

// Drains the main run loop until `done` holds, for at most `limit`.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        platform::RunMainRunLoopPending();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// How many times `text` holds `part`.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// How long `call` took.
std::chrono::milliseconds Timed(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

class LinuxBusTest : public EmulatedMirovanTest {
  protected:
    void TearDown() override {
        watch.reset();
        bus.reset();
        platform::RunMainRunLoopPending();
        EmulatedMirovanTest::TearDown();
    }

    void StartBus() {
        bus = std::make_unique<platform::LinuxBus>();
        platform::InstallDeviceBus(bus.get());
        watch = std::make_unique<devsim_test::RegistryWatch>();
    }

    // A session on the node the platform shows, or 0.
    uint64_t Open() {
        uint64_t session = 0;
        if (bus->FireWireOpen(uint32_t(watch->node), &session) != kFWASuccess) return 0;
        return session;
    }

    FWAStatus Write(uint64_t session) { return bus->WriteQuadlet(session, 0x0001, 4 * 3, kValue); }

    // Another MirovanLE on the same bus: its nodes from fw5, its card 2.
    testbed::MirovanOptions SecondUnit() {
        testbed::MirovanOptions options;
        options.bus = mirovan->Bus();
        options.firstNode = 5;
        options.cardNumber = 2;
        options.guid = kSecondGuid;
        options.nodeID = 0xFFC3;
        return options;
    }
    static constexpr uint64_t kSecondGuid = 0x0A7E570100040002ULL;

    std::unique_ptr<platform::LinuxBus> bus;
    std::unique_ptr<devsim_test::RegistryWatch> watch;
};

TEST_F(LinuxBusTest, TheDeviceIsFollowedThroughUnplugAndPlug) {
    StartBus();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    EXPECT_EQ(watch->guid, devsim::kDeviceGUID);
    const BusPresence first = bus->Presence();
    EXPECT_TRUE(first.fireWirePresent);
    const uint64_t session = Open();
    ASSERT_NE(session, 0u);
    ASSERT_EQ(Write(session), kFWASuccess);
    uint32_t reg = 0;
    model.Register(3, &reg);
    EXPECT_EQ(reg, 7u);

    // Pulled: lost at once, while the kernel still keeps the node for its grace.
    mirovan->PullCable();
    EXPECT_LT(Timed([&] { EXPECT_EQ(Write(session), kFWANoDevice); }), 200ms);
    uint64_t none = 0;
    EXPECT_EQ(bus->FireWireOpen(uint32_t(watch->node), &none), kFWANoDevice);
    mirovan->FinishRemoval();
    ASSERT_TRUE(WaitFor([&] { return watch->node == 0; }));
    EXPECT_FALSE(bus->Presence().fireWirePresent);
    EXPECT_EQ(Write(session), kFWANoDevice);

    // Back as a new node: a new plug, and the old session stays dead.
    mirovan->Plug();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    EXPECT_EQ(mirovan->Devnode(), "/dev/fw2");
    EXPECT_NE(bus->Presence().generation, first.generation);
    EXPECT_EQ(Write(session), kFWANoDevice);
    const uint64_t again = Open();
    ASSERT_NE(again, 0u);
    EXPECT_EQ(Write(again), kFWASuccess);
}

TEST_F(LinuxBusTest, AQuickReplugIsANewPlugButBusResetsAreNot) {
    StartBus();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    const uint64_t session = Open();
    const uint64_t plug = bus->Presence().generation;

    // Another device on the bus: a reset and a new node id, its event half a second late. The
    // session carries on without a failure.
    mirovan->Node()->BusReset(0xFFC2, 500ms);
    EXPECT_EQ(Write(session), kFWASuccess);
    ASSERT_TRUE(WaitFor([&] { return watch->node == 0xFFC2; }));
    EXPECT_EQ(bus->Presence().generation, plug);

    // Resets in bursts, one event for several, and the generation wrapping past 255.
    for (int burst = 0; burst < 60; ++burst) {
        for (int i = 0; i < 5; ++i) mirovan->Bus()->Reset(10ms);
        EXPECT_EQ(Write(session), kFWASuccess);
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(bus->Presence().generation, plug);
    EXPECT_EQ(Write(session), kFWASuccess);

    // Pulled and plugged back on the same node: while it is off the bus it cannot be opened,
    // and once back it is a new plug that the old session does not reach.
    mirovan->PullCable();
    EXPECT_EQ(Write(session), kFWANoDevice);
    uint64_t none = 0;
    EXPECT_EQ(bus->FireWireOpen(0xFFC2, &none), kFWANoDevice);
    mirovan->Plug();
    ASSERT_TRUE(WaitFor([&] { return bus->Presence().generation != plug; }));
    EXPECT_EQ(Write(session), kFWANoDevice);
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    EXPECT_EQ(Write(Open()), kFWASuccess);
    EXPECT_EQ(mirovan->Devnode(), "/dev/fw1");
}

TEST_F(LinuxBusTest, OnlyANodeThatIsTheDeviceIsTaken) {
    mirovan->Unplug();
    // The names of another product, a GUID of another product, and no device node at all.
    testbed::Pairs other = testbed::EmulatedMirovan::DeviceAttributes(devsim::kDeviceGUID);
    other[4].second = "MirovanXL";
    testbed->AddDevice("firewire", "fw7", {}, other, {}, "fw7", testbed::NodeKind::Pty);
    testbed->AddDevice("firewire", "fw8", {},
                       testbed::EmulatedMirovan::DeviceAttributes(0x0A7E570100050001ULL), {}, "fw8",
                       testbed::NodeKind::Pty);
    testbed->AddDevice("firewire", "fw9", {},
                       testbed::EmulatedMirovan::DeviceAttributes(devsim::kDeviceGUID));
    StartBus();
    EXPECT_FALSE(bus->Presence().fireWirePresent);

    mirovan->Plug();
    // The registry's notification reaches the watch through the main run loop, which only
    // WaitFor drains: presence alone may come first.
    ASSERT_TRUE(WaitFor([&] { return bus->Presence().fireWirePresent && watch->node != 0; }));
    // A second MirovanLE plugged in later does not take its place.
    devsim::DeviceModel secondModel;
    testbed::EmulatedMirovan second(*testbed, secondModel, SecondUnit());
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Write(Open()), kFWASuccess);
    EXPECT_EQ(mirovan->Node()->Requests(), 1u);
    EXPECT_EQ(second.Node()->Requests(), 0u);
    ExpectNoEmptyReads(second);
}

TEST_F(LinuxBusTest, AUnitThatNamesItsModelInItsUnitDirectoryIsTheDevice) {
    mirovan->Unplug();
    devsim::DeviceModel secondModel;
    testbed::MirovanOptions options = SecondUnit();
    options.modelNamedInUnit = true;
    testbed::EmulatedMirovan second(*testbed, secondModel, options);
    StartBus();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    EXPECT_EQ(watch->guid, kSecondGuid);
    EXPECT_EQ(Write(Open()), kFWASuccess);
    EXPECT_EQ(second.Node()->Requests(), 1u);
    ExpectNoEmptyReads(second);
}

TEST_F(LinuxBusTest, ThePanelKeepsToTheUnitItOpened) {
    // A second MirovanLE on the same bus, plugged after the first.
    devsim::DeviceModel secondModel;
    testbed::EmulatedMirovan second(*testbed, secondModel, SecondUnit());
    StartBus();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    EXPECT_EQ(watch->guid, devsim::kDeviceGUID);

    // The unit in use goes: the other one, which was on the bus already, is not taken.
    mirovan->Unplug();
    ASSERT_TRUE(WaitFor([&] { return watch->node == 0; }));
    std::this_thread::sleep_for(200ms);
    platform::RunMainRunLoopPending();
    EXPECT_FALSE(bus->Presence().fireWirePresent);
    EXPECT_EQ(second.Node()->Requests(), 0u);

    // It comes back, under a name that udev lists first (fw10 before fw5): it is taken again.
    testbed::EmulatedMirovan back(*testbed, model,
                                  {.bus = mirovan->Bus(), .firstNode = 10, .cardNumber = 3});
    back.Plug();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    EXPECT_EQ(watch->guid, devsim::kDeviceGUID);
    EXPECT_EQ(Write(Open()), kFWASuccess);
    EXPECT_EQ(back.Node()->Requests(), 1u);

    // Gone again; the other unit is unplugged and plugged back: now that is a unit plugged in
    // later, and it is taken.
    back.Unplug();
    ASSERT_TRUE(WaitFor([&] { return watch->node == 0; }));
    second.Unplug();
    second.Plug();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    EXPECT_EQ(watch->guid, kSecondGuid);
    EXPECT_EQ(Write(Open()), kFWASuccess);
    EXPECT_EQ(second.Node()->Requests(), 1u);

    // The first comes back and lists first: it does not take the place of the unit in use.
    testbed::EmulatedMirovan third(*testbed, model,
                                   {.bus = mirovan->Bus(), .firstNode = 11, .cardNumber = 4});
    third.Plug();
    std::this_thread::sleep_for(200ms);
    platform::RunMainRunLoopPending();
    EXPECT_EQ(watch->guid, kSecondGuid);
    EXPECT_EQ(third.Node()->Requests(), 0u);
    for (testbed::EmulatedMirovan* device : {&second, &back, &third}) ExpectNoEmptyReads(*device);
}

TEST_F(LinuxBusTest, StartedWhileTheNodeIsOffTheBusItIsFoundWhenItComesBack) {
    // Pulled a moment before the start: the kernel still lists the node, quiet.
    mirovan->PullCable();
    StartBus();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    const uint64_t session = Open();
    EXPECT_EQ(Write(session), kFWANoDevice);
    const uint64_t plug = bus->Presence().generation;
    mirovan->Plug();
    ASSERT_TRUE(WaitFor([&] { return bus->Presence().generation != plug; }));
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    EXPECT_EQ(Write(Open()), kFWASuccess);
}

TEST_F(LinuxBusTest, PlugsAreSeenWithoutAUdevDaemon) {
    if (platform::UdevIsRunning())
        GTEST_SKIP() << "a udev daemon runs here: the way without one is not taken";
    StartBus();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    // Nobody reports devices coming and going any more: the nodes in /dev tell.
    testbed->SilenceUevents();
    mirovan->Unplug();
    ASSERT_TRUE(WaitFor([&] { return watch->node == 0; }));
    mirovan->Plug();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    EXPECT_EQ(Write(Open()), kFWASuccess);
    EXPECT_EQ(mirovan->Node()->Requests(), 1u);
}

TEST_F(LinuxBusTest, EndsAtOnceWhateverTheDeviceIsDoing) {
    // Plugged in, its events read and the readers waiting for the next.
    StartBus();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    EXPECT_EQ(Write(Open()), kFWASuccess);
    EXPECT_LT(Timed([&] { bus.reset(); }), 1000ms);

    // Amid a reset whose event has not come yet.
    StartBus();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    mirovan->Node()->BusReset(0xFFC1, 300ms);
    EXPECT_EQ(Write(Open()), kFWASuccess);
    EXPECT_LT(Timed([&] { bus.reset(); }), 1000ms);

    // Pulled, within the kernel's grace.
    StartBus();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    const uint64_t session = Open();
    mirovan->PullCable();
    EXPECT_EQ(Write(session), kFWANoDevice);
    EXPECT_LT(Timed([&] { bus.reset(); }), 1000ms);
}

TEST_F(LinuxBusTest, ANodeThatMayNotBeOpenedIsNamedOnceAndTakenWhenAllowed) {
    // As an ordinary user, to whom the node is root's alone.
    testbed->OpenToAllUsers();
    const std::string pty = testbed->Path(mirovan->Devnode());
    char target[64] = {};
    ASSERT_GT(::readlink(pty.c_str(), target, sizeof target - 1), 0);
    ::chmod(target, 0600);
    int errors[2], ready[2];
    ASSERT_EQ(::pipe(errors), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(errors[1], STDERR_FILENO);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
        platform::LinuxBus user;
        std::this_thread::sleep_for(200ms);
        if (user.Presence().fireWirePresent) ::_exit(11);
        (void)!::write(ready[1], "r", 1);
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (!user.Presence().fireWirePresent) {
            if (std::chrono::steady_clock::now() > deadline) ::_exit(12);
            std::this_thread::sleep_for(10ms);
        }
        ::_exit(0);
    }
    ::close(errors[1]);
    ::close(ready[1]);
    char byte = 0;
    const bool asked = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    // Events that make the bus look again, before the change that lets it open the node, as
    // the rules file gives it at the next trigger.
    testbed->Uevent(mirovan->NodeSyspath(), "change");
    testbed->Uevent(mirovan->NodeSyspath(), "change");
    std::this_thread::sleep_for(100ms);
    // What udev does to the node: its mode changes, which shows in its folder.
    ::chmod(target, 0666);
    const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ::utimensat(AT_FDCWD, pty.c_str(), now, AT_SYMLINK_NOFOLLOW);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string said;
    char chunk[512];
    for (ssize_t n; (n = ::read(errors[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, size_t(n));
    ::close(errors[0]);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status << said;
    EXPECT_EQ(Count(said, "no permission"), 1u) << said;
    EXPECT_NE(said.find(mirovan->Devnode()), std::string::npos) << said;
    EXPECT_NE(said.find("70-mirovan-control.rules"), std::string::npos) << said;
}

// --- Finding the device whatever the kernel's order and the machine --------------------------

using LinuxBusDiscoveryTest = LinuxBusTest;

TEST_F(LinuxBusDiscoveryTest, ANodeWhoseUnitsComeAfterItIsFoundWithoutAUdevDaemon) {
    if (platform::UdevIsRunning())
        GTEST_SKIP() << "a udev daemon runs here: the way without one is not taken";
    mirovan->Unplug();
    StartBus();
    // Each plug a node of its own; each stays until the end, as the client may hold its fds.
    std::vector<std::unique_ptr<testbed::EmulatedMirovan>> plugs;
    const auto plugAndUse = [&](std::chrono::milliseconds unitsLate) {
        // Its ROM names the maker and the model in its unit directory only.
        testbed::MirovanOptions options = SecondUnit();
        options.firstNode = options.cardNumber = int(plugs.size()) + 2;
        options.modelNamedInUnit = options.makerNamedInUnit = true;
        options.unitsLate = unitsLate;
        options.removalGrace = 20ms;
        plugs.push_back(std::make_unique<testbed::EmulatedMirovan>(*testbed, model, options));
        testbed::EmulatedMirovan& device = *plugs.back();
        device.Plug();
        ASSERT_TRUE(WaitFor([&] { return watch->node != 0; })) << unitsLate.count() << " ms late";
        EXPECT_EQ(Write(Open()), kFWASuccess);
        EXPECT_EQ(device.Node()->Requests(), 1u);
        device.Unplug();
        ASSERT_TRUE(WaitFor([&] { return watch->node == 0; }));
    };
    // With udev's reports, the unit's own "add" makes the bus look again.
    plugAndUse(50ms);
    // Without them, /dev shows the node before its units are there, and nothing after.
    testbed->SilenceUevents();
    for (const auto late : {2ms, 120ms, 900ms}) plugAndUse(late);
    for (const auto& device : plugs) ExpectNoEmptyReads(*device);
}

TEST_F(LinuxBusDiscoveryTest, AMachineWithoutAFireWireControllerIsSaidOnce) {
    const std::string noController = "shows no FireWire controller";
    // The computer's own node, without the MirovanLE: a controller with nothing plugged in.
    mirovan->Unplug();
    testing::internal::CaptureStderr();
    StartBus();
    EXPECT_EQ(Count(testing::internal::GetCapturedStderr(), noController), 0u);
    watch.reset();
    bus.reset();
    // No FireWire node at all, and later the MirovanLE with a controller of its own: said at
    // the start only.
    mirovan.reset();
    testbed.reset();  // before the next takes its place as the one the preload serves
    testbed = std::make_unique<testbed::Testbed>();
    testing::internal::CaptureStderr();
    StartBus();
    devsim::DeviceModel later;
    testbed::EmulatedMirovan plugged(*testbed, later);
    EXPECT_TRUE(WaitFor([&] { return watch->node != 0; }));
    EXPECT_EQ(Count(testing::internal::GetCapturedStderr(), noController), 1u);
}

TEST(FireWireModulesTest, AModuleIsMissingOnlyWhereItIsNeitherLoadedBuiltInNorInstalled) {
    const std::string root = testing::TempDir() + "mirovan-modules";
    const std::string sys = root + "/sys", kernel = root + "/lib";
    std::filesystem::create_directories(kernel);
    const auto missing = [&](const char* dep, const char* builtin) {
        std::ofstream(kernel + "/modules.dep") << dep;
        std::ofstream(kernel + "/modules.builtin") << builtin;
        return platform::MissingFireWireModules(sys, kernel);
    };
    EXPECT_EQ(platform::MissingFireWireModules(sys, kernel), "");  // the lists cannot be read
    // A module whose name begins alike, and the core named only as another's dependency.
    EXPECT_EQ(missing("a/firewire-core-x.ko:\na/snd.ko: a/firewire-core.ko\n", "a/firewire-net.ko"),
              "firewire-core, firewire-ohci");
    // Installed compressed, built in, loaded.
    EXPECT_EQ(missing("a/firewire-ohci.ko.xz: a/firewire-core.ko.xz\n", ""), "firewire-core");
    EXPECT_EQ(missing("a/firewire-ohci.ko.xz:\n", "a/firewire-core.ko\n"), "");
    std::filesystem::create_directories(sys + "/firewire_core");
    EXPECT_EQ(missing("a/firewire-ohci.ko.xz:\n", ""), "");
    std::filesystem::remove_all(root);
}

}  // namespace

// Bus resets that catch requests in flight, and an interface switched off while its PHY keeps
// the bus powered, as the panel meets them through the bus.
using LinuxBusResetTest = LinuxBusTest;

TEST_F(LinuxBusResetTest, AnInterfaceSwitchedOffIsLostAtOnceAndComesBackAsANewNode) {
    StartBus();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    const uint64_t session = Open();
    ASSERT_EQ(Write(session), kFWASuccess);
    const uint64_t plug = bus->Presence().generation;

    // Switched off while the panel polls it; powering down resets the bus 20 ms later, and
    // twice more after that. No call may fail with a code the transport would retry.
    const auto off = std::chrono::steady_clock::now();
    mirovan->SwitchOff();
    std::thread resets([&] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(20ms);
            mirovan->Bus()->Reset();
        }
    });
    FWAStatus status;
    while ((status = Write(session)) == kFWASuccess &&
           std::chrono::steady_clock::now() - off < 3s)
        std::this_thread::sleep_for(10ms);
    const auto lost = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - off);
    resets.join();
    EXPECT_EQ(status, kFWANoDevice);
    EXPECT_LT(lost, 300ms);

    // Not a new plug, and not to be opened, however the generation moved.
    EXPECT_EQ(bus->Presence().generation, plug);
    uint64_t none = 0;
    EXPECT_EQ(bus->FireWireOpen(uint32_t(watch->node), &none), kFWANoDevice);

    // The kernel shuts the node down; switched on again, the interface is a new node.
    mirovan->FinishRemoval();
    ASSERT_TRUE(WaitFor([&] { return watch->node == 0; }));
    mirovan->Plug();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    EXPECT_EQ(Write(Open()), kFWASuccess);
}

TEST_F(LinuxBusResetTest, ResetsWhileTheMixIsSentAfterAReplugCostNothing) {
    StartBus();
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    // Reads are acknowledged pending and answered 10 ms later.
    mirovan->Node()->AnswerReadsAfter(10ms);
    const uint64_t plug = bus->Presence().generation;
    // Pulled and plugged back at once, the panel meeting it off the bus meanwhile.
    const uint64_t before = Open();
    mirovan->PullCable();
    EXPECT_EQ(Write(before), kFWANoDevice);
    mirovan->Plug();
    ASSERT_TRUE(WaitFor([&] { return bus->Presence().generation != plug; }));
    ASSERT_TRUE(WaitFor([&] { return watch->node != 0; }));
    const uint64_t replug = bus->Presence().generation;
    const uint64_t session = Open();

    // The mix goes out again, each write read back; resets, alone and in bursts, catch reads.
    const auto took = Timed([&] {
        for (int i = 0; i < 20; ++i) {
            if (i % 4 == 1) mirovan->Node()->ResetDuringNextRead(1 + i / 4, 2ms);
            EXPECT_EQ(Write(session), kFWASuccess) << i;
            uint8_t bytes[4];
            EXPECT_EQ(bus->ReadQuadlet(session, 0x0001, 4 * 3, bytes), kFWASuccess) << i;
        }
    });
    EXPECT_LT(took, 1500ms);
    EXPECT_EQ(bus->Presence().generation, replug);
}
