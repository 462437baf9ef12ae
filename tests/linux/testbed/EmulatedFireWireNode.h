#pragma once
// The kernel's side of one FireWire node's character device, with a device model behind it:
// GET_INFO (config ROM, bus reset record), SEND_REQUEST (quadlet read and write, block write;
// a write to the node's FCP command register is an AV/C command, whose answer comes back as a
// write to the client's FCP response region), ALLOCATE, DEALLOCATE and SEND_RESPONSE; the
// events are queued for read(2), and the node polls readable while any wait.
//
// It plays what the kernel does (drivers/firewire/core-cdev.c, core-device.c,
// core-transaction.c):
// - read() of an empty queue would sleep in the kernel until the next event, whatever
//   O_NONBLOCK says; umockdev cannot block a read, so such a read is counted as a fault
//   (EmptyReads) and answered EAGAIN;
// - a bus reset moves the node's generation at once (GET_INFO tells it), its event follows
//   from a work queue, one event for resets that come before the work runs, filled in when it
//   runs;
// - a request in a stale generation is answered with rcode 0x13; a request that the device
//   acknowledged and does not answer ends with 0x11 after the split timeout (2 s);
// - a node that leaves the bus keeps its generation and hears nothing until the kernel shuts
//   it down (POLLHUP, queued events still readable, then ENODEV), or until it comes back:
//   its ROM is read again after half a second and one bus reset event, in the current
//   generation, tells the client.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devsim/DeviceModel.h"
#include "tests/linux/testbed/Testbed.h"

namespace testbed {

class EmulatedFireWireNode;

// The FireWire bus of the computer's one card: its generation, 8 bits as on the wire, and the
// nodes on it. A reset moves every node on the bus to the next generation.
class EmulatedBus {
  public:
    explicit EmulatedBus(uint32_t firstGeneration = 1) : generation_(firstGeneration & 0xFF) {}

    uint32_t Generation() const { return generation_; }
    // One bus reset: a node plugged or unplugged, a cable moved. The nodes' events come after
    // `eventDelay`, unless an event of an earlier reset is still to come.
    void Reset(std::chrono::milliseconds eventDelay = std::chrono::milliseconds(1));

  private:
    friend class EmulatedFireWireNode;
    void Join(EmulatedFireWireNode* node);
    void Leave(EmulatedFireWireNode* node);

    std::mutex mutex_;  // the nodes; held while they hear of a reset
    std::atomic<uint32_t> generation_;
    std::vector<EmulatedFireWireNode*> nodes_;
};

class EmulatedFireWireNode : public IoctlHandler {
  public:
    static constexpr uint32_t kLocalNodeID = 0xFFC0;
    static constexpr uint32_t kForeignNodeID = 0xFFC2;
    // The kernel's default split timeout.
    static constexpr std::chrono::milliseconds kSplitTimeout{2000};
    // How long after a node came back to the bus the kernel reads its ROM again.
    static constexpr std::chrono::milliseconds kRomReadDelay{500};

    // On `bus` from the start.
    EmulatedFireWireNode(EmulatedBus& bus, devsim::DeviceModel& model, uint32_t nodeID,
                         uint64_t guid);
    ~EmulatedFireWireNode() override;

    // The node's PTY, once its /dev node exists: readiness follows the event queue.
    void SetPty(int master);

    // --- The bus ---------------------------------------------------------------------------
    // A reset of the whole bus that also gives this node a new id.
    void BusReset(uint32_t newNodeID,
                  std::chrono::milliseconds eventDelay = std::chrono::milliseconds(1));
    // The cable is pulled: the bus resets without the node, which keeps its generation and
    // hears nothing; every request fails for a stale generation.
    void LeaveBus();
    // Plugged back before the kernel dropped the node: the bus resets, and once the kernel has
    // read its ROM again the node is found again, with one bus reset event.
    void ReturnToBus(std::chrono::milliseconds romReadDelay = kRomReadDelay);
    bool OnBus();
    // The kernel shuts the node down: the fd hangs up, queued events can still be read, then
    // every call fails with ENODEV.
    void Shutdown();

