#include "mediacore/outputs/record/record_channel.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "common/folders.h"
#include "common/time_util.h"
#include "mediacore/outputs/h264/h264_units.h"
#include "mediacore/runtime/logger.h"
#include "platform/device_open.h"

namespace {
std::atomic<uint64_t> g_rollover_size{record_channel::kRolloverSize};

// Every file's audio track: the AAC of the logic's capture.
constexpr int kAudioChannels = 2;
constexpr int kAudioSampleRate = 48000;
// The waits below pause 1 ms a turn. A rollover waits this many turns for the next key unit
// before it switches files anyway.
constexpr int kKeyUnitWaitMs = 5000;
// A key unit that found a rollover waits this many turns for the new file's writer.
constexpr int kWriterChangeWaitMs = 10000;
// The waits say they are still waiting every this many turns.
constexpr int kWaitLogEveryMs = 1000;

// Checked, made and written below the device root: a link on the way is never followed.
bool writable(const std::string& folder) {
    return host::device_folder_writable(folder);
}
bool exists(const std::string& folder) {
    struct stat st {};
    return host::device_stat(folder, &st) == 0;
}
}  // namespace

void record_channel::set_rollover_size(uint64_t bytes) {
    g_rollover_size = bytes;
}

std::string record_channel::channel_name_of(int chn) {
    static const char* const names[] = {"PGM", "IN1", "IN2", "IN3", "IN4", "IN5", "IN6"};
    return (chn >= 0 && chn <= 6) ? names[chn] : "UNKNOW";
}

std::string record_channel::file_name(const std::string& folder, const std::string& name,
                                      const struct tm& t) {
    char buf[256];
    std::snprintf(buf, sizeof(buf), "%s/VID_%s_%4d%02d%02d_%02d%02d%02d.mp4", folder.c_str(),
                  name.c_str(), t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec);
    return buf;
}

std::string record_channel::new_file_name() const {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return file_name(folder_, channel_name_, local);
}

RecordStart record_channel::start(int chn, int width, int height, int fps,
                                  const std::string& folder) {
    if (recording_) return RecordStart::Started;
    channel_name_ = channel_name_of(chn);
    channel_ = chn;
    width_ = width;
    height_ = height;
    fps_ = fps;
    key_seen_ = 0;
    end_at_ = 0;
    {
        std::lock_guard<std::mutex> lock(end_mutex_);
        end_reached_ = false;
    }
    if (folder.empty()) return RecordStart::NoFolder;
    folder_ = folder;
    // A folder that cannot be made is found unwritable next.
    if (!exists(folder)) make_folders(folder);
    refusal_ = host::device_path_refusal(folder);
    if (!refusal_.empty()) return RecordStart::LeavesRoot;
    if (!writable(folder)) return RecordStart::FolderNotWritable;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string name = new_file_name();
    RecordStart why = RecordStart::WriterFailed;
    record_writer* writer = record_writer_start(name.c_str(), width, height, fps, kAudioChannels,
                                                kAudioSampleRate, &why);
    if (!writer) {
        refusal_ = host::device_path_refusal(name);
        return refusal_.empty() ? why : RecordStart::LeavesRoot;
    }
    writer_ = writer;
    // The file is named once it holds a picture: a stop before the first key unit leaves none.
    LOG_I("start record %s, width:%d, height:%d, fps:%d", channel_name_.c_str(), width, height,
          fps);
    file_path_ = name;
    recording_ = 1;
    return RecordStart::Started;
}

int record_channel::stop() {
    recording_ = 0;
    std::lock_guard<std::mutex> lock(mutex_);
    key_seen_ = 0;
    if (record_writer* writer = writer_.load()) {
        LOG_I("stop record chn:%d", channel_);
        // Said from the file as it is closed, so that the word and the disk agree.
        int64_t written_ms = 0;
        ended_without_pictures_ = record_writer_stop_record(writer, &written_ms) ? 0 : 1;
        closed_ms_ = written_ms;
        LOG_I("stop record chn:%d", channel_);
        writer_ = nullptr;
    }
    return 0;
}

void record_channel::end_at(int64_t ticks) {
    end_at_ = std::max<int64_t>(ticks, 1);
}

bool record_channel::wait_ended(std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(end_mutex_);
    while (!end_reached_ && recording_ && key_seen_) {
        const Clock::time_point stalled = Clock::time_point(Clock::duration(last_picture_.load())) +
                                          std::chrono::milliseconds(kPictureStallMs);
        const Clock::time_point until = std::min(deadline, stalled);
        if (Clock::now() >= until) return false;
        end_seen_.wait_until(lock, until);
    }
    return end_reached_;
}

