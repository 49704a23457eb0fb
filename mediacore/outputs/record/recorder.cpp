/*
 * Records the enabled channels into files on a USB disk and ends the recording when the disk
 * fills, fails or disappears. A start picks the disk, opens one record_channel per enabled channel
 * and launches a monitor thread; pushes then pass straight to their channel. control_ serialises
 * starts and stops, while table_ is shared by pushes and checks and exclusive when channels come
 * or go. control_ is taken before table_, and the small settings and reason locks come last. The
 * monitor never takes control_ itself, because a stop holds it while joining the monitor.
 */
#include "mediacore/outputs/record/recorder.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "common/time_util.h"
#include "mediacore/runtime/helpers.h"
#include "mediacore/runtime/logger.h"
#include "platform/command_runner.h"
#include "platform/thread_start.h"

recorder& recorder::instance() {
    static recorder* ctrl = new recorder;  // never destroyed
    return *ctrl;
}

recorder::recorder() : probe_(record_probe_usb_disks), uptime_(uptime_seconds) {}

// An empty function puts the real USB probe back, so probe_ can be called at any time without a
// test for null.
void recorder::set_disk_probe(std::function<std::vector<RecordDisk>()> probe) {
    std::lock_guard<std::mutex> lock(settings_lock_);
    probe_ =
        probe ? std::move(probe) : std::function<std::vector<RecordDisk>()>(record_probe_usb_disks);
}
void recorder::set_uptime_source(std::function<int64_t()> uptime) {
    std::lock_guard<std::mutex> lock(settings_lock_);
    uptime_ = uptime ? std::move(uptime) : std::function<int64_t()>(uptime_seconds);
}
void recorder::set_monitor_tick_ms(int ms) {
    tick_ms_ = ms;
}

// The source runs with settings_lock_ held, so it must not call back into the setters here: the
// mutex is not recursive.
int64_t recorder::uptime() {
    std::lock_guard<std::mutex> lock(settings_lock_);
    return uptime_();
}

std::string recorder::start_refusal() {
    std::lock_guard<std::mutex> lock(reason_lock_);
    return start_refusal_;
}

// Waits for a start or stop in progress, since both hold control_ to their end.
std::string recorder::record_folder() {
    std::lock_guard<std::mutex> lock(control_);
    return record_folder_;
}

