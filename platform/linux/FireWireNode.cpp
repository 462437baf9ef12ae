#include "platform/linux/FireWireNode.h"

#include <fcntl.h>
#include <linux/firewire-cdev.h>
#include <linux/firewire-constants.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

// Kernels from 6.5 send other event types to clients that ask for a later ABI.
constexpr uint32_t kAbiVersion = 4;

constexpr uint64_t kFcpCommandAddress = 0xFFFFF0000B00ULL;
constexpr uint64_t kFcpResponseAddress = 0xFFFFF0000D00ULL;
// The first quadlet of the node's config ROM: every node's link answers a read of it, and
// reading it changes nothing.
constexpr uint64_t kConfigRomHeaderAddress = 0xFFFFF0000400ULL;
constexpr uint32_t kFcpRegionBytes = 0x200;
constexpr uint32_t kMaxFrameBytes = kFcpRegionBytes;

// AV/C frame: byte 0 the ctype or response code, 1 the subunit, 2 the opcode, and for a
// vendor-dependent command 3-5 the company id.
constexpr uint8_t kOpcodeVendorDependent = 0x00;
constexpr uint8_t kFirstResponseCode = 0x08;
constexpr uint8_t kResponseInterim = 0x0F;

// The kernel answers every request it sent: with the device's response, or with "cancelled"
// once the split timeout has passed. That is 2 s unless a node sets it otherwise, from 0.1 to
// 3 s (core-card.c, core-transaction.c). Our own deadline outlasts the longest, so a request is
// given up on only when the kernel never answers it, and no request of ours is left
// outstanding when the fd is closed (close waits for those).
constexpr auto kLongestSplitTimeout = std::chrono::milliseconds(3000);
constexpr auto kTransactionDeadline = kLongestSplitTimeout + std::chrono::milliseconds(500);
// A request caught by a bus reset is sent again in the new generation, which the kernel knows
// as soon as the reset is handled, before the reset's event is read: one refused for a stale
// generation, and one sent whose answer the reset lost (the responder drops its pending
// transactions, and the kernel would wait out the split timeout for it). Resets come in
// bursts (a cable plugged makes several); a request caught by this many in a row is left to
// the caller to retry.
constexpr int kResendsAfterReset = 8;
// How long the kernel may take to know the node in the new generation, and how often it is
// asked meanwhile. A node it still keeps in the old one after this is off the bus.
constexpr auto kNewGenerationWait = std::chrono::milliseconds(50);
constexpr auto kNewGenerationAsk = std::chrono::milliseconds(5);
// A device answers an AV/C command at once, or says INTERIM and answers later.
constexpr auto kFirstAnswerDeadline = std::chrono::milliseconds(200);
constexpr auto kAfterInterimDeadline = std::chrono::milliseconds(2000);
// How long after a command was given up on the device may still answer it.
constexpr auto kLateAnswerWindow = std::chrono::milliseconds(500);
// How long after a command sent again across a reset the device may still answer the first
// one too, as fast as it answers.
constexpr auto kDuplicateAnswerWindow = kFirstAnswerDeadline;

// What each response code of the kernel becomes. Transient codes are retried by the
// transport; the others close the device.
struct RcodeMeaning {
    uint32_t rcode;
    FWAStatus status;
};
constexpr RcodeMeaning kRcodes[] = {
    {RCODE_COMPLETE, kFWASuccess},
    {RCODE_GENERATION, kFWABusReset},  // sent in a stale generation: bus resets kept coming
    {RCODE_BUSY, kFWATimeout},         // the node kept answering busy
    {RCODE_CANCELLED, kFWATimeout},    // no response within the split timeout
    {RCODE_NO_ACK, kFWATimeout},       // nobody acknowledged the request
    // The card ran out of transaction labels (shared with the kernel's drivers), or a DMA fault.
    {RCODE_SEND_ERROR, kFWATimeout},
    {RCODE_CONFLICT_ERROR, kFWATimeout},     // "try later"
    {RCODE_DATA_ERROR, kFWATimeout},         // a CRC error on the way
    {RCODE_TYPE_ERROR, kFWAUnsupported},     // the node does not take this kind of request
    {RCODE_ADDRESS_ERROR, kFWABadArgument},  // nothing there to read or write
};

