// Which MirovanLE the panel uses as udev's listings and reports come: sequences that the
// emulated kernel cannot play, as a node removed and found again under the same name.

#include "platform/linux/UnitChoice.h"

#include <gtest/gtest.h>

namespace {

using platform::FireWireCandidate;
using platform::UnitChoice;

const FireWireCandidate kFw1{"/sys/devices/fw1", "/dev/fw1", 0x0A7E570100040001ULL};
const FireWireCandidate kFw2{"/sys/devices/fw2", "/dev/fw2", 0x0A7E570100040002ULL};
const FireWireCandidate kFw3{"/sys/devices/fw3", "/dev/fw3", 0x0A7E570100040003ULL};
// The first unit, back under another name that udev lists first.
const FireWireCandidate kFw10{"/sys/devices/fw10", "/dev/fw10", kFw1.guid};

std::string Used(const std::optional<FireWireCandidate>& unit) {
    return unit ? unit->devnode : "none";
}

TEST(UnitChoiceTest, ANodeRemovedAndAddedUnderTheSameNameIsTakenAgain) {
    UnitChoice choice;
    EXPECT_EQ(Used(choice.Next({kFw1}, {}, true)), "/dev/fw1");
    // The node hung up; udev still lists it until its report comes.
    EXPECT_EQ(Used(choice.Next({kFw1}, {}, false)), "none");
    EXPECT_EQ(Used(choice.Next({kFw1}, {}, true)), "none");
    // Removed and back as fw1 again, both reported before the next look.
    EXPECT_EQ(Used(choice.Next({kFw1}, {kFw1.syspath}, true)), "/dev/fw1");

    // The same after the removal was seen on its own.
    EXPECT_EQ(Used(choice.Next({kFw1}, {kFw1.syspath}, false)), "/dev/fw1");
    EXPECT_EQ(Used(choice.Next({}, {kFw1.syspath}, false)), "none");
    EXPECT_EQ(Used(choice.Next({kFw1}, {}, true)), "/dev/fw1");
}

TEST(UnitChoiceTest, TheUnitInUseIsKeptAndNoneThatStayedTakesItsPlace) {
    UnitChoice choice;
    EXPECT_EQ(Used(choice.Next({kFw1, kFw2}, {}, true)), "/dev/fw1");
    // Another lists first: the one in use stays.
    EXPECT_EQ(Used(choice.Next({kFw3, kFw1, kFw2}, {}, true)), "/dev/fw1");
    // The unit in use goes: those that were there are not taken.
    EXPECT_EQ(Used(choice.Next({kFw3, kFw2}, {kFw1.syspath}, true)), "none");
    EXPECT_EQ(Used(choice.Next({kFw3, kFw2}, {}, true)), "none");
    // It comes back under a name listed first.
    EXPECT_EQ(Used(choice.Next({kFw10, kFw3, kFw2}, {}, true)), "/dev/fw10");

    // Gone again; another unit leaves and comes back meanwhile: that one is plugged in later.
    EXPECT_EQ(Used(choice.Next({kFw3, kFw2}, {kFw10.syspath}, true)), "none");
    EXPECT_EQ(Used(choice.Next({kFw3}, {kFw2.syspath}, true)), "none");
    EXPECT_EQ(Used(choice.Next({kFw3, kFw2}, {}, true)), "/dev/fw2");
    // The first coming back now does not take its place.
    EXPECT_EQ(Used(choice.Next({kFw10, kFw3, kFw2}, {}, true)), "/dev/fw2");
}

TEST(UnitChoiceTest, WithNoneAtStartTheFirstToComeIsTaken) {
    UnitChoice choice;
    EXPECT_EQ(Used(choice.Next({}, {}, true)), "none");
    EXPECT_EQ(Used(choice.Next({kFw2, kFw3}, {}, true)), "/dev/fw2");
    EXPECT_EQ(Used(choice.Next({kFw3}, {kFw2.syspath}, true)), "none");
}

}  // namespace
