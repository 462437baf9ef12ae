#include "tests/linux/testbed/EmulatedFireWireNode.h"

#include <linux/firewire-cdev.h>
#include <linux/firewire-constants.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace testbed {
namespace {

constexpr uint64_t kFcpCommand = 0xFFFFF0000B00ULL;
constexpr uint64_t kFcpResponse = 0xFFFFF0000D00ULL;
constexpr uint32_t kFcpBytes = 0x200;
constexpr uint32_t kKernelAbiVersion = 5;
// Where every node's config ROM is read.
constexpr uint64_t kConfigRom = 0xFFFFF0000400ULL;

constexpr uint8_t kNotImplemented = 0x08;
constexpr uint8_t kRejected = 0x0A;
constexpr uint8_t kInterim = 0x0F;

// What the device's answer becomes on the wire.
uint32_t RcodeOf(FWAStatus status) {
    if (status == kFWASuccess) return RCODE_COMPLETE;
    if (status == kFWATimeout) return RCODE_CANCELLED;
    if (status == kFWABusReset) return RCODE_GENERATION;
    if (status == kFWANoDevice) return RCODE_NO_ACK;
    if (status == kFWAUnsupported) return RCODE_TYPE_ERROR;
    return RCODE_ADDRESS_ERROR;
}

template <class T>
std::vector<uint8_t> Bytes(const T& value, const void* data = nullptr, size_t length = 0) {
    std::vector<uint8_t> bytes(sizeof value + length);
    std::memcpy(bytes.data(), &value, sizeof value);
    if (length) std::memcpy(bytes.data() + sizeof value, data, length);
    return bytes;
}

// The node's config ROM, as GET_INFO gives it (host order): the bus information block with
// the GUID, and an empty root directory.
std::array<uint32_t, 6> ConfigRom(uint64_t guid) {
    return {0x04040000, 0x31333934, 0xE0008000, uint32_t(guid >> 32), uint32_t(guid), 0x00000000};
}

}  // namespace

// --- The bus ---------------------------------------------------------------------------------

void EmulatedBus::Reset(std::chrono::milliseconds eventDelay,
                        std::chrono::milliseconds kernelLag) {
    std::lock_guard<std::mutex> lock(mutex_);
    generation_ = (generation_ + 1) & 0xFF;
    for (EmulatedFireWireNode* node : nodes_) node->HearReset(generation_, eventDelay, kernelLag);
}

void EmulatedBus::Join(EmulatedFireWireNode* node) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(nodes_.begin(), nodes_.end(), node) == nodes_.end()) nodes_.push_back(node);
}

void EmulatedBus::Leave(EmulatedFireWireNode* node) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(nodes_, node);
}

// --- The node --------------------------------------------------------------------------------

EmulatedFireWireNode::EmulatedFireWireNode(EmulatedBus& bus, devsim::DeviceModel& model,
                                           uint32_t nodeID, uint64_t guid)
    : bus_(bus), model_(model), nodeID_(nodeID), guid_(guid), generation_(bus.Generation()) {
    bus_.Join(this);
    timerThread_ = std::thread([this] { Timers(); });
}

EmulatedFireWireNode::~EmulatedFireWireNode() {
    bus_.Leave(this);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    timersChanged_.notify_all();
    timerThread_.join();
}

void EmulatedFireWireNode::SetPty(int master) {
    std::lock_guard<std::mutex> lock(mutex_);
    pty_ = std::make_unique<PtyReadiness>(master);
    pty_->Set(!events_.empty());
}

// --- Events ----------------------------------------------------------------------------------

void EmulatedFireWireNode::QueueLocked(std::vector<uint8_t> event) {
    if (shutdown_) return;
    events_.push_back(std::move(event));
    if (pty_) pty_->Set(true);
}

void EmulatedFireWireNode::QueueLater(std::chrono::milliseconds delay, std::vector<uint8_t> event) {
    Timer timer;
    timer.due = std::chrono::steady_clock::now() + delay;
    timer.event = std::move(event);
    timers_.push_back(std::move(timer));
    timersChanged_.notify_all();
}

void EmulatedFireWireNode::AnswerLater(std::chrono::milliseconds delay,
                                       const std::vector<uint8_t>& answer) {
    Timer timer;
    timer.due = std::chrono::steady_clock::now() + delay;
    timer.kind = Timer::Kind::Frame;
    timer.event = answer;
    timers_.push_back(std::move(timer));
    timersChanged_.notify_all();
}