FWAStatus StatusOfErrno(int error) {
    switch (error) {
        case ENODEV: return kFWANoDevice;
        case EINVAL:
        case EFAULT: return kFWABadArgument;
        default: return kFWANotResponding;
    }
}

// An AV/C frame has 0 in the top four bits of its first byte (other FCP protocols share the
// register), and a response code from 0x08 in the low four.
bool IsAVCResponse(const std::vector<uint8_t>& frame) {
    return !frame.empty() && (frame[0] & 0xF0) == 0 && (frame[0] & 0x0F) >= kFirstResponseCode;
}

// Whether a response code is the node's own answer or acknowledgement, not one the kernel
// made up (stale generation, no acknowledgement, split timeout, a send error): the node
// answered in that generation.
bool IsTheNodesAnswer(uint32_t rcode) {
    return rcode < RCODE_SEND_ERROR || rcode == RCODE_BUSY;
}

}  // namespace

// A response frame answers the command whose subunit, opcode and (vendor-dependent) company
// id it repeats.
bool FireWireNode::Matches(const FcpWait& wait, const std::vector<uint8_t>& frame) {
    return frame.size() >= wait.headerBytes &&
           std::equal(wait.header + 1, wait.header + wait.headerBytes, frame.begin() + 1);
}

bool FireWireNode::State::IsNewer(uint32_t generation, uint32_t than) {
    const uint32_t ahead = (generation - than) & 0xFF;
    return ahead != 0 && ahead < 0x80;
}

FWAStatus StatusOfRcode(uint32_t rcode) {
    for (const RcodeMeaning& meaning : kRcodes)
        if (meaning.rcode == rcode) return meaning.status;
    return kFWANotResponding;
}

// --- Opening and closing ---------------------------------------------------------------------

std::unique_ptr<FireWireNode> FireWireNode::Open(const std::string& devnode, Listener* listener,
                                                 int* error) {
    int unused;
    if (!error) error = &unused;
    *error = 0;
    const int fd = ::open(devnode.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = errno;
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<FireWireNode> node(new FireWireNode(devnode, fd, wake[0], wake[1], listener));
    if (!node->Start(error)) return nullptr;
    return node;
}

FireWireNode::FireWireNode(std::string devnode, int fd, int wakeRead, int wakeWrite,
                           Listener* listener)
    : devnode_(std::move(devnode)), fd_(fd), wakeRead_(wakeRead), wakeWrite_(wakeWrite),
      listener_(listener) {}

bool FireWireNode::Start(int* error) {
    uint32_t rom[256] = {};
    fw_cdev_event_bus_reset reset{};
    fw_cdev_get_info info{};
    info.version = kAbiVersion;
    info.rom = reinterpret_cast<uintptr_t>(rom);
    info.rom_length = sizeof rom;
    info.bus_reset = reinterpret_cast<uintptr_t>(&reset);
    if (::ioctl(fd_, FW_CDEV_IOC_GET_INFO, &info) != 0) {
        *error = errno == ENOTTY ? ENODEV : errno;
        return false;
    }
    if (info.version < kAbiVersion) {
        *error = ENOTSUP;
        return false;
    }
    const size_t quadlets = std::min<size_t>(info.rom_length, sizeof rom) / 4;
    if (!ConfigRomGuid(rom, quadlets, &guid_)) guid_ = 0;
    state_.nodeID = reset.node_id;
    state_.generation = reset.generation;
    card_ = info.card;

    // Frames from the device come to our FCP response register; it must be ours before any
    // command goes out.
    fw_cdev_allocate allocate{};
    allocate.offset = kFcpResponseAddress;
    allocate.length = kFcpRegionBytes;
    allocate.region_end = kFcpResponseAddress + kFcpRegionBytes;
    if (::ioctl(fd_, FW_CDEV_IOC_ALLOCATE, &allocate) == 0) {
        fcpHandle_ = allocate.handle;
        fcpAllocated_ = true;
    }
    reader_ = std::thread([this] { ReadEvents(); });
    return true;
}

FireWireNode::~FireWireNode() {
    if (reader_.joinable()) {
        const char byte = 1;
        (void)!::write(wakeWrite_, &byte, 1);
        reader_.join();
    }
    if (fcpAllocated_) {
        fw_cdev_deallocate deallocate{};
        deallocate.handle = fcpHandle_;
        ::ioctl(fd_, FW_CDEV_IOC_DEALLOCATE, &deallocate);
    }
    ::close(fd_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

FireWireNode::State FireWireNode::Current() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void FireWireNode::MarkGone() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_.gone) return;
        state_.gone = true;
    }
    changed_.notify_all();
}

