/*
 * Runs the recording as a whole: it keeps each channel's settings, picks the disk, owns the
 * channel recorders and hands them the encoded units. A start stops what ran before, opens one
 * recorder per enabled channel and starts a monitor thread that ends the recording when the disk
 * fails, fills or goes. control_ makes starts and stops take turns, table_ guards the recorders
 * (shared for pushes, exclusive for changes) and settings_lock_ guards the settings and the
 * replaceable sources. Locks are taken in that order: control_, table_, settings_lock_.
 */
#include "mediacore/outputs/record/record_media_ctrl.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "common/time_util.h"
#include "mediacore/runtime/config_ctrl.h"
#include "mediacore/runtime/helpers.h"
#include "mediacore/runtime/logger.h"
#include "platform/command_runner.h"

namespace {
// Channel 0 follows the engine's common settings.
record_media_ctrl::CommonVideo common_settings_video() {
    const cfg_common_t& c = config_ctrl::instance()->cfg_common;
    return {c.wight, c.height, c.fps, c.BitRate};
}
}  // namespace

record_media_ctrl& record_media_ctrl::instance() {
    static record_media_ctrl* ctrl = new record_media_ctrl;  // never destroyed
    return *ctrl;
}

record_media_ctrl::record_media_ctrl()
    : common_video_(common_settings_video),
      probe_(record_probe_usb_disks),
      uptime_(uptime_seconds) {}

void record_media_ctrl::set_common_video_source(std::function<CommonVideo()> source) {
    std::lock_guard<std::mutex> lock(settings_lock_);
    common_video_ = std::move(source);
}
// An empty function brings the real USB probe back. The monitor copies the probe at each disk
// check, so a change reaches a running recording too.
void record_media_ctrl::set_disk_probe(std::function<std::vector<RecordDisk>()> probe) {
    std::lock_guard<std::mutex> lock(settings_lock_);
    probe_ =
        probe ? std::move(probe) : std::function<std::vector<RecordDisk>()>(record_probe_usb_disks);
}
void record_media_ctrl::set_uptime_source(std::function<int64_t()> uptime) {
    std::lock_guard<std::mutex> lock(settings_lock_);
    uptime_ = uptime ? std::move(uptime) : std::function<int64_t()>(uptime_seconds);
}
// Read anew at each sleep: a wait already under way keeps its old length.
void record_media_ctrl::set_monitor_tick_ms(int ms) {
    tick_ms_ = ms;
}

// The source runs with settings_lock_ held, so it must not call back into a method that takes that
// lock.
int64_t record_media_ctrl::uptime() {
    std::lock_guard<std::mutex> lock(settings_lock_);
    return uptime_();
}

// Only stores the values; a running recorder keeps its own until the next start. A channel out of
// range is ignored and still answers 0.
int record_media_ctrl::update(int chn, uint8_t enable, int width, int height, int fps,
                              int bitrate) {
    LOG_I("record update chn:%d, enable:%d, width:%d, height:%d, fps:%d, bitrate:%d", chn, enable,
          width, height, fps, bitrate);
    if (chn < 0 || chn >= kChannels) return 0;
    std::lock_guard<std::mutex> lock(settings_lock_);
    settings_[chn] = RecordChannelSettings{enable, width, height, fps, bitrate};
    return 0;
}

int record_media_ctrl::init_from_config() {
    CommonVideo video;
    {
        // Released before update(), which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(settings_lock_);
        video = common_video_();
    }
    return update(0, 1, video.width, video.height, video.fps, video.bitrate);
}

RecordChannelSettings record_media_ctrl::get_channel_params(int chn) {
    if (chn < 0 || chn >= kChannels) return RecordChannelSettings{0, 0, 0, 0, 0};
    std::lock_guard<std::mutex> lock(settings_lock_);
    return settings_[chn];
}

uint8_t record_media_ctrl::is_channel_enabled(int chn) {
    return get_channel_params(chn).enable;
}

std::string record_media_ctrl::record_folder() {
    std::lock_guard<std::mutex> lock(control_);
    return record_folder_;
}

