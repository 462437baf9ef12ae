// The watch of the MirovanLE's ALSA card against the emulated kernel: which card it follows,
// whether another program runs it, its rate, and setting it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devsim/DeviceModel.h"
#include "platform/linux/AlsaCard.h"
#include "platform/linux/SoundCardWatch.h"
#include "tests/linux/EmulatedKernelTest.h"
#include "tests/linux/testbed/EmulatedSoundCard.h"
#include "tests/linux/testbed/SoundHolderProcess.h"
#include "tests/linux/testbed/Testbed.h"

namespace {

using namespace std::chrono_literals;
using platform::SoundCardWatch;
using testbed::EmulatedSoundCard;
using testbed::SoundCardOptions;
using testbed::SoundHolderProcess;

// The program waits seconds; the tests shorten that.
constexpr platform::SoundCardTiming kTiming{.quiet = 300ms, .cardGrace = 300ms};

class Recorder : public SoundCardWatch::Listener {
  public:
    void SoundCardChanged() override { ++cards; }
    void SoundCardPropertyChanged(AudioPropertyID property) override {
        ++(property == kAudioDevicePropertyNominalSampleRate ? rates : uses);
    }
    std::atomic<int> cards{0}, rates{0}, uses{0};
};

size_t Lines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class SoundCardWatchTest : public EmulatedKernelTest {
  protected:
    void SetUp() override {
        EmulatedKernelTest::SetUp();
        if (IsSkipped()) return;
        bed = std::make_unique<testbed::Testbed>();
        std::filesystem::create_directories(bed->Path("/dev"));
        node1 = AddNode("fw1");
        node2 = AddNode("fw2");
    }
    void TearDown() override {
        watch.reset();
        cards.clear();
    }

    // A FireWire node with its unit; the node's sysfs path.
    std::string AddNode(const std::string& name) {
        const std::string node =
            bed->AddDevice("firewire", name, "", {{"guid", "0x0a7e570100040001"}});
        bed->AddDevice("firewire", name + ".0", node, {});
        return node;
    }
    // A card below the unit of `node`.
    EmulatedSoundCard& AddCard(int number, const std::string& node, SoundCardOptions options = {},
                               devsim::DeviceModel* device = nullptr) {
        options.number = number;
        if (options.parent.empty()) options.parent = node + node.substr(node.rfind('/')) + ".0";
        cards.push_back(
            std::make_unique<EmulatedSoundCard>(*bed, device ? *device : model, options));
        return *cards.back();
    }
    void Start(uint32_t userRate = 0) {
        watch = std::make_unique<SoundCardWatch>(recorder, userRate, kTiming);
    }
    // The node in use, as the bus names it.
    void Use(const std::string& node) {
        watch->SetFireWireNode(node, "/dev" + node.substr(node.rfind('/')));
    }
    SoundCardWatch::Card Card() { return watch->Current(); }

    // Emulated calls are slow and the watch looks at its own pace: wait for the outcome.
    static bool Eventually(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Long enough for the watch to have acted had it meant to: past its quiet time and grace.
    static void Quiet() { std::this_thread::sleep_for(std::chrono::milliseconds(700)); }

    std::unique_ptr<testbed::Testbed> bed;
    devsim::DeviceModel model{devsim::DeviceModelOptions{.powerOnRate = 96000}};
    devsim::DeviceModel other{devsim::DeviceModelOptions{.powerOnRate = 96000}};  // not ours
    std::string node1, node2;
    std::vector<std::unique_ptr<EmulatedSoundCard>> cards;
    Recorder recorder;
    std::unique_ptr<SoundCardWatch> watch;
};

TEST_F(SoundCardWatchTest, FollowsOnlyTheCardBelowTheFireWireNodeInUseWhateverItsName) {
    // Another device's card named as the MirovanLE, elsewhere, with a rate of its own.
    const std::string usb = bed->AddDevice("usb", "usb1", "", {});
    EmulatedSoundCard& foreign = AddCard(1, usb, {.name = "MirovanLE", .parent = usb}, &other);
    Start();
    EmulatedSoundCard& first = AddCard(2, node1, {.name = "FW Audio"});
    AddCard(3, node2, {.name = "MirovanLE2"});
    Quiet();  // nothing is taken before the node in use is known
    EXPECT_FALSE(Card().present);
    EXPECT_EQ(first.PcmOpens(), 0u);

    Use(node1);
    ASSERT_TRUE(Eventually([&] { return Card().present; }));
    EXPECT_EQ(Card().index, 2);
    EXPECT_EQ(Card().name, "MirovanLE");
    const uint64_t firstSerial = Card().serial;
    Use(node2);
    ASSERT_TRUE(Eventually([&] { return Card().index == 3; }));
    EXPECT_GT(Card().serial, firstSerial);
    Use(node1);
    ASSERT_TRUE(Eventually([&] { return Card().index == 2; }));
    EXPECT_TRUE(Eventually([&] { return model.NominalRate() == 44100u; }));

    first.Remove();  // the node in use has no card left: no other one is taken
    ASSERT_TRUE(Eventually([&] { return !Card().present; }));
    Quiet();
    EXPECT_FALSE(Card().present);
    EXPECT_EQ(Card().rate, 0u);
    EXPECT_EQ(watch->SetRate(48000), kAudioHardwareBadDeviceError);
    EXPECT_GE(recorder.cards, 4);
    EXPECT_EQ(foreign.PcmOpens(), 0u);
    EXPECT_EQ(other.NominalRate(), 96000u);
}

TEST_F(SoundCardWatchTest, InUseAndRateFollowAnotherProgram) {
    EmulatedSoundCard& card = AddCard(1, node1);
    Start();
    Use(node1);
    ASSERT_TRUE(Eventually([&] { return Card().present; }));
    EXPECT_FALSE(Card().inUse);

    {
        SoundHolderProcess opened({.card = 1, .capture = true});
        ASSERT_EQ(opened.Result(), 0);
        ASSERT_TRUE(Eventually([&] { return Card().inUse; }));
        opened.Release();
        ASSERT_TRUE(Eventually([&] { return !Card().inUse; }));
        // Left alone, the card is given the user's rate; the stream that sets it up holds the
        // clock for a moment, and a slow start of the next program could meet it there.
        Quiet();
    }
    {
        SoundHolderProcess recording({.card = 1, .capture = true, .rate = 48000});
        ASSERT_EQ(recording.Result(), 0);
        ASSERT_TRUE(Eventually([&] { return Card().inUse && Card().rate == 48000u; }));
        // Its stream holds the card's clock, so playback refuses other rates: a rate asked
        // meanwhile changes nothing and is no error.
        EXPECT_EQ(watch->SetRate(96000), kAudioHardwareNoError);
        EXPECT_EQ(card.StreamRate(), 48000u);
        recording.Kill();
        ASSERT_TRUE(Eventually([&] { return !Card().inUse; }));
    }
    EXPECT_EQ(Card().rate, 48000u);  // the rate seen last
    // The listener hears of a change just after the watch shows it.
    EXPECT_TRUE(Eventually([&] { return recorder.uses >= 4; })) << recorder.uses;
    EXPECT_GE(recorder.rates, 1);
}

TEST_F(SoundCardWatchTest, SetsTheRateAndNeverKeepsThePcm) {
    EmulatedSoundCard& card = AddCard(1, node1);
    Start();
    Use(node1);
    ASSERT_TRUE(Eventually([&] { return model.NominalRate() == 44100u; }));  // set as it came
    Quiet();
    EXPECT_EQ(card.PcmOpens(), 1u);
    const int rates = recorder.rates;

    EXPECT_EQ(watch->SetRate(88200), kAudioHardwareNoError);
    EXPECT_EQ(model.NominalRate(), 88200u);
    EXPECT_EQ(Card().rate, 88200u);
    EXPECT_EQ(card.StreamRate(), 0u);
    EXPECT_TRUE(Eventually([&] { return recorder.rates == rates + 1; }));

    EXPECT_EQ(watch->SetRate(22050), kAudioDeviceUnsupportedFormatError);
    card.SetBusy(true);  // a program took it a moment ago
    EXPECT_EQ(watch->SetRate(48000), kAudioHardwareNoError);
    card.SetBusy(false);
    card.SetHwParamsError(EIO);
    EXPECT_EQ(watch->SetRate(48000), kAudioHardwareUnspecifiedError);
    EXPECT_EQ(model.NominalRate(), 88200u);
    EXPECT_EQ(Card().rate, 88200u);
    Quiet();
    EXPECT_EQ(recorder.uses, 0);  // its own opens are not another program's

    card.Remove();
    ASSERT_TRUE(Eventually([&] { return !Card().present; }));
    EXPECT_EQ(watch->SetRate(48000), kAudioHardwareBadDeviceError);
}

TEST_F(SoundCardWatchTest, ARateThatCannotBeSetIsSaidOnceAndTriedAtTheNextOpen) {
    EmulatedSoundCard& card = AddCard(1, node1);
    card.SetHwParamsError(EIO);
    testing::internal::CaptureStderr();
    Start(48000);
    Use(node1);
    ASSERT_TRUE(Eventually([&] { return card.PcmOpens() == 1u; }));
    Quiet();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(said), 1u) << said;
    EXPECT_NE(said.find("48000"), std::string::npos) << said;
    EXPECT_EQ(Card().rate, 48000u);
    EXPECT_EQ(model.NominalRate(), 96000u);
    EXPECT_EQ(card.PcmOpens(), 1u);  // no loop of opens

    watch->DeviceOpening();
    EXPECT_EQ(card.PcmOpens(), 2u);
    card.SetHwParamsError(0);
    watch->DeviceOpening();
    EXPECT_EQ(model.NominalRate(), 48000u);
    watch->DeviceOpening();  // done: nothing more
    EXPECT_EQ(card.PcmOpens(), 3u);
}

TEST_F(SoundCardWatchTest, ACardWithAStreamShowsItsRateAndIsNotSet) {
    EmulatedSoundCard& card = AddCard(1, node1);
    SoundHolderProcess playing({.card = 1, .rate = 48000});
    ASSERT_EQ(playing.Result(), 0);
    Start();
    Use(node1);
    ASSERT_TRUE(Eventually([&] { return Card().present && Card().rate == 48000u; }));
    EXPECT_TRUE(Card().inUse);
    playing.Release();
    ASSERT_TRUE(Eventually([&] { return !Card().inUse; }));
    Quiet();
    EXPECT_EQ(model.NominalRate(), 48000u);
    EXPECT_EQ(card.PcmOpens(), 1u);
}

TEST_F(SoundCardWatchTest, TheUsersRateIsSetAtStartAndAfterTheCardCameBack) {
    AddCard(1, node1);
    Start(88200);  // as the saved settings hold it
    Use(node1);
    ASSERT_TRUE(Eventually([&] { return Card().present; }));
    EXPECT_EQ(Card().rate, 88200u);
    ASSERT_TRUE(Eventually([&] { return model.NominalRate() == 88200u; }));

    ASSERT_EQ(watch->SetRate(48000), kAudioHardwareNoError);
    cards.front()->Remove();
    ASSERT_TRUE(Eventually([&] { return !Card().present; }));
    model.SetRateFromOutside(44100);  // the interface powered up again at its first rate
    EmulatedSoundCard& back = AddCard(2, node1);
    ASSERT_TRUE(Eventually([&] { return Card().present; }));
    EXPECT_EQ(Card().rate, 48000u);
    ASSERT_TRUE(Eventually([&] { return model.NominalRate() == 48000u; }));
    EXPECT_EQ(back.PcmOpens(), 1u);
}

TEST_F(SoundCardWatchTest, AnAudioServersProbeOfTheNewCardIsNeverRaced) {
    Start();
    Use(node1);
    EmulatedSoundCard& card = AddCard(1, node1);
    {
        // The server opens the card as it appears, and holds it a while.
        SoundHolderProcess probe({.card = 1});
        ASSERT_EQ(probe.Result(), 0);
        ASSERT_TRUE(Eventually([&] { return Card().present && Card().inUse; }));
        Quiet();
        EXPECT_EQ(card.PcmOpens(), 1u);
        probe.Release();
        EXPECT_EQ(card.PcmOpens(), 1u);
    }
    // Once it has been left alone, the user's rate.
    ASSERT_TRUE(Eventually([&] { return model.NominalRate() == 44100u; }));
    EXPECT_EQ(card.PcmOpens(), 2u);

    // A server that plays at once: its rate is the user's now, and nothing is set.
    card.Remove();
    ASSERT_TRUE(Eventually([&] { return !Card().present; }));
    EmulatedSoundCard& again = AddCard(2, node1);
    SoundHolderProcess playing({.card = 2, .rate = 96000});
    ASSERT_EQ(playing.Result(), 0);
    ASSERT_TRUE(Eventually([&] { return Card().present && Card().rate == 96000u; }));
    playing.Release();
    Quiet();
    EXPECT_EQ(again.PcmOpens(), 1u);
    EXPECT_EQ(model.NominalRate(), 96000u);
}

TEST_F(SoundCardWatchTest, ANodeWithoutACardIsSaidOnceAfterItsGrace) {
    testing::internal::CaptureStderr();
    Start();
    Use(node1);  // no driver made a card for it
    Quiet();
    AddCard(1, node1);  // one comes late after all
    ASSERT_TRUE(Eventually([&] { return Card().present; }));
    // A card whose nodes are not in this /dev.
    AddCard(2, node2, {.devNodes = false});
    Use(node2);
    Quiet();
    Quiet();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(said), 2u) << said;
    EXPECT_NE(said.find("/dev/fw1 has no sound card"), std::string::npos) << said;
    EXPECT_NE(said.find("no driver"), std::string::npos) << said;
    EXPECT_NE(said.find("/dev/fw2 has no sound card"), std::string::npos) << said;
    EXPECT_NE(said.find("/dev/snd/controlC2 is missing"), std::string::npos) << said;
    EXPECT_FALSE(Card().present);
}