bool record_channel::is_error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_writer_error_count(writer_.load()) > kMaxErrors;
}

int record_channel::write_error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_writer_io_error(writer_.load());
}
int record_channel::video_queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return record_writer_video_queued(writer_.load());
}

int record_channel::check() {
    int errors = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        record_writer* writer = writer_.load();
        if (!writer) return 0;
        errors = record_writer_error_count(writer);
    }
    long size = 0;
    struct stat st {};
    const bool have_size = host::device_stat(file_path_, &st) == 0;
    if (have_size) size = static_cast<long>(st.st_size);
    if (errors <= kMaxErrors) {
        if (!have_size) {
            printf("get %s file size error\n", file_path_.c_str());
            return 0;
        }
        if (static_cast<uint64_t>(size) < g_rollover_size.load()) return 0;
    }
    LOG_I("record_error:%d,get_file_size:%ld", errors, size);
    rollover();
    return 0;
}

void record_channel::rollover() {
    if (!recording_ || folder_.empty() || !writable(folder_)) {
        stop();
        return;
    }
    const std::string name = new_file_name();
    old_writer_ = writer_.load();
    waiting_for_key_ = 1;
    switch_pending_ = 1;
    for (int i = 0; i < kKeyUnitWaitMs && waiting_for_key_; ++i) {
        if (i % kWaitLogEveryMs == 0) LOG_I("wait i frame chn_name:%s", channel_name_.c_str());
        delay_ms(1);
    }
    record_writer* old = old_writer_.load();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        RecordStart why = RecordStart::WriterFailed;
        record_writer* fresh = record_writer_start(name.c_str(), width_, height_, fps_,
                                                   kAudioChannels, kAudioSampleRate, &why);
        if (!fresh)
            LOG_I("record %s stops at its rollover: %s (%s)", channel_name_.c_str(),
                  record_start_reason(why), name.c_str());
        if (fresh) {
            LOG_I("restart record %s, width:%d, height:%d, fps:%d", name.c_str(), width_, height_,
                  fps_);
            file_path_ = name;
            writer_ = fresh;
        } else {
            // The old writer is closed below: nothing may write into it any more.
            recording_ = 0;
            writer_ = nullptr;
        }
        switch_pending_ = 0;
    }
    waiting_for_key_ = 0;
    record_writer_stop_record(old);
    old_writer_ = nullptr;
}

void record_channel::push_video(const uint8_t* data, int size, const UnitClock* clock) {
    if (!recording_ || !data || size < 5) return;
    if (const int64_t end = end_at_.load()) {
        const int64_t now = unit_clock_now();
        // A unit without the encoder's clock is stamped as it comes, like the sound.
        const int64_t taken = clock ? now - unit_age(*clock) : now;
        if (taken > end) {
            std::lock_guard<std::mutex> lock(end_mutex_);
            end_reached_ = true;
            end_seen_.notify_all();
            return;
        }
    }
    last_picture_ = std::chrono::steady_clock::now().time_since_epoch().count();
    const bool key = h264_is_key_unit(data, static_cast<size_t>(size));
    // The file's first picture: its length counts from here, and from here it is named.
    const bool first = key && !key_seen_;
    if (key) {
        key_seen_ = 1;
        if (switch_pending_ && waiting_for_key_) {
            LOG_I("find i frame chn_name:%s", channel_name_.c_str());
            waiting_for_key_ = 0;
            for (int i = 0;
                 i < kWriterChangeWaitMs && switch_pending_ && writer_.load() == old_writer_.load();
                 ++i) {
                if (i % kWaitLogEveryMs == 0)
                    LOG_I("wait record_handle change chn_name:%s", channel_name_.c_str());
                delay_ms(1);
            }
            LOG_I("record_handle change chn_name:%s", channel_name_.c_str());
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (first)
        LOG_I("first key frame chn_name:%s, file:%s", channel_name_.c_str(), file_path_.c_str());
    record_writer* writer = writer_.load();
    if (writer && key_seen_) record_writer_push_video(writer, data, size, clock);
}

void record_channel::push_audio(const uint8_t* data, int size) {
    if (!recording_) return;
    // Stamped as it comes: sound after the stop's moment is after the end.
    if (const int64_t end = end_at_.load(); end && unit_clock_now() > end) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (record_writer* writer = writer_.load()) record_writer_push_audio(writer, data, size);
}

std::string record_channel::current_file() {
    std::lock_guard<std::mutex> lock(mutex_);
    return key_seen_ ? file_path_ : std::string();
}
