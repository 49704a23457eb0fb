#include "mediacore/encoder/picture_slots.h"

#include "mediacore/outputs/h264/unit_clock.h"

namespace {

// How far a picture's slot may lie ahead of its hand-over: a late hand-over and a prompt one
// rounded onto one slot are half a period off either way, so the next slot is at most one and a
// half periods ahead.
constexpr int64_t kMaxLead = 2;

}  // namespace

PictureSlots::PictureSlots(uint32_t rate_num, uint32_t rate_den)
    : rate_num_(rate_num ? rate_num : 60), rate_den_(rate_den ? rate_den : 1) {}

int64_t PictureSlots::slot_offset(int64_t slot) const {
    return slot * kUnitClockHz * rate_den_ / rate_num_;
}

int64_t PictureSlots::period() const {
    return slot_offset(1);
}

int64_t PictureSlots::taken(int64_t now) {
    if (!started_ || now < origin_) {  // the first picture, or a clock that went back
        started_ = true;
        origin_ = now;
        last_slot_ = 0;
        last_time_ = now;
        return now;
    }
    // The nearest slot: (now - origin) / period, rounded.
    const int64_t scaled = (now - origin_) * rate_num_;
    const int64_t per_slot = kUnitClockHz * rate_den_;
    int64_t slot = (scaled + per_slot / 2) / per_slot;
    int64_t time = origin_ + slot_offset(slot);
    if (slot <= last_slot_) {
        slot = last_slot_ + 1;
        time = origin_ + slot_offset(slot);
        if (time - now >= kMaxLead * period()) {
            // Pictures come faster than the rate: the hand-over time, just behind the last.
            time = now > last_time_ ? now : last_time_ + 1;
            slot = last_slot_;
        }
    }
    last_slot_ = slot;
    last_time_ = time;
    return time;
}
