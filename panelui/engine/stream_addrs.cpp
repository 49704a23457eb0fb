/*
 * Keeps one process-wide set of stream addresses and settings behind a single mutex, and passes
 * callers copies, not references. Setters raise the changed flag and note the time; a background
 * thread lowers it again after the hold time. The file sync merges new lines from the USB list
 * into the local table and then writes both tables out to the device's list. The init call resets
 * the contents and starts the thread, and the stop call ends and joins it.
 */
#include "panelui/engine/stream_addrs.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <thread>

#include "common/atomic_write.h"
#include "common/regular_file.h"
#include "common/time_util.h"
#include "panelui/engine/stream_urls.h"
#include "platform/host_paths.h"
#include "platform/thread_start.h"

namespace {

// The lock guards every other field, the thread handle included, and the condition variable waits
// on that same lock.
struct Store {
    std::mutex lock;
    StreamAddrs addrs;
    uint32_t changed_at = 0;  // now_ms when the changed flag was raised
    // The watcher thread.
    std::condition_variable wake;
    bool stop = false;
    std::thread watcher;
};

Store& store() {
    static Store* s = new Store;  // lives for the process: the watcher may outlive main
    return *s;
}

// The caller holds the lock. Raising a flag that is already up restarts its hold time: raised at
// 1000 and again at 1400, it is held until 1900.
void mark_changed_locked(Store& s) {
    s.addrs.changed = true;
    s.changed_at = static_cast<uint32_t>(now_ms());
}

// The pointer leads into the live store, so it is valid only while the caller holds the lock.
StreamUrlSlot* slot_of(StreamAddrs& a, int table, int slot) {
    if (slot < 0 || slot >= kStreamUrlSlots) return nullptr;
    if (table == 0) return &a.local[static_cast<size_t>(slot)];
    if (table == 1) return &a.cloud[static_cast<size_t>(slot)];
    return nullptr;
}

// A slot's text is at most 1023 characters: a longer one is cut as the fixed slot cuts it.
std::string fit(const std::string& text) {
    return text.substr(0, kStreamUrlSize - 1);
}

void watch_loop() {
    Store& s = store();
    std::unique_lock<std::mutex> guard(s.lock);
    // The wait gives true only when a stop is asked for, so a stop ends even this long first wait
    // at once. A flag raised before the first check, about 10100 ms after the thread starts, stays
    // up until then.
    if (s.wake.wait_for(guard, std::chrono::milliseconds(kStreamWatchStartMs),
                        [&] { return s.stop; }))
        return;
    while (!s.wake.wait_for(guard, std::chrono::milliseconds(kStreamWatchPeriodMs),
                            [&] { return s.stop; })) {
        // The step takes the same non-recursive mutex, so calling it with the lock held would
        // deadlock.
        guard.unlock();
        stream_addrs_watch_step(static_cast<uint32_t>(now_ms()));
        guard.lock();
    }
}

bool present(const StreamAddrs& a, const std::string& url) {
    for (const auto* table : {&a.local, &a.cloud})
        for (const auto& slot : *table)
            if (slot.url == url) return true;
    return false;
}

}  // namespace

void stream_addrs_set(const char* push_url, const char* play_url_1, const char* play_url_2) {
    auto pick = [](const char* text, size_t min_length, const char* fallback) {
        std::string s = text ? text : "";
        return s.size() < min_length ? std::string(fallback) : fit(s);
    };
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.addrs.cloud[0].url = pick(push_url, 8, "rtmp://");
    s.addrs.cloud[0].in_use = 1;
    s.addrs.play_url_1 = pick(play_url_1, 9, "https://");
    s.addrs.play_url_2 = pick(play_url_2, 9, "https://");
    mark_changed_locked(s);
}

StreamAddrs stream_addrs_get() {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.addrs;
}

