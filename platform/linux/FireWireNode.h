#pragma once
// One FireWire node reached through the kernel's character device (/dev/fwN): quadlet reads
// and writes, block writes, and AV/C commands over FCP.
//
// A reader thread per node waits in poll on the fd and takes the kernel's events, one read per
// wake-up: the kernel's read() sleeps on an empty queue whatever O_NONBLOCK says, so a read
// that poll did not announce could never be woken. The events are bus resets (the node id and
// the generation every request must carry), the responses to our requests (matched by a
// closure id of our own, so a response that comes after its caller gave up is dropped instead
// of completing a later request) and the writes to our FCP response register (taken as the
// answer only from this node, on its card, in this generation, matching the command sent).
// Calls are synchronous and may come from any thread; AV/C commands go one at a time.
//
// A bus reset fails with a stale generation only the requests not yet sent; a request the
// device already acknowledged waits for an answer that the reset has lost, and the kernel
// would end it only at the split timeout. So once the node knows a newer generation (from the
// reset's event, or from the kernel after a request failed for a stale one), every request of
// an older one still waiting is sent again at once in the new one, under a new closure id,
// and the old one's late answer is dropped. An AV/C command still waiting for its answer
// frame is sent again too, unless the device has answered it (INTERIM or final); when the
// first send may have reached the device, the next command waits a moment for a second
// answer. A frame stamped one generation ahead of what the kernel tells may be the kernel
// catching up: the reader asks the kernel for a short while before judging it.
//
// A newer generation is not proof that the node answers. A node is unreachable when the
// kernel keeps it in its old generation (its cable pulled; the kernel drops it after a grace
// of two seconds), or when a request gets no acknowledgement in a generation in which the node
// has answered nothing yet (it was switched off while its PHY keeps repeating; the kernel
// moves its generation at every reset until it drops it). It then answers kFWANoDevice
// without waiting out any timeout, and is taken back only when a read of its config ROM
// header completes: one is sent when a request got no acknowledgement, and again at every
// newer generation the node learns of while unreachable (from a reset's event, or from the
// kernel when a call comes). A removed node (the fd hangs up, or a call fails with ENODEV)
// makes every call fail with kFWANoDevice from then on.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FWAUserLib.h"
#include "platform/linux/FireWireEvents.h"

namespace platform {

class FireWireNode {
  public:
    class Listener {
      public:
        virtual ~Listener() = default;
        // The node's generation or node id changed (from a bus reset event, or learnt from the
        // kernel after a request failed for a stale generation). cameBack: the node was
        // unreachable and a read of its config ROM has completed since, as when its cable was
        // pulled and plugged back before the kernel dropped it; the device may have lost power
        // meanwhile. On the reader thread or a caller's.
        virtual void NodeBusReset(FireWireNode& node, bool cameBack) = 0;
        // The node was removed. On the reader thread.
        virtual void NodeGone(FireWireNode& node) = 0;
    };

    struct State {
        uint32_t nodeID = 0;
        uint32_t generation = 0;
        // False from the moment the node was found not to answer (its generation frozen, or
        // no acknowledgement in a new one) until a read of its config ROM completes.
        bool reachable = true;
        // Generations are 8 bits on the wire: 0 follows 255.
        static bool IsNewer(uint32_t generation, uint32_t than);
        bool gone = false;
    };

    // Opens the node and starts its reader. Null with the errno in *error when the fd cannot
    // be opened or is not a FireWire node of the ABI this speaks.
    static std::unique_ptr<FireWireNode> Open(const std::string& devnode, Listener* listener,
                                              int* error);
    ~FireWireNode();
    FireWireNode(const FireWireNode&) = delete;
    FireWireNode& operator=(const FireWireNode&) = delete;

    const std::string& Devnode() const { return devnode_; }
    // The GUID in the node's config ROM, 0 when the ROM holds none.
    uint64_t Guid() const { return guid_; }
    State Current();

    FWAStatus ReadQuadlet(uint64_t offset, uint8_t busBytes[4]);
    FWAStatus WriteQuadlet(uint64_t offset, const uint8_t busBytes[4]);
    FWAStatus WriteBlock(uint64_t offset, const uint8_t* data, uint32_t length);
    // *responseLength: the buffer's size on entry, the bytes written on return; a longer
    // response is cut short. Frames and commands are at most 512 bytes.
    FWAStatus ExecuteAVC(const uint8_t* command, uint32_t commandLength, uint8_t* response,
                         uint32_t* responseLength);

