// A FireWire node through the kernel's character device, against the emulated kernel: the
// traps of the FCP region, of bus resets and of removal.

#include "platform/linux/FireWireNode.h"

#include <gtest/gtest.h>
#include <linux/firewire-constants.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "tests/devsim/WireBytes.h"
#include "tests/linux/EmulatedKernelTest.h"

namespace {

using namespace std::chrono_literals;
using devsim_test::AVCFrame;
using devsim_test::Get32;
using platform::FireWireNode;

constexpr uint64_t kRegister0 = 0x000100000000ULL;

uint64_t RegisterAddress(uint32_t n) {
    return kRegister0 + 4 * n;
}

struct Counting : FireWireNode::Listener {
    void NodeBusReset(FireWireNode&, bool cameBack) override { ++(cameBack ? returns : resets); }
    void NodeGone(FireWireNode&) override { ++gone; }
    std::atomic<int> resets{0};
    std::atomic<int> returns{0};
    std::atomic<int> gone{0};
};

bool Eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// How long `call` took.
std::chrono::milliseconds Timed(const std::function<void()>& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

class FireWireNodeTest : public EmulatedMirovanTest {
  protected:
    void SetUp() override {
        EmulatedMirovanTest::SetUp();
        if (IsSkipped()) return;
        int error = 0;
        node = FireWireNode::Open(mirovan->Devnode(), &listener, &error);
        ASSERT_NE(node, nullptr) << "errno " << error;
    }

    // A STATUS command for registers `ids`, answered into a buffer of `capacity` bytes.
    FWAStatus Status(std::initializer_list<devsim_test::Pair> pairs, std::vector<uint8_t>* answer,
                     uint32_t capacity = 512) {
        const std::vector<uint8_t> command = AVCFrame(0x01, pairs);
        answer->assign(capacity, 0xEE);
        uint32_t length = capacity;
        const FWAStatus status =
            node->ExecuteAVC(command.data(), uint32_t(command.size()), answer->data(), &length);
        answer->resize(status == kFWASuccess ? length : 0);
        return status;
    }

    Counting listener;
    std::unique_ptr<FireWireNode> node;
};

TEST_F(FireWireNodeTest, QuadletsAndBlocksReachTheDeviceInBusOrder) {
    EXPECT_EQ(mirovan->Node()->ClientAbiVersion(), 4u);
    EXPECT_EQ(node->Guid(), devsim::kDeviceGUID);
    EXPECT_TRUE(mirovan->Node()->FcpAllocated());

    const uint8_t value[4] = {0x00, 0x00, 0x12, 0x34};
    ASSERT_EQ(node->WriteQuadlet(RegisterAddress(3), value), kFWASuccess);
    uint8_t read[4] = {};
    ASSERT_EQ(node->ReadQuadlet(RegisterAddress(3), read), kFWASuccess);
    EXPECT_EQ(Get32(read), 0x1234u);

    const std::vector<uint8_t> block = devsim_test::Pairs({{5, 0x55}, {6, 0x66}});
    ASSERT_EQ(node->WriteBlock(0x000100010000ULL, block.data(), uint32_t(block.size())),
              kFWASuccess);
    uint32_t reg = 0;
    ASSERT_TRUE(model.Register(6, &reg));
    EXPECT_EQ(reg, 0x66u);

    // What the device refuses is an error of its own, not a transient one.
    EXPECT_EQ(node->ReadQuadlet(RegisterAddress(200), read), kFWABadArgument);
    EXPECT_EQ(node->WriteBlock(0x000100010000ULL, block.data(), 513), kFWABadArgument);
}

TEST_F(FireWireNodeTest, AnAVCAnswerIsTheFinalFrameOfThisNodeForThisCommand) {
    model.SetMeter(90, 0x01020304);
    std::vector<uint8_t> answer;

    // INTERIM first, the final frame well after the first answer's deadline.
    mirovan->Node()->AnswerInterim(400ms);
    ASSERT_EQ(Status({{90, 0}}, &answer), kFWASuccess);
    ASSERT_EQ(answer.size(), 16u);
    EXPECT_EQ(answer[0], 0x0C);  // STABLE
    EXPECT_EQ(Get32(&answer[12]), 0x01020304u);

    // Frames of another node, of a stale generation, of another FireWire card, of another
    // opcode and of another protocol come first.
    mirovan->Node()->SendStrayFramesFirst();
    model.SetMeter(91, 0x0A0B0C0D);
    ASSERT_EQ(Status({{91, 0}}, &answer), kFWASuccess);
    EXPECT_EQ(Get32(&answer[8]), 91u);
    EXPECT_EQ(Get32(&answer[12]), 0x0A0B0C0Du);

    // Every frame the kernel handed over is released.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (mirovan->Node()->UnansweredRequests() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(mirovan->Node()->UnansweredRequests(), 0u);
}

TEST_F(FireWireNodeTest, AWholeFrameIsCarriedAndCutToTheCallersBuffer) {
    // 63 pairs: a 512-byte command and a 512-byte answer, the most the FCP registers hold.
    std::vector<uint8_t> command = AVCFrame(0x01, {});
    command[7] = 63;
    for (uint32_t k = 0; k < 63; ++k)
        devsim_test::Put32(command, 90 + k % 14), devsim_test::Put32(command, 0);
    ASSERT_EQ(command.size(), 512u);
    std::vector<uint8_t> answer(600, 0xEE);
    uint32_t length = 600;
    ASSERT_EQ(node->ExecuteAVC(command.data(), 512, answer.data(), &length), kFWASuccess);
    EXPECT_EQ(length, 512u);

    // A buffer of 20 bytes gets the first 20 and nothing beyond.
    answer.assign(32, 0xEE);
    length = 20;
    ASSERT_EQ(node->ExecuteAVC(command.data(), 512, answer.data(), &length), kFWASuccess);
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(answer[20], 0xEE);

    command.push_back(0);
    length = 600;
    EXPECT_EQ(node->ExecuteAVC(command.data(), 513, answer.data(), &length), kFWABadArgument);
}

TEST_F(FireWireNodeTest, ALateAnswerNeverCompletesTheNextRequest) {
    model.SetMeter(90, 0x90);
    model.SetMeter(92, 0x92);
    std::vector<uint8_t> answer;
    mirovan->Node()->DelayNextAnswer(300ms);
    EXPECT_EQ(Status({{90, 0}}, &answer), kFWATimeout);
    ASSERT_EQ(Status({{92, 0}}, &answer), kFWASuccess);
    EXPECT_EQ(Get32(&answer[8]), 92u);
    EXPECT_EQ(Get32(&answer[12]), 0x92u);
}

TEST_F(FireWireNodeTest, ATransactionIsAnsweredByTheKernelWithinTheSplitTimeout) {
    model.SetMeter(90, 0x90);
    uint8_t read[4] = {};
    // The kernel answers every request, at the latest with "cancelled" once the split
    // timeout has passed: a slow answer is still this request's.
    mirovan->Node()->DelayNextResponse(1200ms);
    ASSERT_EQ(node->ReadQuadlet(RegisterAddress(90), read), kFWASuccess);
    EXPECT_EQ(Get32(read), 0x90u);

    mirovan->Node()->DelayNextResponse(10s);
    const auto took =
        Timed([&] { EXPECT_EQ(node->ReadQuadlet(RegisterAddress(90), read), kFWATimeout); });
    EXPECT_GE(took, testbed::EmulatedFireWireNode::kSplitTimeout - 50ms);
    EXPECT_LT(took, testbed::EmulatedFireWireNode::kSplitTimeout + 500ms);
}

TEST_F(FireWireNodeTest, WhatTheKernelCallsTransientIsRetried) {
    uint8_t read[4] = {};
    // A card out of transaction labels or a DMA fault, a CRC error, a node saying "later":
    // the transport tries again, the device is not lost.
    for (uint32_t rcode : {RCODE_SEND_ERROR, RCODE_DATA_ERROR, RCODE_CONFLICT_ERROR, RCODE_BUSY,
                           RCODE_CANCELLED, RCODE_NO_ACK}) {
        mirovan->Node()->FailNextTransactions(1, rcode);
        const FWAStatus status = node->ReadQuadlet(RegisterAddress(1), read);
        EXPECT_TRUE(status == kFWATimeout || status == kFWABusReset) << "rcode " << rcode;
        EXPECT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWASuccess);
    }
    mirovan->Node()->FailNextTransactions(1, RCODE_ADDRESS_ERROR);
    EXPECT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWABadArgument);
}