void EmulatedFireWireNode::Schedule(std::chrono::milliseconds delay, Timer::Kind kind) {
    Timer timer;
    timer.due = std::chrono::steady_clock::now() + delay;
    timer.kind = kind;
    timers_.push_back(std::move(timer));
    timersChanged_.notify_all();
}

void EmulatedFireWireNode::Timers() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (timers_.empty()) {
            timersChanged_.wait(lock);
            continue;
        }
        auto first = std::min_element(timers_.begin(), timers_.end(),
                                      [](const Timer& a, const Timer& b) { return a.due < b.due; });
        // A copy: the timers may grow while this waits, which moves them.
        const auto due = first->due;
        if (std::chrono::steady_clock::now() < due) {
            timersChanged_.wait_until(lock, due);
            continue;
        }
        Timer timer = std::move(*first);
        timers_.erase(first);
        switch (timer.kind) {
            case Timer::Kind::Event: QueueLocked(std::move(timer.event)); break;
            case Timer::Kind::Answer: QueueLocked(std::move(timer.event)); break;
            case Timer::Kind::Frame:
                // Stamped as it arrives, with the generation the bus is in then.
                if (onBus_ && linkOn_) QueueLocked(Frame(nodeID_, generation_, timer.event));
                break;
            case Timer::Kind::BusReset:
                // The kernel's work fills the event in as it runs: the generation of the last
                // reset, however many came since the work was queued. A device gone (its link
                // off) is told of no reset.
                resetEventPending_ = false;
                if (onBus_ && linkOn_) QueueLocked(BusResetEventLocked());
                break;
            case Timer::Kind::Generation:
                TakeGenerationLocked(timer.generation, timer.nodeID);
                break;
            case Timer::Kind::Reset:
                // The bus's lock comes first.
                lock.unlock();
                bus_.Reset();
                lock.lock();
                break;
            case Timer::Kind::Shutdown:
                if (shutdown_) break;
                // The kernel's work waits for a quiet bus: two seconds more while a reset came
                // within the last two.
                if (std::chrono::steady_clock::now() < lastReset_ + kShutdownDelay) {
                    Schedule(kShutdownDelay, Timer::Kind::Shutdown);
                    break;
                }
                onBus_ = false;
                shutdown_ = true;
                if (pty_) pty_->HangUp();
                shutDown_.notify_all();
                lock.unlock();
                bus_.Leave(this);
                lock.lock();
                break;
            case Timer::Kind::Return:
                if (onBus_ || shutdown_) break;
                // The bus's lock comes first.
                lock.unlock();
                bus_.Join(this);
                lock.lock();
                onBus_ = true;
                generation_ = bus_.Generation();
                session_ = 0;  // the device was powered off meanwhile
                QueueLocked(BusResetEventLocked());
                break;
        }
    }
}

bool EmulatedFireWireNode::Read(Request& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++calls_;
    if (events_.empty()) {
        if (shutdown_) {
            request.Complete(-1, ENODEV);
            return true;
        }
        // The kernel's read sleeps here until an event comes, O_NONBLOCK or not: a client that
        // reads without poll having said so hangs on the real kernel.
        ++emptyReads_;
        request.Complete(-1, EAGAIN);
        return true;
    }
    std::vector<uint8_t> event = std::move(events_.front());
    events_.pop_front();
    // One event a read, cut to the buffer: the rest of it is lost.
    const size_t n = std::min(event.size(), request.Length());
    std::memcpy(request.Buffer(), event.data(), n);
    if (events_.empty() && pty_) pty_->Set(false);
    request.Complete(static_cast<long>(n));
    return true;
}

std::vector<uint8_t> EmulatedFireWireNode::BusResetEventLocked() {
    fw_cdev_event_bus_reset reset{};
    reset.closure = busResetClosure_;
    reset.type = FW_CDEV_EVENT_BUS_RESET;
    reset.node_id = nodeID_;
    reset.local_node_id = kLocalNodeID;
    reset.bm_node_id = kLocalNodeID;
    reset.irm_node_id = kLocalNodeID;
    reset.root_node_id = nodeID_;
    reset.generation = generation_;
    return Bytes(reset);
}

std::vector<uint8_t> EmulatedFireWireNode::ResponseEvent(uint64_t closure, uint32_t rcode,
                                                         const uint8_t* data, uint32_t length) {
    fw_cdev_event_response response{};
    response.closure = closure;
    response.type = FW_CDEV_EVENT_RESPONSE;
    response.rcode = rcode;
    response.length = length;
    // The data follows the header where the struct's flexible array begins.
    std::vector<uint8_t> event(offsetof(fw_cdev_event_response, data) + length);
    std::memcpy(event.data(), &response, offsetof(fw_cdev_event_response, data));
    if (length) std::memcpy(event.data() + offsetof(fw_cdev_event_response, data), data, length);
    return event;
}

