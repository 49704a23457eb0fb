// The in-process NDI network's state, records and inspection functions.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/ndi/ndi_sim_network.h"
#include "platform/ndi/ndi_sim_sources.h"

namespace ndi_sim::detail {

// Allocated once and never deleted, so threads and static destructors still running at exit can
// use it.
Network& net() {
    static Network* const n = new Network();
    return *n;
}

// Separators become underscores and the dot names are replaced, so the result is always one folder
// level: "Cam 1/A" gives "Cam_1_A". Different names can map to the same folder.
std::string safe_folder_name(const char* name) {
    std::string out = name ? name : "";
    for (char& c : out)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            c = '_';
    if (out.empty() || out == "." || out == "..") out = "_";
    return out;
}

uint64_t dump_cap_bytes() {
    const char* text = std::getenv("PEMO_DUMP_MAX_MB");
    long mb = text ? std::atol(text) : 512;
    // atol answers 0 for text that is not a number, so such values fall back to 512 as well.
    if (mb <= 0) mb = 512;
    return static_cast<uint64_t>(mb) * 1024 * 1024;
}

// Each level made in its folder as resolved below the device root: never through a link.
void make_folders(const std::string& path) {
    // Starts at 1 to skip a leading slash: "/a/b" makes "/a", then "/a/b". Results are ignored, so
    // levels that already exist do no harm.
    for (size_t at = 1; at <= path.size(); ++at)
        if (at == path.size() || path[at] == '/') host::device_mkdir(path.substr(0, at), 0755);
}

// Takes the network lock itself, so the caller must not hold it. The wait releases the lock, which
// lets set_hold() or reset() end it.
void wait_while_held() {
    Network& n = net();
    std::unique_lock<std::mutex> lock(n.lock);
    if (!n.held) return;
    ++n.waiting;
    n.changed.notify_all();
    n.changed.wait(lock, [&] { return !n.held; });
    --n.waiting;
}

// The caller holds the lock. A string is built only the first time a function is seen.
void bump_locked(Network& n, std::string_view function) {
    auto it = n.counts.find(function);
    if (it == n.counts.end()) it = n.counts.emplace(std::string(function), 0).first;
    ++it->second;
}

void count_call(std::string_view function) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    bump_locked(n, function);
    n.changed.notify_all();
}

// Count and record change under one lock, so whoever sees the new count also finds the record,
// unless the limit has dropped it. The count rises even when no records are kept.
void keep_record(ndi_sim::CallRecord&& record) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    bump_locked(n, record.function);
    if (n.kept > 0) {
        n.records.push_back(std::move(record));
        while (n.records.size() > n.kept)
            n.records.pop_front();
    }
    n.changed.notify_all();
}

// With `keep` false the record is discarded and only `function` is counted; otherwise the count
// goes to the record's own function name, so the two should agree.
void finish(ndi_sim::CallRecord&& record, bool keep, const char* function) {
    if (keep)
        keep_record(std::move(record));
    else
        count_call(function);
}

// Lets callers skip copying. The limit can change once the lock is released, which is why
// keep_record() checks it again.
bool keeping_copies() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    return n.kept > 0;
}

void violation(const std::string& text) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    n.violations.push_back(text);
    n.changed.notify_all();
}

// A receiver counts as listening only through a frame synchroniser attached to it. The caller
// holds the lock.
bool sender_listened_locked(const Sender& sender) {
    for (const FrameSync* fs : net().framesyncs)
        if (fs->receiver && fs->receiver->source == sender.name) return true;
    return false;
}

// With duplicate names the first in the list wins. The caller holds the lock.
Sender* find_sender_locked(const std::string& name) {
    for (Sender* s : net().senders)
        if (s->name == name) return s;
    return nullptr;
}

std::vector<SourceEntry> source_entries_locked() {
    std::vector<SourceEntry> entries;
    // Live senders come before folder sources, and equal names are not merged. The port follows
    // the sender's id: id 3 gives 5963.
    for (const Sender* s : net().senders)
        entries.push_back({s->name, "127.0.0.1:" + std::to_string(5960 + s->id)});
    for (const auto& folder : folder_sources())
        entries.push_back({folder->name, folder->address});
    return entries;
}

}  // namespace ndi_sim::detail

using namespace ndi_sim::detail;

bool NDIlib_initialize() {
    // Must come before the lock below, since count_call() takes the same non-recursive mutex.
    count_call("NDIlib_initialize");
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    return !n.library_missing;
}

void NDIlib_destroy() {
    count_call("NDIlib_destroy");
}

// ---- Inspection ----

namespace ndi_sim {

// Live senders and the record limit survive. `waiting` is left alone because each held call lowers
// it itself on waking.
void reset() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    n.records.clear();
    n.counts.clear();
    n.violations.clear();
    n.force_null = 0;
    n.force_null_finder = 0;
    n.force_null_receiver = 0;
    n.held = false;
    n.changed.notify_all();
    // Senders still alive count towards the new maximum, so it restarts at their number rather
    // than at zero.
    n.most_live = static_cast<int>(n.senders.size());
    n.library_missing = false;
}

void set_kept_calls(size_t count) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    n.kept = count;
    // Trims at once, oldest first; a limit of 0 empties the list.
    while (n.records.size() > n.kept)
        n.records.pop_front();
}

std::vector<CallRecord> calls() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    return std::vector<CallRecord>(n.records.begin(), n.records.end());
}

std::vector<CallRecord> calls_of(const std::string& function) {
    std::vector<CallRecord> out;
    // calls() answers a copy, so moving out of it leaves the network's records intact.
    for (CallRecord& r : calls())
        if (r.function == function) out.push_back(std::move(r));
    return out;
}

std::vector<std::string> violations() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    return n.violations;
}

// Counts every call since the last reset, including those whose records were dropped; a function
// never called answers 0.
uint64_t call_count(const std::string& function) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    auto it = n.counts.find(function);
    return it == n.counts.end() ? 0 : it->second;
}

void set_hold(bool held) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    n.held = held;
    n.changed.notify_all();
}

int held_calls() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    // Just after a release this can still be above zero, until each waiting call has woken.
    return n.waiting;
}

void force_null_create(int count) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    // Replaces what was left of an earlier request; it does not add to it.
    n.force_null = count;
}

int live_senders() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    return static_cast<int>(n.senders.size());
}

int most_live_senders() {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    return n.most_live;
}

void set_library_missing(bool missing) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    n.library_missing = missing;
}

std::string dump_folder(const std::string& source_name) {
    return host::device_path("/tmp/ndi-send/") + safe_folder_name(source_name.c_str());
}

// The count is the total since the last reset, not since this call, so a total already reached
// answers at once. A function never called has no entry, so even a `count` of 0 waits for its
// first call.
bool wait_for_calls(const std::string& function, uint64_t count, int timeout_ms) {
    Network& n = net();
    std::unique_lock<std::mutex> lock(n.lock);
    return n.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        auto it = n.counts.find(function);
        return it != n.counts.end() && it->second >= count;
    });
}

}  // namespace ndi_sim

namespace ndi_sim {

void force_null_finder(int count) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    n.force_null_finder = count;
}

void force_null_receiver(int count) {
    Network& n = net();
    std::lock_guard<std::mutex> lock(n.lock);
    n.force_null_receiver = count;
}

}  // namespace ndi_sim