TEST_F(FireWireNodeTest, ABusResetIsCarriedOverUnseen) {
    uint8_t read[4] = {};
    // The reset's event comes half a second later; the kernel knows the new generation and
    // node id at once, and the request goes out again in them.
    mirovan->Node()->BusReset(0xFFC3, 500ms);
    EXPECT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWASuccess);
    EXPECT_EQ(node->Current().nodeID, 0xFFC3u);
    EXPECT_EQ(listener.resets, 1);
    std::this_thread::sleep_for(600ms);  // the event says nothing new
    EXPECT_EQ(listener.resets, 1);

    // Resets in a burst, and the generation wrapping from 255 to 0: neither is the node
    // coming back to the bus. Generations of 8 bits tell newer from older only within 128
    // resets; in a slow run (under a sanitizer) the burst could get that far ahead of the
    // reader, so the reader catches up every hundred.
    const auto caughtUp = [&] {
        return node->Current().generation == mirovan->Bus()->Generation();
    };
    for (int i = 0; i < 300; ++i) {
        mirovan->Bus()->Reset(i % 50 == 0 ? 0ms : 20ms);
        if (i == 99 || i == 199) {
            ASSERT_TRUE(Eventually(caughtUp));
        }
    }
    EXPECT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWASuccess);
    ASSERT_TRUE(Eventually(caughtUp));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(listener.returns, 0);
    EXPECT_TRUE(node->Current().reachable);
}