    // --- Traps -----------------------------------------------------------------------------
    // The next AV/C command is answered INTERIM at once and finally after `delay`.
    void AnswerInterim(std::chrono::milliseconds delay);
    // Before the next AV/C answer, frames of the same header come that are not its answer:
    // from another node, from a stale generation, from another FireWire card of the machine,
    // of another opcode, and one that is not a response at all. Each carries other values.
    void SendStrayFramesFirst();
    // The next AV/C answer comes after `delay`; the next transaction's response too, or, when
    // that is beyond the split timeout, the kernel's 0x11 at the split timeout.
    void DelayNextAnswer(std::chrono::milliseconds delay);
    void DelayNextResponse(std::chrono::milliseconds delay);
    // The next `count` transactions end with `rcode` instead of reaching the device.
    void FailNextTransactions(int count, uint32_t rcode);

    // --- What the client did ---------------------------------------------------------------
    uint64_t Requests();            // SEND_REQUEST calls
    uint64_t Calls();               // every ioctl and read
    uint64_t EmptyReads();          // reads the kernel would have blocked in
    uint64_t UnansweredRequests();  // REQUEST2 events not yet released with SEND_RESPONSE
    bool FcpAllocated();
    uint32_t ClientAbiVersion();

  protected:
    bool Ioctl(Request& request) override;
    bool Read(Request& request) override;

  private:
    friend class EmulatedBus;
    // What the kernel does later: an event queued, the work that sends a bus reset event, the
    // node found again once its ROM was read.
    struct Timer {
        enum class Kind { Event, BusReset, Return };
        std::chrono::steady_clock::time_point due;
        Kind kind = Kind::Event;
        std::vector<uint8_t> event;  // Kind::Event
    };

    // The bus has reset: generation is the bus's new one. With the bus's mutex held.
    void HearReset(uint32_t generation, std::chrono::milliseconds eventDelay);

    void GetInfo(Request& request);
    void SendRequest(Request& request);
    // Runs the device model for one request; the rcode, and the read quadlet.
    uint32_t Transact(uint32_t tcode, uint64_t offset, const uint8_t* payload, uint32_t length,
                      uint8_t readBack[4]);
    void AnswerCommand(const uint8_t* command, uint32_t length);
    std::vector<uint8_t> Frame(uint32_t sourceNode, uint32_t generation,
                               const std::vector<uint8_t>& frame, uint32_t card = kCard);
    void QueueLocked(std::vector<uint8_t> event);
    void QueueLater(std::chrono::milliseconds delay, std::vector<uint8_t> event);
    void Schedule(std::chrono::milliseconds delay, Timer::Kind kind);
    std::vector<uint8_t> BusResetEventLocked();
    void Timers();

    // The FireWire card the node is on, as GET_INFO and REQUEST2 name it.
    static constexpr uint32_t kCard = 0;

    EmulatedBus& bus_;
    devsim::DeviceModel& model_;
    std::mutex mutex_;
    std::unique_ptr<PtyReadiness> pty_;
    std::deque<std::vector<uint8_t>> events_;
    uint64_t session_ = 0;
    uint32_t nodeID_;
    const uint64_t guid_;
    uint32_t generation_;  // the node's, as GET_INFO tells it
    bool onBus_ = true;
    bool shutdown_ = false;
    bool resetEventPending_ = false;  // the kernel's work that sends it has not run yet
    uint64_t busResetClosure_ = 0;
    uint32_t clientVersion_ = 0;
    bool fcpAllocated_ = false;
    uint64_t fcpClosure_ = 0;
    uint32_t nextHandle_ = 1;
    uint64_t requests_ = 0;
    uint64_t calls_ = 0;
    uint64_t emptyReads_ = 0;
    uint64_t unanswered_ = 0;

    std::chrono::milliseconds interimDelay_{-1};
    bool strayFrames_ = false;
    std::chrono::milliseconds answerDelay_{0};
    std::chrono::milliseconds responseDelay_{0};
    int failures_ = 0;
    uint32_t failureRcode_ = 0;

    std::vector<Timer> timers_;
    std::condition_variable timersChanged_;
    bool stopping_ = false;
    std::thread timerThread_;
};

}  // namespace testbed