// --- Requests --------------------------------------------------------------------------------

FWAStatus FireWireNode::Transaction(uint32_t tcode, uint64_t offset, const uint8_t* payload,
                                    uint32_t length, uint8_t* readBack, uint32_t* commandSentIn) {
    // The command reached the device when a frame of its answer came, whatever became of the
    // write's own response.
    const auto commandHeard = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        return commandSentIn && fcp_.heard;
    };
    for (int resends = 0;; ++resends) {
        uint32_t generation;
        bool reachable;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (state_.gone) return kFWANoDevice;
            generation = state_.generation;
            reachable = state_.reachable;
        }
        // Unreachable until a read of its ROM completes; a newer generation learnt here sends
        // that read.
        if (!reachable) {
            if (!AskKernel()) return kFWANoDevice;
            std::lock_guard<std::mutex> lock(mutex_);
            if (!state_.reachable) return kFWANoDevice;
            generation = state_.generation;
        }
        const Pending result = SendOnce(generation, tcode, offset, payload, length);
        if (result.error) return StatusOfErrno(result.error);
        if (commandSentIn) *commandSentIn = generation;
        const bool again = resends < kResendsAfterReset;
        if (result.overtaken) {
            if (commandHeard()) return kFWASuccess;
            // The write may have reached the device, which may then answer twice.
            if (commandSentIn) {
                std::lock_guard<std::mutex> lock(mutex_);
                fcp_.maybeTwice = true;
            }
            if (again) continue;
            return kFWABusReset;
        }
        if (result.rcode == RCODE_GENERATION && again) {
            if (AwaitNewGeneration(generation)) {
                if (commandHeard()) return kFWASuccess;
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (state_.generation == generation) state_.reachable = false;
            }
            return kFWANoDevice;
        }
        if (!result.done) {
            std::lock_guard<std::mutex> lock(mutex_);
            return state_.gone ? kFWANoDevice : kFWATimeout;
        }
        if (result.rcode == RCODE_NO_ACK) {
            // Caught by a reset, which may have been what kept it from an acknowledgement.
            if (again && KnowsNewerThan(generation)) continue;
            if (NoAckMeansOff(generation)) return kFWANoDevice;
        }
        if (readBack && result.rcode == RCODE_COMPLETE) {
            if (result.length < 4) return kFWANotResponding;
            std::memcpy(readBack, result.data, 4);
        }
        return StatusOfRcode(result.rcode);
    }
}

bool FireWireNode::KnowsNewerThan(uint32_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    return State::IsNewer(state_.generation, generation);
}

bool FireWireNode::NoAckMeansOff(uint32_t generation) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Once the node has answered in a generation, a missing acknowledgement is a
        // transient fault of the bus.
        if (answeredOnce_ && answeredIn_ == generation) return false;
        if (state_.generation == generation) state_.reachable = false;
    }
    // A node that missed one acknowledgement but is there is taken back at once.
    Probe();
    return true;
}

void FireWireNode::Probe() {
    uint32_t generation;
    uint64_t closure;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (state_.gone || state_.reachable) return;
        generation = state_.generation;
        // The read of an older generation, whose answer may be lost, is dropped.
        closure = nextClosure_++;
        probeClosure_ = closure;
        probeGeneration_ = generation;
    }
    fw_cdev_send_request request{};
    request.tcode = TCODE_READ_QUADLET_REQUEST;
    request.length = 4;
    request.offset = kConfigRomHeaderAddress;
    request.closure = closure;
    request.generation = generation;
    if (::ioctl(fd_, FW_CDEV_IOC_SEND_REQUEST, &request) == 0) return;
    const int error = errno;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (probeClosure_ == closure) probeClosure_ = 0;
    }
    if (error == ENODEV) MarkGone();
}