TEST_F(SoundCardWatchTest, AlsaLibSaysNothingOfACardThatWent) {
    testing::internal::CaptureStderr();
    const platform::PcmRateResult result = platform::SetPcmRate(7, 0, false, 48000);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.kind, platform::PcmRateResult::Gone);
    EXPECT_EQ(said, "");
}

TEST_F(SoundCardWatchTest, AMaskedProcAsoundLeavesTheCardsControlToTell) {
    // /proc/asound is there, empty, as a container masks it. A card number that no machine
    // running the tests has, as /proc paths not in the testbed reach the machine's own.
    std::filesystem::create_directories(bed->Path("/proc/asound"));
    EmulatedSoundCard& card = AddCard(9, node1, {.procFiles = false});
    testing::internal::CaptureStderr();
    Start();
    Use(node1);
    ASSERT_TRUE(Eventually([&] { return model.NominalRate() == 44100u; }));
    Quiet();
    EXPECT_EQ(watch->SetRate(48000), kAudioHardwareNoError);
    EXPECT_EQ(model.NominalRate(), 48000u);
    EXPECT_EQ(card.PcmOpens(), 2u);
    {
        SoundHolderProcess opened({.card = 9});
        ASSERT_EQ(opened.Result(), 0);
        ASSERT_TRUE(Eventually([&] { return Card().inUse; }));
    }
    ASSERT_TRUE(Eventually([&] { return !Card().inUse; }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SoundCardWatchTest, CardsComeAndGoWhereNoUdevDaemonRuns) {
    Start();
    bed->SilenceUevents();
    Use(node1);
    EmulatedSoundCard& card = AddCard(1, node1);
    ASSERT_TRUE(Eventually([&] { return Card().present; }));
    card.Remove();
    ASSERT_TRUE(Eventually([&] { return !Card().present; }));
    AddCard(2, node1);
    ASSERT_TRUE(Eventually([&] { return Card().index == 2; }));
}

}  // namespace