std::vector<uint8_t> EmulatedFireWireNode::Frame(uint32_t sourceNode, uint32_t generation,
                                                 const std::vector<uint8_t>& frame, uint32_t card) {
    fw_cdev_event_request2 request{};
    request.closure = fcpClosure_;
    request.type = FW_CDEV_EVENT_REQUEST2;
    request.tcode = frame.size() == 4 ? TCODE_WRITE_QUADLET_REQUEST : TCODE_WRITE_BLOCK_REQUEST;
    request.offset = kFcpResponse;
    request.source_node_id = sourceNode;
    request.destination_node_id = kLocalNodeID;
    request.card = card;
    request.generation = generation;
    request.handle = nextHandle_++;
    request.length = static_cast<uint32_t>(frame.size());
    ++unanswered_;
    return Bytes(request, frame.data(), frame.size());
}

// --- Requests --------------------------------------------------------------------------------

bool EmulatedFireWireNode::Ioctl(Request& request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++calls_;
        if (shutdown_) {
            request.Complete(-1, ENODEV);
            return true;
        }
    }
    switch (request.Code()) {
        case FW_CDEV_IOC_GET_INFO: GetInfo(request); return true;
        case FW_CDEV_IOC_SEND_REQUEST: SendRequest(request); return true;
        case FW_CDEV_IOC_ALLOCATE: {
            auto* allocate = request.ArgumentAs<fw_cdev_allocate>();
            std::lock_guard<std::mutex> lock(mutex_);
            if (!allocate || allocate->offset != kFcpResponse || allocate->length != kFcpBytes) {
                request.Complete(-1, EINVAL);
                return true;
            }
            fcpAllocated_ = true;
            fcpClosure_ = allocate->closure;
            allocate->handle = 1;
            request.Complete(0);
            return true;
        }
        case FW_CDEV_IOC_DEALLOCATE: {
            std::lock_guard<std::mutex> lock(mutex_);
            fcpAllocated_ = false;
            request.Complete(0);
            return true;
        }
        case FW_CDEV_IOC_SEND_RESPONSE: {
            std::lock_guard<std::mutex> lock(mutex_);
            if (unanswered_) --unanswered_;
            request.Complete(0);
            return true;
        }
        default: request.Complete(-1, EINVAL); return true;
    }
}