void FireWireNode::TakeProbeResponse(const FireWireEvent& event) {
    bool cameBack = false;
    bool stale = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        probeClosure_ = 0;
        if (event.rcode == RCODE_COMPLETE && probeGeneration_ == state_.generation &&
            !state_.reachable && !state_.gone) {
            state_.reachable = true;
            answeredOnce_ = true;
            answeredIn_ = probeGeneration_;
            cameBack = true;
        }
        stale = event.rcode == RCODE_GENERATION;
    }
    if (cameBack) {
        changed_.notify_all();
        if (listener_) listener_->NodeBusReset(*this, true);
    } else if (stale) {
        // Sent in a generation already gone: a newer one the kernel knows sends the read again.
        AskKernel();
    }
}

FireWireNode::Pending FireWireNode::SendOnce(uint32_t generation, uint32_t tcode, uint64_t offset,
                                             const uint8_t* payload, uint32_t length) {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t closure = nextClosure_++;
    pending_[closure] = Pending{};
    pending_[closure].generation = generation;

    fw_cdev_send_request request{};
    request.tcode = tcode;
    request.length = length;
    request.offset = offset;
    request.closure = closure;
    request.data = payload ? reinterpret_cast<uintptr_t>(payload) : 0;
    request.generation = generation;
    lock.unlock();
    const int sent = ::ioctl(fd_, FW_CDEV_IOC_SEND_REQUEST, &request);
    const int sendError = errno;
    lock.lock();
    if (sent != 0) {
        pending_.erase(closure);
        lock.unlock();
        if (sendError == ENODEV) MarkGone();
        Pending failed;
        failed.done = true;
        failed.error = sendError;
        return failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + kTransactionDeadline;
    const auto overtaken = [&] { return State::IsNewer(state_.generation, generation); };
    changed_.wait_until(lock, deadline,
                        [&] { return pending_[closure].done || state_.gone || overtaken(); });
    Pending result = pending_[closure];
    result.overtaken = !result.done && !state_.gone && overtaken();
    // A response that comes later finds no entry and is dropped.
    pending_.erase(closure);
    return result;
}

bool FireWireNode::AskKernel() {
    fw_cdev_event_bus_reset reset{};
    fw_cdev_get_info info{};
    info.version = kAbiVersion;
    info.bus_reset = reinterpret_cast<uintptr_t>(&reset);
    if (::ioctl(fd_, FW_CDEV_IOC_GET_INFO, &info) != 0) {
        if (errno == ENODEV) MarkGone();
        return errno != ENODEV;
    }
    TakeBusReset(reset.node_id, reset.generation);
    return true;
}

bool FireWireNode::AwaitNewGeneration(uint32_t sentIn) {
    const auto deadline = std::chrono::steady_clock::now() + kNewGenerationWait;
    for (;;) {
        if (!AskKernel()) return false;
        std::unique_lock<std::mutex> lock(mutex_);
        // The reset's event, read meanwhile, tells the same.
        const auto moved = [&] { return state_.gone || State::IsNewer(state_.generation, sentIn); };
        if (moved()) return !state_.gone;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (changed_.wait_for(lock, kNewGenerationAsk, moved)) return !state_.gone;
    }
}

FWAStatus FireWireNode::ReadQuadlet(uint64_t offset, uint8_t busBytes[4]) {
    return Transaction(TCODE_READ_QUADLET_REQUEST, offset, nullptr, 4, busBytes);
}

FWAStatus FireWireNode::WriteQuadlet(uint64_t offset, const uint8_t busBytes[4]) {
    return Transaction(TCODE_WRITE_QUADLET_REQUEST, offset, busBytes, 4, nullptr);
}

FWAStatus FireWireNode::WriteBlock(uint64_t offset, const uint8_t* data, uint32_t length) {
    if (!data || length == 0 || length > kMaxFrameBytes) return kFWABadArgument;
    return Transaction(TCODE_WRITE_BLOCK_REQUEST, offset, data, length, nullptr);
}

FWAStatus FireWireNode::ExecuteAVC(const uint8_t* command, uint32_t commandLength,
                                   uint8_t* response, uint32_t* responseLength) {
    if (!command || commandLength < 4 || commandLength > kMaxFrameBytes || !responseLength ||
        (*responseLength && !response))
        return kFWABadArgument;
    if (!fcpAllocated_) return kFWAUnsupported;
    std::lock_guard<std::mutex> one(avcMutex_);
    std::unique_lock<std::mutex> lock(mutex_);
    // A command given up on is still the device's until it answers: one at a time means not
    // sending the next one before that answer, or before the device has surely dropped it.
    changed_.wait_until(lock, lateUntil_, [&] { return !late_.active || state_.gone; });
    late_ = FcpWait{};
    // Registered before the command goes out, so an answer as fast as it can be is still seen.
    fcp_ = FcpWait{};
    fcp_.active = true;
    fcp_.headerBytes = command[2] == kOpcodeVendorDependent && commandLength >= 6 ? 6 : 3;
    std::copy(command, command + fcp_.headerBytes, fcp_.header);
    lock.unlock();

    const uint32_t tcode =
        commandLength == 4 ? TCODE_WRITE_QUADLET_REQUEST : TCODE_WRITE_BLOCK_REQUEST;
    for (int resends = 0;; ++resends) {
        uint32_t sentIn = 0;
        const FWAStatus sent =
            Transaction(tcode, kFcpCommandAddress, command, commandLength, nullptr, &sentIn);
        lock.lock();
        if (sent != kFWASuccess) {
            fcp_ = FcpWait{};
            return sent;
        }
        if (!WaitForAnswer(lock, sentIn) || resends == kResendsAfterReset) break;
        // A newer generation and no frame of the device: the reset lost the command or its
        // answer. Sent again at once; the first one's answer may still come, and is taken
        // for this one, being the same.
        fcp_.maybeTwice = true;
        lock.unlock();
    }
    FcpWait done = std::move(fcp_);
    fcp_ = FcpWait{};
    if (state_.gone) return kFWANoDevice;
    if (!done.answered) {
        late_ = done;
        lateUntil_ = std::chrono::steady_clock::now() + kLateAnswerWindow;
        return kFWATimeout;
    }
    if (done.maybeTwice) {
        // The device may answer both sends: the second answer is not the next command's.
        late_ = done;
        lateUntil_ = std::chrono::steady_clock::now() + kDuplicateAnswerWindow;
    }
    const uint32_t n =
        std::min<uint32_t>(*responseLength, static_cast<uint32_t>(done.frame.size()));
    if (n) std::memcpy(response, done.frame.data(), n);
    *responseLength = n;
    return kFWASuccess;
}

bool FireWireNode::WaitForAnswer(std::unique_lock<std::mutex>& lock, uint32_t sentIn) {
    // A frame the reader is still judging may be the answer, of the new generation.
    const auto lost = [&] {
        return !fcp_.heard && !judgingFrame_ && State::IsNewer(state_.generation, sentIn);
    };
    auto deadline = std::chrono::steady_clock::now() + kFirstAnswerDeadline;
    for (;;) {
        const bool woke = changed_.wait_until(lock, deadline, [&] {
            return fcp_.answered || fcp_.interim || state_.gone || lost();
        });
        if (!woke || state_.gone || fcp_.answered) return false;
        if (lost()) return true;
        // INTERIM: the device will answer later.
        fcp_.interim = false;
        deadline = std::chrono::steady_clock::now() + kAfterInterimDeadline;
    }
}

// --- The reader ------------------------------------------------------------------------------

void FireWireNode::ReadEvents() {
    // One read returns one event, cut to the buffer: it holds the largest, a write of a whole
    // FCP frame to our region.
    std::vector<uint8_t> buffer(sizeof(fw_cdev_event_request2) + kFcpRegionBytes + 64);
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) return;
        // The kernel's read sleeps on an empty queue, O_NONBLOCK or not: read once for each
        // time poll says an event is there, then wait in poll again, where a wake-up reaches
        // this thread. Events queued before a removal are still read, then ENODEV comes.
        if (fds[0].revents & POLLIN) {
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            if (got > 0) {
                Take(ParseFireWireEvent(buffer.data(), static_cast<size_t>(got)));
                continue;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            break;  // ENODEV, or an end of file: the node has been removed
        }
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
    }
    MarkGone();
    if (listener_) listener_->NodeGone(*this);
}

