/*
 * Next is called with each fresh listing. It forgets removed syspaths, drops the unit in use once
 * it hung up or is no longer listed, and when none is in use picks, in listed order, the unit with
 * the last GUID, or else one not standing. It then rebuilds standing_ from what is listed beside
 * the choice.
 */
#include "platform/linux/UnitChoice.h"

#include <algorithm>

namespace platform {

std::optional<FireWireCandidate> UnitChoice::Next(const std::vector<FireWireCandidate>& listed,
                                                  const std::set<std::string>& removed,
                                                  bool inUseWorks) {
    for (const std::string& syspath : removed) standing_.erase(syspath);
    // Once udev has reported the hung-up node removed, it may be taken again when it comes back.
    if (removed.count(hungUp_)) hungUp_.clear();

    if (inUse_) {
        // Gone means reported removed, or no listed entry equal to it.
        const bool wentAway = removed.count(inUse_->syspath) ||
                              std::find(listed.begin(), listed.end(), *inUse_) == listed.end();
        if (!inUseWorks && !wentAway) hungUp_ = inUse_->syspath;
        if (!inUseWorks || wentAway) inUse_.reset();
    }
    const auto isListed = [&](const std::string& syspath) {
        return std::any_of(listed.begin(), listed.end(),
                           [&](const FireWireCandidate& unit) { return unit.syspath == syspath; });
    };
    if (!isListed(hungUp_)) hungUp_.clear();

    if (!inUse_) {
        const auto usable = [&](const FireWireCandidate& unit) { return unit.syspath != hungUp_; };
        auto chosen =
            std::find_if(listed.begin(), listed.end(), [&](const FireWireCandidate& unit) {
                // A GUID of 0 never matches, so before any choice this finds nothing.
                return usable(unit) && lastGuid_ != 0 && unit.guid == lastGuid_;
            });
        if (chosen == listed.end())
            chosen = std::find_if(listed.begin(), listed.end(), [&](const FireWireCandidate& unit) {
                // On the first call any usable unit qualifies. With A in use and B listed, A's
                // removal leaves standing_ {B}, so B is not taken.
                return usable(unit) && (!started_ || !standing_.count(unit.syspath));
            });
        if (chosen != listed.end()) {
            inUse_ = *chosen;
            lastGuid_ = chosen->guid;
        }
    }
    started_ = true;

    // With nothing in use, every listed unit stands, and only one that later comes, or the last
    // GUID, is taken.
    standing_.clear();
    for (const FireWireCandidate& unit : listed)
        if (!inUse_ || unit.syspath != inUse_->syspath) standing_.insert(unit.syspath);
    return inUse_;
}

}  // namespace platform