  private:
    struct Pending {
        uint32_t generation = 0;  // sent in
        bool done = false;
        // Not answered, and the node knows a newer generation: the answer is lost.
        bool overtaken = false;
        int error = 0;  // the errno of a request the kernel did not take
        uint32_t rcode = 0;
        uint8_t data[4] = {};
        uint32_t length = 0;
    };
    // The AV/C command waiting for its response frame.
    struct FcpWait {
        bool active = false;
        uint8_t header[6] = {};
        size_t headerBytes = 0;
        std::vector<uint8_t> frame;
        bool answered = false;
        bool interim = false;
        bool heard = false;  // a frame of the device answered it, INTERIM or final
        bool maybeTwice = false;  // sent again after a send that may have reached the device
    };

    FireWireNode(std::string devnode, int fd, int wakeRead, int wakeWrite, Listener* listener);
    bool Start(int* error);

    // One transaction, sent again in the new generation when a bus reset came between.
    // commandSentIn: the write of the AV/C command waiting in fcp_, which is not sent again
    // once the device answered the command; set to the generation the write completed in.
    FWAStatus Transaction(uint32_t tcode, uint64_t offset, const uint8_t* payload, uint32_t length,
                          uint8_t* readBack, uint32_t* commandSentIn = nullptr);
    // Sends the request once in `generation` and waits for the kernel's response event.
    Pending SendOnce(uint32_t generation, uint32_t tcode, uint64_t offset, const uint8_t* payload,
                     uint32_t length);
    // Asks the kernel for the node's generation and id, and takes them when they are newer.
    // False when the node is gone.
    bool AskKernel();
    // After a request sent in `sentIn` failed for a stale generation: whether the kernel knows
    // the node in a newer one, waiting a short while for it. False: the node is off the bus.
    bool AwaitNewGeneration(uint32_t sentIn);
    void MarkGone();
    bool KnowsNewerThan(uint32_t generation);
    // A request sent in `generation` got no acknowledgement: when the node has not answered
    // anything in that generation, it is off (marked unreachable, and probed). Whether it is.
    bool NoAckMeansOff(uint32_t generation);
    // Sends a read of the config ROM header in the current generation; its response, taken by
    // the reader, makes an unreachable node reachable again when it completes.
    void Probe();
    void TakeProbeResponse(const FireWireEvent& event);
    // Waits, with the lock held, for the answer frame of the command written in `sentIn`;
    // true when a newer generation came before any frame of the device: the command is to be
    // sent again.
    bool WaitForAnswer(std::unique_lock<std::mutex>& lock, uint32_t sentIn);

    void ReadEvents();
    void Take(const FireWireEvent& event);
    void TakeBusReset(uint32_t nodeID, uint32_t generation);
    void TakeFcpFrame(const FireWireEvent& event);
    // Takes a frame as the answer (or INTERIM) of the command waiting, or of the one given up
    // on; false when it is neither's.
    bool TakeAnswerLocked(const FireWireEvent& event, std::vector<uint8_t> frame);
    static bool Matches(const FcpWait& wait, const std::vector<uint8_t>& frame);

    const std::string devnode_;
    const int fd_;
    const int wakeRead_;
    const int wakeWrite_;
    Listener* const listener_;
    uint64_t guid_ = 0;
    uint32_t card_ = 0;  // the machine's FireWire card the node is on
    uint32_t fcpHandle_ = 0;
    bool fcpAllocated_ = false;

    std::mutex mutex_;
    std::condition_variable changed_;
    State state_;
    uint64_t nextClosure_ = 1;
    std::map<uint64_t, Pending> pending_;
    // The generation in which the node last answered a request (a response of its own, not
    // one the kernel made up), and whether it has answered at all.
    uint32_t answeredIn_ = 0;
    bool answeredOnce_ = false;
    uint64_t probeClosure_ = 0;  // the read of the ROM header in flight, 0 when none
    uint32_t probeGeneration_ = 0;
    // The reader waits for the kernel to know the generation of a frame that came ahead of it.
    bool judgingFrame_ = false;
    FcpWait fcp_;
    // The command last given up on, which the device may still answer.
    FcpWait late_;
    std::chrono::steady_clock::time_point lateUntil_{};

    std::mutex avcMutex_;  // one AV/C command at a time
    std::thread reader_;
};

// What a kernel response code means to the transport; the table is in the .cpp.
FWAStatus StatusOfRcode(uint32_t rcode);

}  // namespace platform