TEST_F(FireWireNodeTest, ARequestWhoseAnswerAResetLostIsSentAgainAtOnce) {
    model.SetMeter(90, 0x90);
    uint8_t read[4] = {};
    // Every read is acknowledged pending and answered 10 ms later; resets, alone or in a
    // burst, come while it waits and lose the answer, which the kernel would end at the split
    // timeout.
    mirovan->Node()->AnswerReadsAfter(10ms);
    for (int resets : {1, 3, 5}) {
        mirovan->Node()->ResetDuringNextRead(resets, 2ms);
        const auto took =
            Timed([&] { EXPECT_EQ(node->ReadQuadlet(RegisterAddress(90), read), kFWASuccess); });
        EXPECT_EQ(Get32(read), 0x90u);
        EXPECT_LT(took, 500ms) << resets << " resets";
    }

    // An AV/C command not answered when a reset comes goes again; the first one's answer,
    // coming late in the new generation, is not taken for the next command, answered later.
    std::vector<uint8_t> answer;
    const uint64_t commands = mirovan->Node()->Commands();
    mirovan->Node()->DelayNextAnswer(100ms);
    mirovan->Node()->ResetDuringNextCommand(1, 20ms);
    EXPECT_LT(Timed([&] { EXPECT_EQ(Status({{90, 0}}, &answer), kFWASuccess); }), 150ms);
    EXPECT_EQ(Get32(&answer[12]), 0x90u);
    EXPECT_EQ(mirovan->Node()->Commands(), commands + 2);
    model.SetMeter(90, 0x91);
    mirovan->Node()->DelayNextAnswer(150ms);
    ASSERT_EQ(Status({{90, 0}}, &answer), kFWASuccess);
    EXPECT_EQ(Get32(&answer[12]), 0x91u);
    // One the device answered before the reset is not sent again.
    mirovan->Node()->AnswerInterim(60ms);
    mirovan->Node()->ResetDuringNextCommand(2, 10ms);
    ASSERT_EQ(Status({{90, 0}}, &answer), kFWASuccess);
    EXPECT_EQ(mirovan->Node()->Commands(), commands + 4);
    EXPECT_EQ(listener.returns, 0);
}

