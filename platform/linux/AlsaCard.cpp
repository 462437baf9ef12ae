/*
 * Asks alsa-lib about one card, with its error printing silenced before first use.
 * ReadControlActivity walks the card's PCM devices through its control and fills CardActivity with
 * each device and direction the control describes, noting when a substream is in use. SetPcmRate
 * opens one PCM non-blocking, narrows its hardware parameters to the rate and applies them,
 * mapping alsa-lib's negative errno onto PcmRateResult kinds. Each handle is closed on every
 * return by its unique_ptr closer.
 */
#include "platform/linux/AlsaCard.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <memory>
#include <string>

namespace platform {
namespace {

// Far more PCM devices than any card has.
constexpr int kMaxPcmDevices = 64;

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};

struct ControlCloser {
    void operator()(snd_ctl_t* control) const { snd_ctl_close(control); }
};

void Quiet(const char*, int, const char*, int, const char*, ...) {}

// alsa-lib prints its errors on standard error, e.g. "Cannot get card index" for a card that
// went a moment before it was opened, which happens at each removal. Set before alsa-lib is
// first used, once.
void SilenceAlsaLib() {
    // The lambda runs only on the first call of any function here; later calls find the static
    // already set.
    static const bool silenced = [] { return snd_lib_error_set_handler(&Quiet) == 0; }();
    (void)silenced;
}

PcmRateResult Result(PcmRateResult::Kind kind, int error = 0) {
    PcmRateResult result;
    result.kind = kind;
    result.error = error;
    return result;
}

// Sorts a negative errno: -EBUSY or -EAGAIN means another program holds the PCM, a missing device
// or node means the card went, and anything else is Failed with the code kept.
PcmRateResult Failure(int error) {
    if (error == -EBUSY || error == -EAGAIN) return Result(PcmRateResult::Busy, error);
    if (error == -ENODEV || error == -ENOENT || error == -ENXIO)
        return Result(PcmRateResult::Gone, error);
    return Result(PcmRateResult::Failed, error);
}

}  // namespace

ControlAnswer ReadControlActivity(int card, CardActivity* activity) {
    SilenceAlsaLib();
    *activity = CardActivity{};
    snd_ctl_t* opened = nullptr;
    const std::string name = "hw:" + std::to_string(card);
    if (snd_ctl_open(&opened, name.c_str(), SND_CTL_NONBLOCK) < 0) return ControlAnswer::NotOpened;
    std::unique_ptr<snd_ctl_t, ControlCloser> control(opened);
    snd_pcm_info_t* info;
    snd_pcm_info_alloca(&info);
    int device = -1;
    // device starts at -1, so the first call yields the lowest device; a -1 after it ends the
    // walk.
    for (int i = 0; i < kMaxPcmDevices; ++i) {
        if (snd_ctl_pcm_next_device(control.get(), &device) < 0 || device < 0) break;
        for (bool capture : {false, true}) {
            snd_pcm_info_set_device(info, static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(info, 0);
            snd_pcm_info_set_stream(info,
                                    capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK);
            // A device without substreams this way answers ENOENT.
            if (snd_ctl_pcm_info(control.get(), info) < 0) continue;
            activity->pcms.push_back({device, capture});
            // For example, one free substream out of one total leaves heldByOther false, while
            // zero free out of one sets it.
            if (snd_pcm_info_get_subdevices_avail(info) < snd_pcm_info_get_subdevices_count(info))
                activity->heldByOther = true;
        }
    }
    // NotTold also covers a control that lists devices none of which answered in either direction.
    return activity->pcms.empty() ? ControlAnswer::NotTold : ControlAnswer::Told;
}

PcmRateResult SetPcmRate(int card, int device, bool capture, uint32_t rate) {
    SilenceAlsaLib();
    const std::string name = "hw:" + std::to_string(card) + "," + std::to_string(device);
    snd_pcm_t* opened = nullptr;
    int error =
        snd_pcm_open(&opened, name.c_str(),
                     capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0) return Failure(error);
    std::unique_ptr<snd_pcm_t, PcmCloser> pcm(opened);

    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    error = snd_pcm_hw_params_any(pcm.get(), params);
    if (error < 0) return Failure(error);
    // A rate the hardware cannot take is Refused with error 0, before anything is set.
    if (snd_pcm_hw_params_test_rate(pcm.get(), params, rate, 0) < 0)
        return Result(PcmRateResult::Refused);
    error = snd_pcm_hw_params_set_rate(pcm.get(), params, rate, 0);
    if (error < 0) return Result(PcmRateResult::Refused, error);
    // Applying the parameters is where a PCM still in use or just removed fails, so these errors
    // go through Failure.
    error = snd_pcm_hw_params(pcm.get(), params);
    if (error < 0) return Failure(error);
    return Result(PcmRateResult::Set);
}

}  // namespace platform
