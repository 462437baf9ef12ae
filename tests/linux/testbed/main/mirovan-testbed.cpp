// mirovan-testbed: an emulated kernel with a MirovanLE plugged in, for running the whole
// program on the Linux bus. It prints the testbed's folder (start the program with
// LD_PRELOAD=libumockdev-preload.so.0 and UMOCKDEV_DIR set to it) and serves the device model
// on the simulator's control socket, so that mirovan-devsim reads its registers and its
// write log, and `unplug`, `plug` and `power-cycle` become hot-plug on the emulated bus.
// Unplugging is the kernel's two steps: the node leaves the bus at once and is dropped two
// seconds later; plugged back before that, the same node comes back. SIGUSR1 resets the bus
// (another device plugged in), SIGUSR2 pulls the cable and plugs it back at once, SIGHUP
// prints how many requests and calls the device's node has served, and how many reads of an
// empty event queue its clients made (each would have hung on the real kernel). Runs until
// SIGTERM or SIGINT. With --model-named-in-unit, the device's ROM names its model in its unit
// directory only; with --names-in-unit, its maker too.

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <thread>

#include "devsim/DeviceModel.h"
#include "devsim/Server.h"
#include "platform/sim/SimulatorSocket.h"
#include "tests/linux/testbed/EmulatedMirovan.h"
#include "tests/linux/testbed/Testbed.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gBusResets = 0;
volatile std::sig_atomic_t gQuickReplugs = 0;
volatile std::sig_atomic_t gCountsAsked = 0;

void Stop(int) {
    gStop = 1;
}
void ResetBus(int) {
    gBusResets = gBusResets + 1;
}
void QuickReplug(int) {
    gQuickReplugs = gQuickReplugs + 1;
}
void AskCounts(int) {
    gCountsAsked = gCountsAsked + 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string why;
    if (!testbed::RunUnderPreload(argv, &why)) {
        std::cerr << "mirovan-testbed: " << why << "\n";
        return 77;
    }
    std::signal(SIGTERM, Stop);
    std::signal(SIGINT, Stop);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGUSR1, ResetBus);
    std::signal(SIGUSR2, QuickReplug);
    std::signal(SIGHUP, AskCounts);

    devsim::DeviceModel model;
    testbed::Testbed bed;
    testbed::MirovanOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--model-named-in-unit" || option == "--names-in-unit") {
            options.modelNamedInUnit = true;
            options.makerNamedInUnit |= option == "--names-in-unit";
        } else {
            std::cerr << "mirovan-testbed: unknown option " << option << "\n";
            return 2;
        }
    }
    testbed::EmulatedMirovan mirovan(bed, model, options);
    devsim::Server server(model);
    std::string error;
    if (!server.Start(platform::SimulatorSocketPath(), &error)) {
        std::cerr << "mirovan-testbed: " << error << "\n";
        return 1;
    }
    std::cout << bed.Root() << std::endl;

    // The model's plug state, changed through the control socket, is the cable.
    uint64_t plug = model.Presence().generation;
    bool plugged = model.IsPlugged();
    int resets = 0, replugs = 0, counts = 0;
    while (!gStop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // As the kernel does it for a reset that another node caused: the node's generation
        // moves at once, its event comes later.
        for (; resets < gBusResets; ++resets) mirovan.Bus()->Reset(std::chrono::milliseconds(500));
        if (replugs < gQuickReplugs) {
            for (; replugs < gQuickReplugs; ++replugs) mirovan.QuickReplug();
            // The cable, not the control socket, changed the model's plug state.
            plug = model.Presence().generation;
            plugged = model.IsPlugged();
        }
        for (; counts < gCountsAsked; ++counts) {
            uint64_t emptyReads = 0;
            for (testbed::EmulatedFireWireNode* node : mirovan.AllNodes())
                emptyReads += node->EmptyReads();
            std::cerr << "on " << mirovan.Devnode() << ": requests "
                      << (mirovan.Node() ? mirovan.Node()->Requests() : 0) << " calls "
                      << (mirovan.Node() ? mirovan.Node()->Calls() : 0) << " empty reads "
                      << emptyReads << std::endl;
        }
        if (mirovan.RemovalDue()) mirovan.FinishRemoval();
        const platform::BusPresence now = model.Presence();
        if (now.fireWirePresent == plugged && now.generation == plug) continue;
        if (plugged) mirovan.PullCable();
        if (now.fireWirePresent) mirovan.Plug();
        // Pulling and plugging move the model's plug state along too: a power cycle would
        // otherwise look like another one at the next turn.
        plugged = model.IsPlugged();
        plug = model.Presence().generation;
    }
    server.Stop();
    return 0;
}
