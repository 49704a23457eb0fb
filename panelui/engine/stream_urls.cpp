#include "panelui/engine/stream_urls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/appliance_story.h"
#include "common/atomic_write.h"
#include "common/folders.h"
#include "common/push_url.h"
#include "common/regular_file.h"
#include "common/time_util.h"
#include "panelui/devices/usb_disk_table.h"
#include "panelui/runtime/loop_wake.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/repeat_limit.h"
#include "platform/thread_start.h"

namespace {

std::array<StreamUrlEntry, kStreamUrlCount> g_urls;

constexpr const char* kDataFolder = "/run/media/udisk-mmcblk0p1/sddata";
constexpr size_t kLineMax = 1024;

// What stream_ini_apply printed last (main thread), and what the USB copy printed last.
StreamIniRead g_printed;
std::mutex g_copy_printed_mutex;
std::string g_copy_printed;

// Callers waiting for one load at most: a flood of reads is answered from the table as it is.
constexpr size_t kLoadWaitersMax = 8;

// The loader thread and what it hands the main thread (under `lock`).
struct Loader {
    std::mutex lock;
    std::condition_variable wake;
    bool thread_started = false;
    bool wanted = false;    // a load is asked for or runs
    bool finished = false;  // its result waits for stream_urls_step
    StreamIniRead result;
};
// Never destroyed: the detached loader thread waits on it until the process ends.
Loader& g_loader = *new Loader;
// The main thread's callers of the load under way.
std::vector<std::function<void()>> g_waiters;
// A load was applied since the reset (main thread).
bool g_loaded = false;

std::string data_folder() {
    return host::device_path(kDataFolder);
}

// True when something is at `path`, or the opener refuses a name on its way: the read that follows
// then says why, rather than the file passing for missing.
bool exists(const std::string& path) {
    struct stat st;
    return host::device_stat(path, &st) == 0 || errno == ELOOP || errno == EXDEV;
}

// Replaces `path` with `text` through the one atomic write.
// Why the last save of the list failed: "<file>: <reason>" (main thread).
std::string g_save_failure;

bool replace_file(const std::string& path, const std::string& text) {
    int error = 0;
    if (atomic_write(path, text.data(), text.size(), &error)) return true;
    const std::string why = atomic_write_error_text(path, error);
    g_save_failure = path.substr(path.rfind('/') + 1) + ": " + why;
    std::fprintf(stderr, "stream urls: cannot replace %s: %s\n", path.c_str(), why.c_str());
    // The story hears why the card did not take the list; a save that keeps failing is told once
    // a period.
    story_refusal("stream URL file " + path.substr(path.rfind('/') + 1) + ": " + why +
                  ": not saved");
    return false;
}

// True when something (of any kind, a link too) is at `path`.
bool present(const std::string& path) {
    return exists(path);
}

// A refused file stays refused until somebody replaces it, while a PC may read the destinations
// many times a second: a refusal is printed when it starts (or names another file or reason), then
// at most once a minute with its count. Reads come from the main thread and the USB copy thread.
struct RefusalLog {
    std::mutex mutex;
    std::string last;
    RepeatLimit limit{60000};
};
RefusalLog g_refusals;

void refusal_print(const std::string& path, RegularFileResult result) {
    const std::string line =
        "stream ini file " + path + " refused: " + regular_file_refusal(path, result);
    std::lock_guard<std::mutex> guard(g_refusals.mutex);
    if (line != g_refusals.last) {
        g_refusals.last = line;
        g_refusals.limit = RepeatLimit(60000);
    }
    uint64_t count = 0;
    if (g_refusals.limit.note(now_ms(), &count))
        std::printf("%s%s\n", line.c_str(), repeat_suffix(count, "reads refused").c_str());
}

// Reads a destination file from the card or a USB disk; a refused one is logged.
bool ini_read(const std::string& path, std::string* text) {
    const RegularFileResult result = regular_file_read(path, kStreamIniMaxBytes, text);
    if (result == RegularFileResult::Ok) return true;
    refusal_print(path, result);
    return false;
}

// The file's first four lines, the line feeds removed.
std::vector<std::string> ini_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size() && lines.size() < kStreamUrlCount) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // A line longer than the reader's buffer keeps only what the buffer holds.
        if (line.size() > kLineMax - 1) line.resize(kLineMax - 1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::string stream_ini_path() {
    return data_folder() + "/rtmp.ini";
}

const char* stream_url_problem(std::string_view text) {
    return push_url_problem(text);
}

namespace {

// An entry holding `text` (of any bytes): its URL as kept and shown, its validity and reason.
StreamUrlEntry entry_of(std::string_view text) {
    StreamUrlEntry e;
    // The text kept ends at a NUL byte, as a C string would (and then without the carriage
    // returns before it); the rule has seen the whole text.
    std::string_view kept = text.substr(0, std::min(text.find('\0'), kStreamUrlMax));
    while (!kept.empty() && kept.back() == '\r')
        kept.remove_suffix(1);
    e.url.assign(kept.data(), kept.size());
    if (push_url_blank(text)) return e;
    e.problem = stream_url_problem(text);
    e.valid = e.problem == nullptr ? 1 : 0;
    return e;
}

}  // namespace

StreamUrlEntry stream_url_from_line(const std::string& line) {
    std::string_view text = line;
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    while (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return entry_of(text);
}

void page_output_stream_urls_reset() {
    for (auto& e : g_urls)
        e = StreamUrlEntry{};
    g_loaded = false;
    g_printed = StreamIniRead{};
    {
        std::lock_guard<std::mutex> guard(g_refusals.mutex);
        g_refusals.last.clear();
    }
    {
        std::lock_guard<std::mutex> guard(g_copy_printed_mutex);
        g_copy_printed.clear();
    }
    // A result not yet applied, and its callers, belong to the table just reset.
    g_waiters.clear();
    std::lock_guard<std::mutex> guard(g_loader.lock);
    if (g_loader.finished) {
        g_loader.finished = false;
        g_loader.wanted = false;
        g_loader.result = StreamIniRead{};
    }
}

bool page_output_stream_usb_copy() {
    if (!disk_valid(0)) return false;
    const auto mount = disk_mount_path(0);
    if (!mount || mount->empty()) return false;
    const std::string disk = host::device_path(*mount);
    std::string source = disk + "/pemo-dax/stream/rtmp.ini";
    if (!present(source)) source = disk + "/PEMO_DAX_RTMP.ini";
    std::string text;
    // A refused source (a link, FIFO, device or an oversized file) is not copied.
    if (!present(source) || !ini_read(source, &text)) return true;
    if (!make_folders(data_folder())) {
        std::fprintf(stderr, "copy ini file to system failed!\n");
        return true;
    }
    {
        // Printed when the disk's file changes, not on every load.
        std::lock_guard<std::mutex> guard(g_copy_printed_mutex);
        const std::string copied = source + '\n' + text;
        if (copied != g_copy_printed) {
            std::printf("copy stream ini file dir %s \r\n", source.c_str());
            g_copy_printed = copied;
        }
    }
    if (!replace_file(stream_ini_path(), text))
        std::fprintf(stderr, "copy ini file to system failed!\n");
    return true;
}

StreamIniRead stream_ini_read() {
    StreamIniRead read;
    const bool disk = page_output_stream_usb_copy();
    if (!disk && !exists(data_folder())) {
        make_folders(data_folder());
        return read;
    }
    std::string path = stream_ini_path();
    if (!present(path)) path = data_folder() + "/PEMO_DAX_RTMP.ini";
    if (!present(path)) return read;
    std::string text;
    if (!ini_read(path, &text)) return read;
    read.found = true;
    read.path = path;
    read.lines = ini_lines(text);
    return read;
}

std::optional<std::vector<std::string>> stream_ini_read_lines(const std::string& path) {
    std::string text;
    if (!ini_read(path, &text)) return std::nullopt;
    return ini_lines(text);
}

void stream_urls_fill(const std::vector<std::string>& lines) {
    StreamIniRead read;
    read.found = true;
    read.lines = lines;
    stream_ini_apply(read);
}

void stream_ini_apply(const StreamIniRead& read) {
    g_loaded = true;
    if (!read.found) return;
    const bool print = read.path != g_printed.path || read.lines != g_printed.lines;
    if (print) {
        if (!read.path.empty()) std::printf("parse\tstream ini file %s\r\n", read.path.c_str());
        g_printed = read;
    }
    for (auto& e : g_urls) {
        e.url = kStreamUrlPlaceholder;
        e.valid = 0;
        e.problem = nullptr;
    }
    for (size_t n = 0; n < read.lines.size() && n < g_urls.size(); ++n) {
        StreamUrlEntry& e = g_urls[n];
        const StreamUrlEntry line = stream_url_from_line(read.lines[n]);
        e.url = line.url;
        e.valid = line.valid;
        e.problem = line.problem;
        if (print)
            std::printf("Line %d: %s\n", static_cast<int>(n + 1), url_mask_key(e.url).c_str());
    }
    for (auto& e : g_urls)
        if (!e.valid) e.in_use = 0;
}

void page_output_stream_ini_load() {
    stream_ini_apply(stream_ini_read());
}

namespace {

void loader_run() {
    std::unique_lock<std::mutex> guard(g_loader.lock);
    for (;;) {
        g_loader.wake.wait(guard, [] { return g_loader.wanted && !g_loader.finished; });
        guard.unlock();
        StreamIniRead read = stream_ini_read();
        guard.lock();
        g_loader.result = std::move(read);
        g_loader.finished = true;
        loop_wake_note();
    }
}

}  // namespace

void stream_urls_load_start(std::function<void()> done) {
    if (g_waiters.size() >= kLoadWaitersMax) {
        if (done) done();
        return;
    }
    g_waiters.push_back(done ? std::move(done) : [] {});
    std::lock_guard<std::mutex> guard(g_loader.lock);
    if (g_loader.wanted) return;  // joins the load under way
    g_loader.wanted = true;
    if (!g_loader.thread_started) {
        g_loader.thread_started = host::thread_start_detached(loader_run);
        if (!g_loader.thread_started) {
            // Without the loader the file is read here; the next step hands it over.
            g_loader.result = stream_ini_read();
            g_loader.finished = true;
            return;
        }
    }
    g_loader.wake.notify_one();
}

bool stream_urls_step() {
    StreamIniRead read;
    {
        std::lock_guard<std::mutex> guard(g_loader.lock);
        if (!g_loader.finished) return false;
        read = std::move(g_loader.result);
        g_loader.result = StreamIniRead{};
        g_loader.finished = false;
        g_loader.wanted = false;
    }
    stream_ini_apply(read);
    std::vector<std::function<void()>> waiters;
    waiters.swap(g_waiters);
    for (auto& done : waiters)
        done();
    return true;
}

bool stream_urls_loading() {
    std::lock_guard<std::mutex> guard(g_loader.lock);
    return g_loader.wanted;
}

bool stream_urls_loaded() {
    return g_loaded;
}

void stream_urls_when_loaded(std::function<void()> then) {
    if (g_loaded) {
        then();
        return;
    }
    stream_urls_load_start(std::move(then));
}

bool page_output_stream_ini_save() {
    FolderError error;
    if (!make_folders(data_folder(), 0755, &error)) {
        // Said as a refused write of the file says it: the device's path, the link named.
        const std::string path = stream_ini_path();
        g_save_failure =
            path.substr(path.rfind('/') + 1) + ": " + atomic_write_error_text(path, error.code);
        story_refusal("stream URL file " + g_save_failure + ": not saved");
        return false;
    }
    std::string text;
    for (const auto& e : g_urls)
        text += e.url + "\n";
    return replace_file(stream_ini_path(), text);
}

std::string page_output_stream_ini_save_failure() {
    return g_save_failure;
}

void page_output_stream_url_set(int index, const char* text, size_t length) {
    if (index < 0 || index >= kStreamUrlCount || !text) return;
    StreamUrlEntry& e = g_urls[static_cast<size_t>(index)];
    const StreamUrlEntry set = entry_of(std::string_view(text, length));
    e.url = set.url;
    e.valid = set.valid;
    e.problem = set.problem;
    if (!e.valid) e.in_use = 0;
}

const char* page_output_stream_url_get(int index) {
    if (index < 0 || index >= kStreamUrlCount) return "";
    return g_urls[static_cast<size_t>(index)].url.c_str();
}

int page_output_stream_url_valid(int index) {
    if (index < 0 || index >= kStreamUrlCount) return 0;
    return g_urls[static_cast<size_t>(index)].valid;
}

const char* page_output_stream_url_problem(int index) {
    if (index < 0 || index >= kStreamUrlCount) return nullptr;
    return g_urls[static_cast<size_t>(index)].problem;
}

void page_output_stream_url_enable_set(int index, int on) {
    if (index < 0 || index >= kStreamUrlCount) return;
    g_urls[static_cast<size_t>(index)].in_use = on ? 1 : 0;
}

int page_output_stream_url_enable_get(int index) {
    if (index < 0 || index >= kStreamUrlCount) return 0;
    return g_urls[static_cast<size_t>(index)].in_use;
}

std::array<EngineStreamUrl, 4> stream_urls_for_engine() {
    std::array<EngineStreamUrl, 4> out;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].url = g_urls[i].url;
        out[i].in_use = g_urls[i].valid && g_urls[i].in_use;
        out[i].status = out[i].in_use ? 1 : 0;
    }
    return out;
}