void EmulatedFireWireNode::GetInfo(Request& request) {
    auto* info = request.ArgumentAs<fw_cdev_get_info>();
    if (!info) {
        request.Complete(-1, EFAULT);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    clientVersion_ = info->version;
    info->version = kKernelAbiVersion;
    info->card = kCard;
    const std::array<uint32_t, 6> rom = ConfigRom(guid_);
    const size_t romBytes = sizeof(uint32_t) * rom.size();
    if (info->rom_length) {
        if (void* out = request.Pointed(offsetof(fw_cdev_get_info, rom),
                                        std::min<size_t>(info->rom_length, romBytes)))
            std::memcpy(out, rom.data(), std::min<size_t>(info->rom_length, romBytes));
    }
    info->rom_length = romBytes;
    busResetClosure_ = info->bus_reset_closure;
    if (void* out = request.Pointed(offsetof(fw_cdev_get_info, bus_reset),
                                    sizeof(fw_cdev_event_bus_reset))) {
        const std::vector<uint8_t> reset = BusResetEventLocked();
        std::memcpy(out, reset.data(), reset.size());
    }
    request.Complete(0);
}

void EmulatedFireWireNode::SendRequest(Request& request) {
    auto* send = request.ArgumentAs<fw_cdev_send_request>();
    if (!send || send->length > 4096) {
        request.Complete(-1, EINVAL);
        return;
    }
    std::vector<uint8_t> payload(send->length);
    if (send->data && send->length) {
        const void* data = request.Pointed(offsetof(fw_cdev_send_request, data), send->length);
        if (!data) {
            request.Complete(-1, EFAULT);
            return;
        }
        std::memcpy(payload.data(), data, send->length);
    }
    const fw_cdev_send_request sent = *send;
    request.Complete(0);

    std::unique_lock<std::mutex> lock(mutex_);
    ++requests_;
    uint32_t rcode = RCODE_COMPLETE;
    uint8_t readBack[4] = {};
    const bool isCommand =
        sent.offset == kFcpCommand &&
        (sent.tcode == TCODE_WRITE_BLOCK_REQUEST || sent.tcode == TCODE_WRITE_QUADLET_REQUEST);
    bool fromDevice = false;
    // The controller refuses to send a packet of another generation than the card's, and the
    // node's own may still be an older one (its link off, or the kernel not done yet).
    if (!onBus_ || sent.generation != generation_ || sent.generation != bus_.Generation() ||
        (isCommand && linkOn_ && !model_.IsPlugged())) {
        rcode = RCODE_GENERATION;
    } else if (!linkOn_) {
        // Sent, and nobody acknowledged it.
        rcode = RCODE_NO_ACK;
    } else if (failures_ > 0) {
        --failures_;
        rcode = failureRcode_;
    } else if (!isCommand) {
        lock.unlock();
        rcode = Transact(sent.tcode, sent.offset, payload.data(), sent.length, readBack);
        lock.lock();
        fromDevice = true;
    }
    const std::chrono::milliseconds delay = std::exchange(responseDelay_, {});
    // A device that does not answer within the split timeout: the kernel gives up on it.
    const bool cancelled = delay >= kSplitTimeout;
    const uint32_t responseRcode = cancelled ? RCODE_CANCELLED : rcode;
    const bool isRead = sent.tcode == TCODE_READ_QUADLET_REQUEST;
    const bool carriesData = isRead && responseRcode == RCODE_COMPLETE;
    std::vector<uint8_t> event =
        ResponseEvent(sent.closure, responseRcode, readBack, carriesData ? 4 : 0);
    if (fromDevice && isRead && readDelay_.count() > 0 && !cancelled) {
        // Acknowledged pending: the answer is a packet of its own, which a reset loses.
        const auto now = std::chrono::steady_clock::now();
        Timer answer;
        answer.due = now + std::max(delay, readDelay_);
        answer.kind = Timer::Kind::Answer;
        answer.event = std::move(event);
        answer.cancelled = ResponseEvent(sent.closure, RCODE_CANCELLED, nullptr, 0);
        answer.cancelledDue = now + kSplitTimeout;
        timers_.push_back(std::move(answer));
        timersChanged_.notify_all();
    } else if (delay.count() > 0) {
        QueueLater(cancelled ? kSplitTimeout : delay, std::move(event));
    } else {
        QueueLocked(std::move(event));
    }
    if (fromDevice && isRead && resetsDuringRead_ > 0)
        ScheduleResets(std::exchange(resetsDuringRead_, 0), resetSpacing_);
    if (isCommand && rcode == RCODE_COMPLETE) {
        ++commands_;
        if (resetsDuringCommand_ > 0)
            ScheduleResets(std::exchange(resetsDuringCommand_, 0), resetSpacing_);
        lock.unlock();
        AnswerCommand(payload.data(), sent.length);
    }
}

void EmulatedFireWireNode::ScheduleResets(int count, std::chrono::milliseconds every) {
    for (int i = 1; i <= count; ++i) Schedule(every * i, Timer::Kind::Reset);
}

uint32_t EmulatedFireWireNode::Transact(uint32_t tcode, uint64_t offset, const uint8_t* payload,
                                        uint32_t length, uint8_t readBack[4]) {
    const uint16_t hi = static_cast<uint16_t>(offset >> 32);
    const uint32_t lo = static_cast<uint32_t>(offset);
    // A device unplugged (through the model) whose node has not left the bus yet: on a real
    // bus the reset comes with the cable, and the controller fails the packet for its stale
    // generation.
    if (!model_.IsPlugged()) return RCODE_GENERATION;
    // The node's link answers a read of its config ROM.
    const std::array<uint32_t, 6> rom = ConfigRom(guid_);
    if (offset >= kConfigRom && offset < kConfigRom + 4 * rom.size()) {
        if (tcode != TCODE_READ_QUADLET_REQUEST) return RCODE_TYPE_ERROR;
        const uint32_t quadlet = rom[(offset - kConfigRom) / 4];
        for (int i = 0; i < 4; ++i) readBack[i] = uint8_t(quadlet >> (24 - 8 * i));
        return RCODE_COMPLETE;
    }
    if (!session_ && model_.Open(devsim::kDeviceNodeID, &session_) != kFWASuccess) {
        session_ = 0;
        return RCODE_NO_ACK;
    }
    FWAStatus status;
    if (tcode == TCODE_READ_QUADLET_REQUEST)
        status = model_.ReadQuadlet(session_, hi, lo, readBack);
    else if (tcode == TCODE_WRITE_QUADLET_REQUEST && length == 4)
        status = model_.WriteQuadlet(session_, hi, lo, payload);
    else if (tcode == TCODE_WRITE_BLOCK_REQUEST)
        status = model_.WriteBlock(session_, hi, lo, payload, length);
    else
        return RCODE_TYPE_ERROR;
    if (status == kFWANoDevice) {
        // The device lost power (cycled through the model) before its node left the bus: on a
        // real bus the reset comes with the power loss, as with the cable.
        session_ = 0;
        return RCODE_GENERATION;
    }
    return RcodeOf(status);
}

void EmulatedFireWireNode::AnswerCommand(const uint8_t* command, uint32_t length) {
    if (!session_ && model_.Open(devsim::kDeviceNodeID, &session_) != kFWASuccess) session_ = 0;
    std::vector<uint8_t> answer;
    const FWAStatus status = model_.ExecuteAVC(session_, command, length, &answer);
    bool ahead;
    std::chrono::milliseconds lag;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ahead = std::exchange(answerAhead_, false);
        lag = aheadLag_;
        if (ahead) nextNodeID_ = aheadNodeID_;
    }
    // The card is in the new generation at once, the node a moment later, its event later still.
    if (ahead) bus_.Reset(lag + std::chrono::milliseconds(20), lag);
    // A device answers what it cannot do with a frame of its own, never with silence.
    if (status != kFWASuccess) {
        answer.assign(command, command + length);
        answer[0] = status == kFWAUnsupported ? kNotImplemented : kRejected;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!fcpAllocated_) return;
    if (std::exchange(strayFrames_, false)) {
        // Frames that are not this command's answer, each with other values: the client that
        // took one would hand them on.
        std::vector<uint8_t> other = answer;
        for (size_t i = 8; i < other.size(); ++i) other[i] ^= 0xA5;
        QueueLocked(Frame(kForeignNodeID, generation_, other));
        QueueLocked(Frame(nodeID_, (generation_ - 1) & 0xFF, other));
        QueueLocked(Frame(nodeID_, generation_, other, kCard + 1));
        std::vector<uint8_t> otherOpcode = other;
        otherOpcode[2] ^= 0x01;
        QueueLocked(Frame(nodeID_, generation_, otherOpcode));
        // A frame of another FCP protocol than AV/C (its top four bits are not zero), whose low
        // bits read as a response code.
        std::vector<uint8_t> notAVC = other;
        notAVC[0] = 0xE0 | answer[0];
        QueueLocked(Frame(nodeID_, generation_, notAVC));
    }
    if (interimDelay_.count() >= 0) {
        std::vector<uint8_t> interim(command, command + length);
        interim[0] = kInterim;
        QueueLocked(Frame(nodeID_, generation_, interim));
        AnswerLater(std::exchange(interimDelay_, std::chrono::milliseconds(-1)), answer);
        return;
    }
    if (answerDelay_.count() > 0) {
        AnswerLater(std::exchange(answerDelay_, std::chrono::milliseconds(0)), answer);
        return;
    }
    if (ahead) {
        QueueLocked(Frame(aheadNodeID_, bus_.Generation(), answer));
        return;
    }
    QueueLocked(Frame(nodeID_, generation_, answer));
}