RecordStart recorder::start_record() {
    std::lock_guard<std::mutex> control(control_);
    // A start replaces a running recording. stop_record() would lock control_ a second time and
    // hang, hence the inner form.
    stop_locked();
    std::function<std::vector<RecordDisk>()> probe;
    {
        std::lock_guard<std::mutex> lock(settings_lock_);
        // Copied out so that a slow disk probe does not hold up others that need settings_lock_.
        probe = probe_;
    }
    const std::vector<RecordDisk> disks = probe();
    int chosen = -1;
    for (size_t i = 0; i < disks.size(); ++i) {
        LOG_I("disk index:%d, path:%s, all_capacity:%lldM, remaining_capacity:%lldM",
              static_cast<int>(i), disks[i].mount_path.c_str(),
              static_cast<long long>(disks[i].total >> 20),
              static_cast<long long>(disks[i].free >> 20));
        // The largest capacity wins and a tie keeps the earlier disk: with totals of 32, 64 and 64
        // GB index 1 is chosen. A disk of size 0 is never chosen. Free space plays no part until
        // the check below.
        if (disks[i].total > 0 && (chosen < 0 || disks[i].total > disks[chosen].total))
            chosen = static_cast<int>(i);
    }
    LOG_I("disk select index:%d", chosen);
    // Cleared after the stop above, which reads the old reason and may write one of its own.
    set_end_reason("");
    {
        std::lock_guard<std::mutex> lock(reason_lock_);
        start_refusal_.clear();
    }
    if (chosen < 0) {
        // No disk because a name on the way to one led out of the device root: said as such.
        for (const RecordDisk& d : disks)
            if (!d.refusal.empty()) {
                LOG_I("record refused: %s", d.refusal.c_str());
                std::lock_guard<std::mutex> lock(reason_lock_);
                start_refusal_ = d.refusal;
                return RecordStart::LeavesRoot;
            }
        return RecordStart::NoDisk;
    }
    // Exactly kMinFree is already too little, the same limit at which the monitor ends a
    // recording.
    if (disks[chosen].free <= kMinFree) return RecordStart::DiskFull;

    {
        // our_disk() reads this path on the monitor thread without control_, so it is guarded by
        // settings_lock_.
        std::lock_guard<std::mutex> lock(settings_lock_);
        disk_path_ = disks[chosen].mount_path;
    }
    record_folder_ = disks[chosen].mount_path + "/pemo-dax/record";
    started_ = 1;
    start_time_ = 0;
    // Numbers this recording, so that a late stop request from an earlier monitor can tell that it
    // is no longer meant.
    ++run_;
    RecordStart result = RecordStart::Started;
    std::unique_lock<std::shared_mutex> table(table_);
    for (int chn = 0; chn < kChannels; ++chn) {
        if (channels_[chn]) {
            channels_[chn]->stop();
            channels_[chn].reset();
        }
        const RecordChannelSettings s = channel_plan::instance().get(chn);
        // A disabled channel leaves its slot empty, and pushes to it return -1.
        if (!s.enable) continue;
        channels_[chn] = std::make_unique<record_channel>();
        // Cleared first, so the line names the system error of this start, or 0 when it failed
        // without one (an empty folder name).
        errno = 0;
        const RecordStart code =
            channels_[chn]->start(chn, s.width, s.height, s.fps, record_folder_);
        if (code != RecordStart::Started) {
            const int error = errno;
            LOG_I("start_record error:%d,%s", error, std::strerror(error));
            if (code == RecordStart::LeavesRoot) {
                LOG_I("record %s refused: %s", record_folder_.c_str(),
                      channels_[chn]->refusal().c_str());
                std::lock_guard<std::mutex> lock(reason_lock_);
                start_refusal_ = channels_[chn]->refusal();
            }
            // One failed channel does not stop the others. If channel 0 fails with
            // FolderNotWritable and channel 1 starts, the recording runs with its monitor, yet the
            // caller gets FolderNotWritable; with several failures the last one is returned.
            result = code;
            continue;
        }
        recording_ = 1;
        start_time_ = static_cast<int32_t>(uptime());
    }
    // Released before the thread start below, whose failure path runs stop_locked(), which locks
    // table_ itself.
    table.unlock();
    if (recording_ && !monitor_) {
        // Nothing records unwatched (a full or pulled disk would go unnoticed): no monitor, no run.
        std::thread monitor = host::thread_start(&recorder::monitor_thread, this, run_);
        if (!monitor.joinable()) {
            // Set before the stop: with a reason present, stop_locked() skips the wait for closing
            // pictures.
            set_end_reason("no thread for the record monitor");
            stop_locked();
            return RecordStart::NoThread;
        }
        monitor_ = std::make_shared<std::thread>(std::move(monitor));
    }
    return result;
}

void recorder::stop_record() {
    std::lock_guard<std::mutex> control(control_);
    // A stop that comes because the disk went away (the control program watches it too, and is
    // often first) ends the recording for that reason: clients read it in the record state.
    if (started_ && !our_disk()) {
        LOG_I("record not find disk");
        set_end_reason("record not find disk");
    }
    stop_locked();
}

// Looks the recording's disk up afresh by its mount path, so the free space is current. Empty when
// the disk is no longer listed.
std::optional<RecordDisk> recorder::our_disk() {
    std::string disk_path;
    std::function<std::vector<RecordDisk>()> probe;
    {
        std::lock_guard<std::mutex> lock(settings_lock_);
        disk_path = disk_path_;
        probe = probe_;
    }
    for (const RecordDisk& d : probe())
        if (d.mount_path == disk_path) return d;
    return std::nullopt;
}

// Gives all channels the same end time before waiting on any, so their files end together. The one
// deadline covers all the waits: the whole call waits about kEndWaitMs, not that long per channel.
// It must run while recording_ is still set and with table_ only shared, because the pictures it
// waits for arrive through push_video().
void recorder::end_files_now() {
    const int64_t now = unit_clock_now();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndWaitMs);
    std::shared_lock<std::shared_mutex> table(table_);
    for (auto& channel : channels_)
        if (channel) channel->end_at(now);
    for (auto& channel : channels_)
        if (channel && !channel->wait_ended(deadline))
            LOG_I("record %s: no picture came after the stop; the file ends with the last one",
                  channel->channel_name().c_str());
}

