#include "panelui/engine/stream_urls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "common/atomic_write.h"
#include "common/folders.h"
#include "panelui/devices/usb_disk_table.h"
#include "platform/host_paths.h"

namespace {

std::array<StreamUrlEntry, kStreamUrlCount> g_urls;

constexpr const char* kDataFolder = "/run/media/udisk-mmcblk0p1/sddata";
constexpr size_t kLineMax = 1024;

std::string data_folder() {
    return host::device_path(kDataFolder);
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Replaces `path` with `text` through the one atomic write.
bool replace_file(const std::string& path, const std::string& text) {
    int error = 0;
    if (atomic_write(path, text.data(), text.size(), &error)) return true;
    std::fprintf(stderr, "stream urls: cannot replace %s: %s\n", path.c_str(),
                 std::strerror(error));
    return false;
}

bool read_file(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

std::string stream_ini_path() {
    return data_folder() + "/rtmp.ini";
}

StreamUrlEntry stream_url_from_line(const std::string& line) {
    // A NUL byte ends the text, as it ends the URL that is sent and shown.
    std::string text = line.substr(0, line.find('\0'));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    while (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.size() > kStreamUrlMax) text.resize(kStreamUrlMax);
    StreamUrlEntry e;
    e.url = text;
    e.valid = text.size() >= kStreamUrlValidMin ? 1 : 0;
    return e;
}

void page_output_stream_urls_reset() {
    for (auto& e : g_urls)
        e = StreamUrlEntry{};
}

bool page_output_stream_usb_copy() {
    if (!disk_valid(0)) return false;
    const auto mount = disk_mount_path(0);
    if (!mount || mount->empty()) return false;
    const std::string disk = host::device_path(*mount);
    std::string source = disk + "/pemo-dax/stream/rtmp.ini";
    if (!exists(source)) source = disk + "/PEMO_DAX_RTMP.ini";
    std::string text;
    if (!exists(source) || !read_file(source, &text)) return true;
    if (!make_folders(data_folder())) {
        std::fprintf(stderr, "copy ini file to system failed!\n");
        return true;
    }
    std::printf("copy stream ini file dir %s \r\n", source.c_str());
    if (!replace_file(stream_ini_path(), text))
        std::fprintf(stderr, "copy ini file to system failed!\n");
    return true;
}

void page_output_stream_ini_load() {
    const bool disk = page_output_stream_usb_copy();
    if (!disk && !exists(data_folder())) {
        make_folders(data_folder());
        return;
    }
    std::string path = stream_ini_path();
    if (!exists(path)) path = data_folder() + "/PEMO_DAX_RTMP.ini";
    if (!exists(path)) return;
    std::printf("parse\tstream ini file %s\r\n", path.c_str());
    const auto lines = stream_ini_read_lines(path);
    if (!lines) return;
    stream_urls_fill(*lines);
}

std::optional<std::vector<std::string>> stream_ini_read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    std::string line;
    for (int n = 1; n <= kStreamUrlCount && std::getline(in, line); ++n) {
        // A line longer than the reader's buffer keeps only what the buffer holds.
        if (line.size() > kLineMax - 1) line.resize(kLineMax - 1);
        lines.push_back(line);
    }
    return lines;
}

void stream_urls_fill(const std::vector<std::string>& lines) {
    for (auto& e : g_urls) {
        e.url = kStreamUrlPlaceholder;
        e.valid = 0;
    }
    for (size_t i = 0; i < lines.size() && i < g_urls.size(); ++i) {
        StreamUrlEntry& e = g_urls[i];
        const StreamUrlEntry read = stream_url_from_line(lines[i]);
        e.url = read.url;
        e.valid = read.valid;
        std::printf("Line %d: %s\n", static_cast<int>(i + 1), url_mask_key(e.url).c_str());
    }
    for (auto& e : g_urls)
        if (!e.valid) e.in_use = 0;
}

bool page_output_stream_ini_save() {
    if (!make_folders(data_folder())) return false;
    std::string text;
    for (const auto& e : g_urls)
        text += e.url + "\n";
    return replace_file(stream_ini_path(), text);
}

void page_output_stream_url_set(int index, const char* text, size_t length) {
    if (index < 0 || index >= kStreamUrlCount || !text) return;
    StreamUrlEntry& e = g_urls[static_cast<size_t>(index)];
    e.url.assign(text, strnlen(text, length < kStreamUrlMax ? length : kStreamUrlMax));
    e.valid = length > 10 ? 1 : 0;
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