// --- The node on the bus ---------------------------------------------------------------------

void EmulatedFireWireNode::HearReset(uint32_t generation, std::chrono::milliseconds eventDelay,
                                     std::chrono::milliseconds kernelLag) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!onBus_ || shutdown_) return;
    lastReset_ = std::chrono::steady_clock::now();
    // Every answer still to come is lost: the kernel ends its read at the split timeout.
    for (Timer& timer : timers_) {
        if (timer.kind != Timer::Kind::Answer) continue;
        timer.kind = Timer::Kind::Event;
        timer.event = std::move(timer.cancelled);
        timer.due = timer.cancelledDue;
    }
    timersChanged_.notify_all();
    if (!linkOn_) {
        // Gone: the reset that took its link keeps its generation, later ones move it, and no
        // event tells.
        if (!std::exchange(keepGeneration_, false)) generation_ = generation;
        return;
    }
    // The node's id and generation change when the kernel has handled the reset; its event
    // waits for the kernel's work, which is queued once however many resets come before it.
    const uint32_t nodeID = nextNodeID_ ? std::exchange(nextNodeID_, 0) : nodeID_;
    if (kernelLag.count() > 0) {
        Timer take;
        take.due = lastReset_ + kernelLag;
        take.kind = Timer::Kind::Generation;
        take.generation = generation;
        take.nodeID = nodeID;
        timers_.push_back(std::move(take));
    } else {
        TakeGenerationLocked(generation, nodeID);
    }
    if (resetEventPending_) return;
    resetEventPending_ = true;
    Schedule(std::max(eventDelay, kernelLag), Timer::Kind::BusReset);
}

