#pragma once
// The sound card of a FireWire node: the ALSA card that lies below the node in sysfs (its
// sound driver makes the card for the node's unit, so the card's device is that unit), whatever
// its driver named it. A card there is of use only when this user may open its control node,
// through which alsa-lib reaches it; its PCM nodes beside it have the same owner and mode.
// When there is none, why, as far as sysfs and /dev tell.

#include <string>
#include <vector>

#include "platform/linux/SoundCardList.h"

namespace platform {

struct NodeSoundCard {
    bool found = false;
    SoundCardEntry card;  // when found
    std::string why;      // when not: a few words for the user, e.g. "/dev/snd is missing"
};

// The first of `cards` that lies below the node at `nodeSyspath` and may be used.
NodeSoundCard FindNodeSoundCard(const std::vector<SoundCardEntry>& cards,
                                const std::string& nodeSyspath);

}  // namespace platform
