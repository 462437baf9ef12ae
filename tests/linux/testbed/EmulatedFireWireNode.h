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
// - a read may be acknowledged pending and answered a little later (AnswerReadsAfter): a bus
//   reset before the answer loses it (the responder drops its pending transactions, and
//   nothing cancels the kernel's transaction at a reset), and the kernel ends the read with
//   0x11 at the split timeout (core-transaction.c, split_transaction_timeout_callback);
// - a read of the config ROM is answered by the node's link, whatever the device does;
// - a frame the device writes is stamped with the generation the card is in as it arrives
//   (ohci.c, request_generation), which the node's generation may follow a moment later;
// - a node that leaves the bus keeps its generation and hears nothing until the kernel shuts
//   it down (POLLHUP, queued events still readable, then ENODEV), or until it comes back:
//   its ROM is read again after half a second and one bus reset event, in the current
//   generation, tells the client;
// - a node switched off whose PHY keeps repeating loses its link (core-device.c,
//   fw_node_event, FW_NODE_LINK_OFF): it keeps the generation and id it had before that reset
//   and hears no event from then on; every later reset moves its generation and id silently
//   (FW_NODE_UPDATED of a device that is gone), and a request in its generation gets no
//   acknowledgement (0x14; ohci.c, handle_at_packet). The kernel shuts it down two seconds
//   after the switch-off, and again two seconds later for as long as a reset came within the
//   last two (fw_device_shutdown); it never revives it: switched on again after that, the
//   device is a new node. (Switched on within those seconds, the kernel creates no node for
//   it until its link goes off and on again; that is not played here.)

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
    // `eventDelay`, unless an event of an earlier reset is still to come. The nodes take the
    // new generation (GET_INFO tells it) after `kernelLag`: the card has it at once.
    void Reset(std::chrono::milliseconds eventDelay = std::chrono::milliseconds(1),
               std::chrono::milliseconds kernelLag = std::chrono::milliseconds(0));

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
    // How long after the last reset the kernel shuts a node down that went (core-device.c).
    static constexpr std::chrono::milliseconds kShutdownDelay{2000};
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
    // Switched off, its PHY still on the bus: the bus resets, and the link goes off.
    void SwitchOff();
    // After a switch-off: waits until the kernel has shut the node down.
    void AwaitShutdown();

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
    // From now on every read is acknowledged pending and answered after `delay` (0: at once).
    void AnswerReadsAfter(std::chrono::milliseconds delay);
    // Once the next read is acknowledged, the bus resets `count` times, `every` apart.
    void ResetDuringNextRead(int count, std::chrono::milliseconds every);
    // Once the next AV/C command is written, the bus resets `count` times, `every` apart.
    void ResetDuringNextCommand(int count, std::chrono::milliseconds every);
    // The next AV/C answer comes just after a bus reset that gives the node `newNodeID`,
    // stamped with the card's new generation, which the node takes `kernelLag` later.
    void AnswerAheadOfTheKernel(uint32_t newNodeID, std::chrono::milliseconds kernelLag);
    // The next `count` transactions end with `rcode` instead of reaching the device.
    void FailNextTransactions(int count, uint32_t rcode);

    // --- What the client did ---------------------------------------------------------------
    uint64_t Requests();            // SEND_REQUEST calls
    uint64_t Commands();            // AV/C commands that reached the device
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
        // Answer: a read's response, which a reset loses. Frame: an AV/C answer the device
        // writes later. Generation: the kernel takes a reset's generation. Reset: the bus
        // resets. Shutdown: the kernel's shutdown work.
        enum class Kind { Event, BusReset, Return, Answer, Frame, Generation, Reset, Shutdown };
        std::chrono::steady_clock::time_point due;
        Kind kind = Kind::Event;
        std::vector<uint8_t> event;  // Event, Answer; Frame: the AV/C answer
        // Answer: the kernel's 0x11 at the split timeout, should a reset lose the answer.
        std::vector<uint8_t> cancelled;
        std::chrono::steady_clock::time_point cancelledDue{};
        uint32_t generation = 0;  // Generation
        uint32_t nodeID = 0;      // Generation
    };

    // The bus has reset: generation is the bus's new one. With the bus's mutex held.
    void HearReset(uint32_t generation, std::chrono::milliseconds eventDelay,
                   std::chrono::milliseconds kernelLag);
    void TakeGenerationLocked(uint32_t generation, uint32_t nodeID);
    void ScheduleResets(int count, std::chrono::milliseconds every);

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
    void AnswerLater(std::chrono::milliseconds delay, const std::vector<uint8_t>& answer);
    std::vector<uint8_t> BusResetEventLocked();
    // The response event to a request.
    static std::vector<uint8_t> ResponseEvent(uint64_t closure, uint32_t rcode,
                                              const uint8_t* data, uint32_t length);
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
    bool linkOn_ = true;
    bool keepGeneration_ = false;  // the reset of the switch-off leaves the node's generation
    uint32_t nextNodeID_ = 0;      // the id a reset gives the node, 0: the same
    std::chrono::steady_clock::time_point lastReset_{};
    bool shutdown_ = false;
    std::condition_variable shutDown_;
    bool resetEventPending_ = false;  // the kernel's work that sends it has not run yet
    uint64_t busResetClosure_ = 0;
    uint32_t clientVersion_ = 0;
    bool fcpAllocated_ = false;
    uint64_t fcpClosure_ = 0;
    uint32_t nextHandle_ = 1;
    uint64_t requests_ = 0;
    uint64_t commands_ = 0;
    uint64_t calls_ = 0;
    uint64_t emptyReads_ = 0;
    uint64_t unanswered_ = 0;

    std::chrono::milliseconds interimDelay_{-1};
    bool strayFrames_ = false;
    std::chrono::milliseconds answerDelay_{0};
    std::chrono::milliseconds responseDelay_{0};
    int failures_ = 0;
    uint32_t failureRcode_ = 0;
    std::chrono::milliseconds readDelay_{0};
    int resetsDuringRead_ = 0;
    int resetsDuringCommand_ = 0;
    std::chrono::milliseconds resetSpacing_{0};
    bool answerAhead_ = false;
    uint32_t aheadNodeID_ = 0;
    std::chrono::milliseconds aheadLag_{0};

    std::vector<Timer> timers_;
    std::condition_variable timersChanged_;
    bool stopping_ = false;
    std::thread timerThread_;
};

}  // namespace testbed