TEST_F(FireWireNodeTest, AnAnswerStampedAheadOfTheKernelIsTaken) {
    model.SetMeter(91, 0x91);
    std::vector<uint8_t> answer;
    // The answer comes right after a reset that gives the node a new id, in the generation the
    // kernel takes 20 ms later.
    mirovan->Node()->AnswerAheadOfTheKernel(0xFFC4, 20ms);
    EXPECT_LT(Timed([&] { ASSERT_EQ(Status({{91, 0}}, &answer), kFWASuccess); }), 150ms);
    EXPECT_EQ(Get32(&answer[12]), 0x91u);
    EXPECT_EQ(node->Current().nodeID, 0xFFC4u);
}

TEST_F(FireWireNodeTest, ANodeSwitchedOffIsLostAtOnceWhateverResetsFollow) {
    uint8_t read[4] = {};
    // Its PHY keeps repeating: the kernel moves its generation at every later reset, and
    // requests in it get no acknowledgement, until the node is shut down.
    for (int resets : {0, 1, 4}) {
        SCOPED_TRACE(testing::Message() << resets << " resets");
        ASSERT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWASuccess);
        mirovan->SwitchOff();
        for (int i = 0; i < resets; ++i) {
            std::this_thread::sleep_for(20ms);
            mirovan->Bus()->Reset();
            // Asked between the resets too.
            if (i == 1) {
                EXPECT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWANoDevice);
            }
        }
        EXPECT_LT(Timed([&] { EXPECT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWANoDevice); }),
                  200ms);
        EXPECT_FALSE(node->Current().reachable);
        EXPECT_EQ(listener.returns, 0);

        // Shut down by the kernel; switched on again, a new node.
        mirovan->FinishRemoval();
        ASSERT_TRUE(Eventually([&] { return listener.gone != 0; }));
        mirovan->Plug();
        listener.gone = 0;
        int error = 0;
        node = FireWireNode::Open(mirovan->Devnode(), &listener, &error);
        ASSERT_NE(node, nullptr) << "errno " << error;
    }
    EXPECT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWASuccess);
}

TEST_F(FireWireNodeTest, ANodeOffTheBusIsLostAtOnceAndFoundWhenItComesBack) {
    uint8_t read[4] = {};
    // Pulled: the kernel keeps the node, quiet, in its old generation.
    mirovan->PullCable();
    const auto took =
        Timed([&] { EXPECT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWANoDevice); });
    EXPECT_LT(took, 200ms);
    EXPECT_FALSE(node->Current().reachable);
    EXPECT_LT(Timed([&] { EXPECT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWANoDevice); }),
              50ms);

    // Plugged back within the grace: found again once its ROM was read, as a node that came back.
    mirovan->Plug();
    ASSERT_TRUE(Eventually([&] { return node->Current().reachable; }));
    EXPECT_EQ(listener.returns, 1);
    EXPECT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWASuccess);
    EXPECT_EQ(listener.gone, 0);
}

TEST_F(FireWireNodeTest, ARemovedNodeFailsEveryCallAtOnce) {
    uint8_t read[4] = {};
    mirovan->Unplug();
    ASSERT_TRUE(Eventually([&] { return listener.gone != 0; }));
    EXPECT_EQ(listener.gone, 1);
    EXPECT_TRUE(node->Current().gone);
    EXPECT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWANoDevice);
    std::vector<uint8_t> answer;
    EXPECT_EQ(Status({{90, 0}}, &answer), kFWANoDevice);
}

TEST_F(FireWireNodeTest, ClosingNeverWaitsForTheNextEvent) {
    uint8_t read[4] = {};
    // Events came and were read; the reader now waits for the next one, which never comes.
    mirovan->Node()->BusReset(0xFFC1);
    ASSERT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWASuccess);
    std::this_thread::sleep_for(50ms);
    EXPECT_LT(Timed([&] { node.reset(); }), 500ms);

    // Pulled, within the grace: the node is quiet and the fd does not hang up.
    int error = 0;
    node = FireWireNode::Open(mirovan->Devnode(), &listener, &error);
    ASSERT_NE(node, nullptr);
    mirovan->PullCable();
    EXPECT_EQ(node->ReadQuadlet(RegisterAddress(1), read), kFWANoDevice);
    EXPECT_LT(Timed([&] { node.reset(); }), 500ms);
}

}  // namespace