// Returns 0, 1011 when no disk has a size, 1012 when the chosen one has too little room, or the
// code of the last channel that failed. One channel's failure doesn't hold back the others, so a
// recording may run although the result isn't 0.
int record_media_ctrl::start_record() {
    std::lock_guard<std::mutex> control(control_);
    stop_locked();
    std::function<std::vector<RecordDisk>()> probe;
    {
        std::lock_guard<std::mutex> lock(settings_lock_);
        probe = probe_;
    }
    const std::vector<RecordDisk> disks = probe();
    int chosen = -1;
    for (size_t i = 0; i < disks.size(); ++i) {
        LOG_I("disk index:%d, path:%s, all_capacity:%lldM, remaining_capacity:%lldM",
              static_cast<int>(i), disks[i].mount_path.c_str(),
              static_cast<long long>(disks[i].total >> 20),
              static_cast<long long>(disks[i].free >> 20));
        // The largest disk by total size wins, not the one with the most room, and the first of
        // equals stays: totals of 0, 32, 64 and 64 GB choose index 2.
        if (disks[i].total > 0 && (chosen < 0 || disks[i].total > disks[chosen].total))
            chosen = static_cast<int>(i);
    }
    LOG_I("disk select index:%d", chosen);
    // Cleared before the disk checks, so a reason left by the previous recording doesn't outlive a
    // new attempt.
    set_end_reason("");
    if (chosen < 0) return 1011;
    if (disks[chosen].free <= kMinFree) return 1012;

    {
        std::lock_guard<std::mutex> lock(settings_lock_);
        disk_path_ = disks[chosen].mount_path;
    }
    record_folder_ = disks[chosen].mount_path + "/pemo-dax/record";
    started_ = 1;
    start_time_ = 0;
    // Numbers this recording, so that a late stop asked by an earlier monitor can tell it isn't
    // its own.
    ++run_;
    int result = 0;
    std::unique_lock<std::shared_mutex> table(table_);
    for (int chn = 0; chn < kChannels; ++chn) {
        if (recorders_[chn]) {
            recorders_[chn]->stop();
            recorders_[chn].reset();
        }
        const RecordChannelSettings s = get_channel_params(chn);
        if (!s.enable) continue;
        recorders_[chn] = std::make_unique<record_media>();
        const int code = recorders_[chn]->start(chn, s.width, s.height, s.fps, record_folder_);
        if (code != 0) {
            LOG_I("start_record error:%d,%s", errno, std::strerror(errno));
            result = code;
            continue;
        }
        // Must be set before the monitor is created: its loop ends as soon as recording_ isn't 1.
        recording_ = 1;
        start_time_ = static_cast<int32_t>(uptime());
        if (!monitor_)
            monitor_ =
                std::make_shared<std::thread>(&record_media_ctrl::monitor_thread, this, run_);
    }
    return result;
}

void record_media_ctrl::stop_record() {
    std::lock_guard<std::mutex> control(control_);
    stop_locked();
}

// The caller holds control_. The monitor is joined while that lock is held and before table_ is
// taken, so the monitor must never take control_ itself, and its own wait for table_ can't block
// the join.
void record_media_ctrl::stop_locked() {
    LOG_I("stop_record");
    {
        // Under the mutex monitor_sleep() waits with: otherwise the change could fall between its
        // test and its wait, and the wake-up would be lost for a whole tick.
        std::lock_guard<std::mutex> lock(monitor_mutex_);
        recording_ = 0;
    }
    monitor_wake_.notify_all();
    started_ = 0;
    start_time_ = 0;
    // The monitor sees recording 0 within a tick; join it before any recorder goes.
    if (monitor_ && monitor_->joinable()) monitor_->join();
    monitor_.reset();
    // Out of the table first (no push reaches them after that), then every channel closes its
    // file at the same time: each one's wait before the trailer overlaps the others'.
    std::vector<std::unique_ptr<record_media>> stopping;
    {
        std::unique_lock<std::shared_mutex> table(table_);
        for (auto& recorder : recorders_)
            if (recorder) stopping.push_back(std::move(recorder));
    }
    std::vector<std::thread> closers;
    for (auto& recorder : stopping) {
        try {
            // The reference stays good because `stopping` no longer changes until the closers are
            // joined.
            closers.emplace_back([&recorder] { recorder->stop(); });
        } catch (const std::system_error&) {
            recorder->stop();  // no thread to spare: this one closes here
        }
    }
    for (std::thread& closer : closers)
        closer.join();
    stopping.clear();
    host::shell_run("sync &");
}

int64_t record_media_ctrl::record_time() {
    if (recording_ != 1) return 0;
    return uptime() - start_time_;
}

int record_media_ctrl::push_video(int chn, const uint8_t* data, int size, const UnitClock* clock) {
    if (!recording_ || chn < 0 || chn >= kChannels) return -1;
    // Held through the push, so a stop can't take the recorder away in the middle of it; pushes
    // share the lock and don't wait for each other here.
    std::shared_lock<std::shared_mutex> table(table_);
    if (!recorders_[chn]) return -1;
    recorders_[chn]->push_video(data, size, clock);
    return 0;
}

int record_media_ctrl::push_audio(int chn, const uint8_t* data, int size) {
    if (!recording_ || chn < 0 || chn >= kChannels) return -1;
    std::shared_lock<std::shared_mutex> table(table_);
    if (!recorders_[chn]) return -1;
    recorders_[chn]->push_audio(data, size);
    return 0;
}