// The caller holds control_. The order matters: let the files reach their end, clear recording_,
// join the monitor, empty the table, then close the channels. It also runs when nothing records,
// and then finds no channels to close.
void recorder::stop_locked() {
    LOG_I("stop_record");
    // A stop for a failing disk does not wait on writes that fail.
    if (recording_ && end_reason().empty()) end_files_now();
    {
        std::lock_guard<std::mutex> lock(monitor_mutex_);
        // Changed under the monitor's mutex, so the change cannot fall between the monitor's test
        // and its sleep, where the wake-up would be lost.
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
    std::vector<std::unique_ptr<record_channel>> stopping;
    {
        // The exclusive lock waits for pushes already inside a channel; later ones find the slot
        // empty.
        std::unique_lock<std::shared_mutex> table(table_);
        for (auto& channel : channels_)
            if (channel) stopping.push_back(std::move(channel));
    }
    std::vector<std::thread> closers;
    for (auto& channel : stopping) {
        // The closure refers to the element in `stopping`, so that vector must stay unchanged
        // until the joins below.
        closers.push_back(host::thread_start([&channel] { channel->stop(); }));
        if (!closers.back().joinable())
            channel->stop();  // no thread to spare: this one closes here
    }
    for (std::thread& closer : closers)
        if (closer.joinable()) closer.join();
    // Only after the joins is it settled which channels ended without a picture.
    note_channels_without_pictures(stopping);
    closed_file_ms_ = 0;
    for (const auto& channel : stopping)
        if (channel->channel() == 0 && !channel->ended_without_pictures())
            closed_file_ms_ = channel->closed_ms();
    stopping.clear();
    host::shell_run("sync &");
}

// Seconds since the latest channel start: a start at uptime 100 read at 130 gives 30.
int64_t recorder::record_time() {
    if (recording_ != 1) return 0;
    return uptime() - start_time_;
}

// Returns 0 once the channel has been handed the data, which does not mean it is written. The
// shared lock keeps the channel alive during the call and lets other channels push at the same
// time.
int recorder::push_video(int chn, const uint8_t* data, int size, const UnitClock* clock) {
    if (!recording_ || chn < 0 || chn >= kChannels) return -1;
    std::shared_lock<std::shared_mutex> table(table_);
    if (!channels_[chn]) return -1;
    channels_[chn]->push_video(data, size, clock);
    return 0;
}

int recorder::push_audio(int chn, const uint8_t* data, int size) {
    if (!recording_ || chn < 0 || chn >= kChannels) return -1;
    std::shared_lock<std::shared_mutex> table(table_);
    if (!channels_[chn]) return -1;
    channels_[chn]->push_audio(data, size);
    return 0;
}

// Restarts one channel in the folder the last start_record() chose, without probing disks or
// reading the enable flag. Returns -1 for a bad channel number, otherwise the start code.
int recorder::start_channel(int chn) {
    if (chn < 0 || chn >= kChannels) return -1;
    std::lock_guard<std::mutex> control(control_);
    std::unique_lock<std::shared_mutex> table(table_);
    const RecordChannelSettings s = channel_plan::instance().get(chn);
    if (channels_[chn]) channels_[chn]->stop();
    channels_[chn] = std::make_unique<record_channel>();
    const RecordStart code = channels_[chn]->start(chn, s.width, s.height, s.fps, record_folder_);
    if (code == RecordStart::Started) {
        recording_ = 1;
        start_time_ = static_cast<int32_t>(uptime());
    }
    return record_start_code(code);
}

bool recorder::is_channel_recording(int chn) {
    if (!recording_ || chn < 0 || chn >= kChannels) return false;
    std::shared_lock<std::shared_mutex> table(table_);
    return channels_[chn] != nullptr;
}

std::string recorder::channel_file(int chn) {
    if (!recording_ || chn < 0 || chn >= kChannels) return "";
    std::shared_lock<std::shared_mutex> table(table_);
    return channels_[chn] ? channels_[chn]->current_file() : "";
}

void recorder::check_all() {
    std::shared_lock<std::shared_mutex> table(table_);
    for (auto& channel : channels_)
        if (channel) channel->check();
}

// Goes by started_, which a start refused for its disk leaves at 0, so the next call tries again.
// 0 stands for both a stop and a good start.
int recorder::toggle() {
    if (started_) {
        stop_record();
        return 0;
    }
    const int result = record_start_code(start_record());
    LOG_I("start_record %d", result);
    return result;
}

// Sleeps one tick, or less when a stop clears recording_.
void recorder::monitor_sleep() {
    std::unique_lock<std::mutex> lock(monitor_mutex_);
    monitor_wake_.wait_for(lock, std::chrono::milliseconds(tick_ms_.load()),
                           [this] { return recording_ != 1; });
}

void recorder::monitor_thread(uint32_t run) {
    // Started by a command: without a name of its own it would show the command thread's.
    pthread_setname_np(pthread_self(), "rec-monitor");
    LOG_I("record monitor start");
    bool stop_needed = false;
    int tick = 0;
    while (recording_ == 1) {
        // A file whose writes fail (full disk, pulled disk, I/O error) ends the recording at the
        // next tick instead of filling the log with failed writes.
        if (const int error = first_write_error()) {
            // Write errors are negative error codes, so ENOSPC is compared negated and the sign is
            // turned back for strerror.
            const char* reason = error == -ENOSPC ? "record no space left" : "record write error";
            LOG_I("%s:%s", reason, std::strerror(-error));
            set_end_reason(reason);
            stop_needed = true;
            break;
        }
        ++tick;
        // Write errors are looked at on every pass, the disk only on every seventh. With a tick of
        // 1000 ms the first probe comes after about 6 s and later ones about 7 s apart.
        if (tick < 7) {
            monitor_sleep();
            continue;
        }
        const std::optional<RecordDisk> ours = our_disk();
        if (!ours) {
            LOG_I("record not find disk");
            set_end_reason("record not find disk");
            stop_needed = true;
            break;
        }
        if (ours->free <= kMinFree) {
            LOG_I("record no space left");
            set_end_reason("record no space left");
            stop_needed = true;
            break;
        }
        check_all();
        tick = 0;
        monitor_sleep();
    }
    if (stop_needed) {
        // Stops this recording only: a start in the meantime has a recording of its own. Without a
        // thread to spare it is tried again each tick while the recording lasts.
        while (!host::thread_start_detached([this, run] {
            std::lock_guard<std::mutex> control(control_);
            if (run_ == run) stop_locked();
        }) && recording_ == 1)
            monitor_sleep();
        monitor_sleep();
    }
    LOG_I("record monitor exit");
}

// Returns the error of the lowest-numbered failing channel, or 0 when none has failed.
int recorder::first_write_error() {
    std::shared_lock<std::shared_mutex> table(table_);
    for (auto& channel : channels_)
        if (channel)
            if (const int error = channel->write_error()) return error;
    return 0;
}

// Names the channels whose files got no picture. If A and B of three are empty, the reason starts
// "nothing recorded on A, B"; if all are, just "nothing recorded".
void recorder::note_channels_without_pictures(
    const std::vector<std::unique_ptr<record_channel>>& stopped) {
    std::string empty;
    size_t count = 0;
    for (const auto& channel : stopped)
        if (channel->ended_without_pictures()) {
            empty += (count++ ? ", " : "") + channel->channel_name();
        }
    if (count == 0) return;
    // A reason the recording ended with (a full or pulled disk) stays first.
    if (!end_reason().empty()) return;
    const std::string reason = (count == stopped.size() ? std::string("nothing recorded")
                                                        : "nothing recorded on " + empty) +
                               ": stopped before the first key picture";
    LOG_I("%s", reason.c_str());
    set_end_reason(reason.c_str());
}

// Uses its own lock, not control_: the monitor sets a reason while a stop may hold control_ and
// wait for it to exit.
void recorder::set_end_reason(const char* reason) {
    std::lock_guard<std::mutex> lock(reason_lock_);
    end_reason_ = reason;
}

std::string recorder::end_reason() {
    std::lock_guard<std::mutex> lock(reason_lock_);
    return end_reason_;
}

void recorder::reset_for_tests() {
    stop_record();
    channel_plan::instance().reset();
}

RecordStart start_record() {
    return recorder::instance().start_record();
}
void stop_record() {
    recorder::instance().stop_record();
}