void FireWireNode::Take(const FireWireEvent& event) {
    switch (event.kind) {
        case FireWireEvent::Kind::BusReset: TakeBusReset(event.nodeID, event.generation); break;
        case FireWireEvent::Kind::Response: {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (event.closure != 0 && event.closure == probeClosure_) {
                    lock.unlock();
                    TakeProbeResponse(event);
                    return;
                }
                auto it = pending_.find(event.closure);
                if (it == pending_.end()) return;  // its caller gave up, or sent it again
                if (IsTheNodesAnswer(event.rcode)) {
                    answeredOnce_ = true;
                    answeredIn_ = it->second.generation;
                }
                it->second.done = true;
                it->second.rcode = event.rcode;
                it->second.length = std::min<uint32_t>(event.length, 4);
                std::memcpy(it->second.data, event.data, it->second.length);
            }
            changed_.notify_all();
            break;
        }
        case FireWireEvent::Kind::Request:
            TakeFcpFrame(event);
            // The kernel keeps the request until it is answered, even one it already
            // acknowledged for us.
            {
                fw_cdev_send_response answer{};
                answer.rcode = RCODE_COMPLETE;
                answer.handle = event.handle;
                ::ioctl(fd_, FW_CDEV_IOC_SEND_RESPONSE, &answer);
            }
            break;
        case FireWireEvent::Kind::Other:
        case FireWireEvent::Kind::Malformed: break;
    }
}

