/*
 * Keeps one settings record per channel behind a single mutex; `update` and `get` copy the whole
 * record under it, so a reader meets no mix of two updates, and a channel out of range touches no
 * record.
 */
#include "mediacore/outputs/h264/channel_plan.h"

channel_plan& channel_plan::instance() {
    static channel_plan* plan = new channel_plan;  // never destroyed: threads read it at exit
    return *plan;
}

void channel_plan::update(int chn, const RecordChannelSettings& settings) {
    if (chn < 0 || chn >= kChannels) return;
    std::lock_guard<std::mutex> lock(lock_);
    settings_[chn] = settings;
}

RecordChannelSettings channel_plan::get(int chn) {
    if (chn < 0 || chn >= kChannels) return RecordChannelSettings{0, 0, 0, 0, 0};
    std::lock_guard<std::mutex> lock(lock_);
    return settings_[chn];
}

void channel_plan::reset() {
    std::lock_guard<std::mutex> lock(lock_);
    for (RecordChannelSettings& s : settings_)
        s = RecordChannelSettings{};
}