// Replaces one channel's recorder, whether or not the channel is enabled, in the folder the last
// start_record() chose. The other channels keep their files.
int record_media_ctrl::start_channel(int chn) {
    if (chn < 0 || chn >= kChannels) return -1;
    std::lock_guard<std::mutex> control(control_);
    std::unique_lock<std::shared_mutex> table(table_);
    const RecordChannelSettings s = get_channel_params(chn);
    if (recorders_[chn]) recorders_[chn]->stop();
    recorders_[chn] = std::make_unique<record_media>();
    const int code = recorders_[chn]->start(chn, s.width, s.height, s.fps, record_folder_);
    if (code == 0) {
        recording_ = 1;
        start_time_ = static_cast<int32_t>(uptime());
    }
    return code;
}

bool record_media_ctrl::is_channel_recording(int chn) {
    if (!recording_ || chn < 0 || chn >= kChannels) return false;
    std::shared_lock<std::shared_mutex> table(table_);
    return recorders_[chn] != nullptr;
}

void record_media_ctrl::check_all() {
    std::shared_lock<std::shared_mutex> table(table_);
    for (auto& recorder : recorders_)
        if (recorder) recorder->check();
}

// Takes no lock itself, as both calls lock control_. The choice rests on started_, which is set
// once a disk passes the checks.
int record_media_ctrl::toggle() {
    if (started_) {
        stop_record();
        return 0;
    }
    const int result = start_record();
    LOG_I("start_record %d", result);
    return result;
}

void record_media_ctrl::monitor_sleep() {
    std::unique_lock<std::mutex> lock(monitor_mutex_);
    monitor_wake_.wait_for(lock, std::chrono::milliseconds(tick_ms_.load()),
                           [this] { return recording_ != 1; });
}

// Write errors are looked at on each pass, the disk only on every seventh: six passes just sleep,
// the seventh probes and sets the count back. With a tick of 1000 ms that is one probe about every
// 7 s.
void record_media_ctrl::monitor_thread(uint32_t run) {
    LOG_I("record monitor start");
    bool stop_needed = false;
    int tick = 0;
    while (recording_ == 1) {
        // A file whose writes fail (full disk, pulled disk, I/O error) ends the recording at the
        // next tick instead of filling the log with failed writes.
        if (const int error = first_write_error()) {
            // The error is a negated errno here: on Linux -28 is -ENOSPC, and strerror gets 28.
            const char* reason = error == -ENOSPC ? "record no space left" : "record write error";
            LOG_I("%s:%s", reason, std::strerror(-error));
            set_end_reason(reason);
            stop_needed = true;
            break;
        }
        ++tick;
        if (tick < 7) {
            monitor_sleep();
            continue;
        }
        std::string disk_path;
        std::function<std::vector<RecordDisk>()> probe;
        {
            std::lock_guard<std::mutex> lock(settings_lock_);
            disk_path = disk_path_;
            probe = probe_;
        }
        // Called without settings_lock_, so a slow probe doesn't hold up settings calls or starts.
        const std::vector<RecordDisk> disks = probe();
        const RecordDisk* ours = nullptr;
        for (const RecordDisk& d : disks)
            if (d.mount_path == disk_path) ours = &d;
        if (!ours) {
            LOG_I("record not find disk");
            set_end_reason("record not find disk");
            stop_needed = true;
            break;
        }
        // The same limit as at the start, and inclusive: exactly kMinFree bytes left already ends
        // the recording.
        if (ours->free <= kMinFree) {
            LOG_I("record no space left");
            set_end_reason("record no space left");
            stop_needed = true;
            break;
        }
        // Comes after the disk checks, so a rollover asked here opens its new file only on a disk
        // that is present and has room.
        check_all();
        tick = 0;
        monitor_sleep();
    }
    // The monitor can't stop the recording itself: stop_locked() joins this very thread. A
    // detached thread does it once control_ is free.
    if (stop_needed) {
        // Stops this recording only: a start in the meantime has a recording of its own.
        std::thread([this, run] {
            std::lock_guard<std::mutex> control(control_);
            if (run_ == run) stop_locked();
        }).detach();
        monitor_sleep();
    }
    LOG_I("record monitor exit");
}

int record_media_ctrl::first_write_error() {
    std::shared_lock<std::shared_mutex> table(table_);
    for (auto& recorder : recorders_)
        if (recorder)
            if (const int error = recorder->write_error()) return error;
    return 0;
}

// Has a lock of its own because the monitor calls it while a stop may hold control_ and wait for
// that monitor. The reason stays readable after the stop, until the next start.
void record_media_ctrl::set_end_reason(const char* reason) {
    std::lock_guard<std::mutex> lock(reason_lock_);
    end_reason_ = reason;
}

std::string record_media_ctrl::end_reason() {
    std::lock_guard<std::mutex> lock(reason_lock_);
    return end_reason_;
}

// Only the recording and the channel settings go back; a probe, uptime or video source set by a
// test stays.
void record_media_ctrl::reset_for_tests() {
    stop_record();
    std::lock_guard<std::mutex> lock(settings_lock_);
    for (auto& s : settings_)
        s = RecordChannelSettings{};
}

int start_record() {
    return record_media_ctrl::instance().start_record();
}
void stop_record() {
    record_media_ctrl::instance().stop_record();
}