void EmulatedFireWireNode::TakeGenerationLocked(uint32_t generation, uint32_t nodeID) {
    // A later reset the kernel handled first.
    const uint32_t ahead = (generation - generation_) & 0xFF;
    if (ahead == 0 || ahead >= 0x80) return;
    generation_ = generation;
    nodeID_ = nodeID;
}

void EmulatedFireWireNode::BusReset(uint32_t newNodeID, std::chrono::milliseconds eventDelay) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (onBus_) nextNodeID_ = newNodeID;
    }
    bus_.Reset(eventDelay);
}

void EmulatedFireWireNode::LeaveBus() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!onBus_) return;
        onBus_ = false;
    }
    bus_.Leave(this);
    bus_.Reset();
}

void EmulatedFireWireNode::ReturnToBus(std::chrono::milliseconds romReadDelay) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (onBus_ || shutdown_) return;
        Schedule(romReadDelay, Timer::Kind::Return);
    }
    bus_.Reset();
}

bool EmulatedFireWireNode::OnBus() {
    std::lock_guard<std::mutex> lock(mutex_);
    return onBus_;
}

void EmulatedFireWireNode::Shutdown() {
    bus_.Leave(this);
    std::lock_guard<std::mutex> lock(mutex_);
    onBus_ = false;
    shutdown_ = true;
    if (pty_) pty_->HangUp();
}

void EmulatedFireWireNode::SwitchOff() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!onBus_ || !linkOn_ || shutdown_) return;
        linkOn_ = false;
        keepGeneration_ = true;
        // The kernel's shutdown work, first run two seconds after the reset.
        Schedule(kShutdownDelay, Timer::Kind::Shutdown);
    }
    bus_.Reset();
}

void EmulatedFireWireNode::AwaitShutdown() {
    std::unique_lock<std::mutex> lock(mutex_);
    shutDown_.wait(lock, [&] { return shutdown_; });
}

void EmulatedFireWireNode::AnswerReadsAfter(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    readDelay_ = delay;
}

void EmulatedFireWireNode::ResetDuringNextRead(int count, std::chrono::milliseconds every) {
    std::lock_guard<std::mutex> lock(mutex_);
    resetsDuringRead_ = count;
    resetSpacing_ = every;
}

void EmulatedFireWireNode::ResetDuringNextCommand(int count, std::chrono::milliseconds every) {
    std::lock_guard<std::mutex> lock(mutex_);
    resetsDuringCommand_ = count;
    resetSpacing_ = every;
}

void EmulatedFireWireNode::AnswerAheadOfTheKernel(uint32_t newNodeID,
                                                  std::chrono::milliseconds kernelLag) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerAhead_ = true;
    aheadNodeID_ = newNodeID;
    aheadLag_ = kernelLag;
}

void EmulatedFireWireNode::AnswerInterim(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    interimDelay_ = delay;
}

void EmulatedFireWireNode::SendStrayFramesFirst() {
    std::lock_guard<std::mutex> lock(mutex_);
    strayFrames_ = true;
}

void EmulatedFireWireNode::DelayNextAnswer(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerDelay_ = delay;
}

void EmulatedFireWireNode::DelayNextResponse(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    responseDelay_ = delay;
}

uint64_t EmulatedFireWireNode::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

uint64_t EmulatedFireWireNode::Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}

uint64_t EmulatedFireWireNode::Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

uint64_t EmulatedFireWireNode::EmptyReads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return emptyReads_;
}

void EmulatedFireWireNode::FailNextTransactions(int count, uint32_t rcode) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_ = count;
    failureRcode_ = rcode;
}

uint64_t EmulatedFireWireNode::UnansweredRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return unanswered_;
}

bool EmulatedFireWireNode::FcpAllocated() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fcpAllocated_;
}

uint32_t EmulatedFireWireNode::ClientAbiVersion() {
    std::lock_guard<std::mutex> lock(mutex_);
    return clientVersion_;
}

}  // namespace testbed
