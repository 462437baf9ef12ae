#pragma once
// What the panel asks of alsa-lib about a card: what its control tells of its PCMs, and setting
// its rate. alsa-lib's own error messages are not printed: the panel says what matters itself.

#include <cstdint>

#include "platform/linux/ProcAsoundCard.h"

namespace platform {

// The card's PCM devices and whether a program has one of their substreams open, as the card's
// control reports them (the substreams a device has, and how many of them are free). Nothing
// tells the rate of a stream there. The caller does not ask while it has a PCM of the card
// open itself.
enum class ControlAnswer {
    Told,
    NotOpened,  // the control could not be opened: the card is going, or is not this user's
    NotTold,    // the control was opened, but told of no PCM
};
ControlAnswer ReadControlActivity(int card, CardActivity* activity);

struct PcmRateResult {
    enum Kind {
        Set,      // the card runs at the rate now
        Busy,     // another program holds the PCM: nothing changed
        Refused,  // the card does not take the rate (now)
        Gone,     // the card is not there any more
        Failed,   // anything else; `error` says what
    };
    Kind kind = Failed;
    int error = 0;  // the negative errno alsa-lib gave
};

// Sets the rate of hw:CARD,DEVICE the way a program that plays would, without playing: opens it
// non-blocking (a blocking open would wait for a busy substream), tests the rate, sets the
// hardware parameters (which also prepares the stream) and closes it at once, since an open PCM
// blocks every other audio program.
PcmRateResult SetPcmRate(int card, int device, bool capture, uint32_t rate);

}  // namespace platform