void FireWireNode::TakeBusReset(uint32_t nodeID, uint32_t generation) {
    bool reachable;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An event of a generation already learnt from the kernel says nothing new.
        if (!State::IsNewer(generation, state_.generation)) return;
        state_.nodeID = nodeID;
        state_.generation = generation;
        reachable = state_.reachable;
    }
    // Wakes the requests of older generations, whose answers the reset lost.
    changed_.notify_all();
    // A node switched off keeps getting new generations: only a read that completes in one
    // takes it back.
    if (!reachable) {
        Probe();
        return;
    }
    if (listener_) listener_->NodeBusReset(*this, false);
}

void FireWireNode::TakeFcpFrame(const FireWireEvent& event) {
    if (event.offset != kFcpResponseAddress || event.length == 0 || event.length > kFcpRegionBytes)
        return;
    if (event.tcode != TCODE_WRITE_BLOCK_REQUEST && event.tcode != TCODE_WRITE_QUADLET_REQUEST)
        return;
    std::vector<uint8_t> frame(event.data, event.data + event.length);
    bool ahead;
    uint32_t known;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        known = state_.generation;
        // The frame's generation is stamped as it arrives, which can be a moment before the
        // kernel has handled the reset: one generation ahead, from this node's card, is the
        // kernel catching up.
        ahead = event.card == card_ && ((event.generation - known) & 0xFF) == 1;
        judgingFrame_ = ahead;
    }
    if (ahead) {
        AwaitNewGeneration(known);
    } else {
        std::unique_lock<std::mutex> lock(mutex_);
        if (State::IsNewer(event.generation, state_.generation)) {
            lock.unlock();
            AskKernel();
        }
    }
    bool taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        judgingFrame_ = false;
        taken = TakeAnswerLocked(event, std::move(frame));
    }
    // A command waiting while this frame was judged may now be found lost.
    if (taken || ahead) changed_.notify_all();
}

bool FireWireNode::TakeAnswerLocked(const FireWireEvent& event, std::vector<uint8_t> frame) {
    // Every client gets every frame written there, from any node on any of the machine's
    // FireWire cards: only the answer of this node, on its card, in this generation, to the
    // command sent now is ours.
    if (event.card != card_ || event.sourceNodeID != state_.nodeID ||
        event.generation != state_.generation || !IsAVCResponse(frame))
        return false;
    if (late_.active && Matches(late_, frame)) {
        if (frame[0] != kResponseInterim) late_ = FcpWait{};
        return true;
    }
    if (!fcp_.active || fcp_.answered || !Matches(fcp_, frame)) return false;
    fcp_.heard = true;
    if (frame[0] == kResponseInterim) {
        fcp_.interim = true;
    } else {
        fcp_.frame = std::move(frame);
        fcp_.answered = true;
    }
    return true;
}

}  // namespace platform