void stream_addrs_init() {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.addrs = StreamAddrs{};
    if (s.watcher.joinable()) return;
    // A stop before this left the flag set, and a new watcher would leave at its first wait.
    s.stop = false;
    s.watcher = host::thread_start(watch_loop);
}

void stream_addrs_stop() {
    Store& s = store();
    std::thread watcher;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.stop = true;
        // Moving the handle out under the lock leaves the store with no joinable thread, so a
        // second stop joins nothing and a later init can start a new watcher.
        watcher = std::move(s.watcher);
    }
    s.wake.notify_all();
    // Joined without the lock, since the watcher must take it again to see the stop flag and
    // leave.
    if (watcher.joinable()) watcher.join();
}

bool stream_addrs_watching() {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.watcher.joinable();
}

void stream_addrs_watch_step(uint32_t now) {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.addrs.changed &&
        elapsed_ms_at(now, s.changed_at, kStreamChangedHoldMs, ClockSetBack::Elapsed))
        s.addrs.changed = false;
}

bool stream_addrs_url_set(int table, int slot, const std::string& url, bool in_use) {
    if (url.size() >= kStreamUrlSize) return false;
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    StreamUrlSlot* target = slot_of(s.addrs, table, slot);
    if (!target) return false;
    target->url = url;
    target->in_use = in_use ? 1 : 0;
    mark_changed_locked(s);
    return true;
}

std::string stream_addrs_url_get(int table, int slot) {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    const StreamUrlSlot* target = slot_of(s.addrs, table, slot);
    return target ? target->url : std::string();
}

bool stream_addrs_url_in_use(int table, int slot) {
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    const StreamUrlSlot* target = slot_of(s.addrs, table, slot);
    return target && target->in_use;
}

bool stream_addrs_setting_set(int index, int32_t value) {
    if (index < 0 || index >= kStreamSettings) return false;
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.addrs.settings[static_cast<size_t>(index)] = value;
    mark_changed_locked(s);
    return true;
}

// The setter does not limit values, so -1 can also be a stored setting.
int32_t stream_addrs_setting_get(int index) {
    if (index < 0 || index >= kStreamSettings) return -1;
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.addrs.settings[static_cast<size_t>(index)];
}

int stream_addrs_sync_file() {
    // The USB disk's list: only a regular file, never through a link or from a FIFO.
    const std::string path = host::device_path(kStreamIniUsb);
    std::string list, refusal;
    if (regular_file_read_named(path, kStreamIniMaxBytes, &list, &refusal) !=
        RegularFileResult::Ok) {
        if (!refusal.empty()) std::printf("stream ini file %s\n", refusal.c_str());
        std::printf("open rtmp set file wrong\n");
        return -1;
    }
    std::istringstream in(list);
    Store& s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    int taken = 0;
    std::string line;
    while (taken < 2 && std::getline(in, line)) {
        // A list with CRLF line ends leaves a '\r' after getline, which would make a known URL
        // look new.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.pop_back();
        // Cut before the comparison: an overlong line compared whole would never match its stored,
        // cut form.
        line = fit(line);
        // Lines taken earlier in this call are already in the table, so a URL listed twice is
        // taken once.
        if (line.size() < 7 || present(s.addrs, line)) continue;
        for (auto& slot : s.addrs.local) {
            if (slot.url.size() > 7) continue;
            slot.url = line;
            ++taken;
            break;
        }
    }
    if (taken) mark_changed_locked(s);
    std::string text;
    for (const auto* table : {&s.addrs.local, &s.addrs.cloud})
        for (const auto& slot : *table)
            if (slot.url.size() > 7) text += slot.url + "\n";
    // Written under the lock, so other callers wait for the disk. On failure the URLs taken stay
    // in the store with the flag raised, although the answer is -1.
    if (!atomic_write(host::device_path(kStreamIniDevice), text.data(), text.size())) {
        std::printf("Failed to open file\n");
        return -1;
    }
    return taken;
}
