// Folder sources of the in-process NDI network (see ndi_sim_sources.h).
#include "platform/ndi/ndi_sim_sources.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/device_open.h"
#include "platform/host_paths.h"
#include "platform/ndi/ndi_lib.h"
#include "platform/ndi/ndi_sim.h"

namespace ndi_sim::detail {
namespace {

// Turns folders below the device root into replayable NDI sources and keeps the current set for
// the whole process. A rescan lists the folders, compares each version with the loaded copy, reads
// new or changed folders through the stream cutter and the WAV reader, then swaps in the finished
// map. Lookups touch no files, so they find nothing until a rescan has run. They hand out shared
// pointers to const sources, so a source in use outlives its folder. A stream or sound file above
// this cap of 256 MiB is not read.
constexpr size_t kMaxFileBytes = 256u << 20;

// The lock guards all the other fields. Mutes are held by name outside the sources, so they
// survive a reload and may be set before the folder exists.
struct Folders {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<const FolderSource>> loaded;  // by folder path
    std::set<std::string> muted;
    // Half the minimum makes the first `now - last_scan_ns` hugely positive yet still in range, so
    // the first rescan is not held back; INT64_MIN itself would overflow the subtraction.
    int64_t last_scan_ns = INT64_MIN / 2;
    std::string last_root;
};

// Built on first use and never destroyed, so code still running during static destruction finds
// the lock and maps intact.
Folders& folders() {
    static Folders* const f = new Folders();
    return *f;
}

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The source folders are read below the device root: a link on the way is never followed.
bool read_file(const std::string& path, std::vector<uint8_t>* out) {
    FILE* in = host::device_fopen(path, "rb");
    if (!in) return false;
    struct stat st {};
    // The size comes from the open handle, so it belongs to the file being read even if the path
    // is replaced meanwhile. An empty file passes and gives an empty buffer.
    const bool fits = fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) &&
                      static_cast<uint64_t>(st.st_size) <= kMaxFileBytes;
    if (fits) out->resize(static_cast<size_t>(st.st_size));
    const bool read = fits && std::fread(out->data(), 1, out->size(), in) == out->size();
    std::fclose(in);
    return read;
}

// A missing or empty file gives "", which lets load() keep a default or, for the name, refuse the
// folder. At most 1023 bytes are read, and the line end and trailing spaces are cut: "Cam \r\n"
// gives "Cam".
std::string first_line(const std::string& path) {
    FILE* in = host::device_fopen(path, "r");
    if (!in) return "";
    char text[1024] = {};
    const bool got = std::fgets(text, sizeof text, in) != nullptr;
    std::fclose(in);
    std::string line = got ? text : "";
    if (!line.empty() && line.back() == '\n') line.pop_back();
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

int64_t mtime_of(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int64_t mtime_of(const std::string& path) {
    struct stat st {};
    if (host::device_stat(path, &st) != 0) return -1;
    return mtime_of(st);
}

// What tells a folder's version apart: the folder itself (one put in place by rename is a new
// one) and the times of the folder and its name file.
int64_t folder_version(const std::string& path, const struct stat& folder) {
    uint64_t v = static_cast<uint64_t>(folder.st_ino);
    // A missing name file counts as -1. Rewriting another file in place touches neither time, so
    // the loaded copy stays; adding, removing or renaming an entry changes the folder's time.
    for (const int64_t t : {mtime_of(folder), mtime_of(path + "/name")})
        v = (v ^ static_cast<uint64_t>(t)) * 1099511628211ull;
    return static_cast<int64_t>(v);
}

// A folder without a name gives nullptr and never enters the map, so later rescans try it again.
// The other files are optional.
std::shared_ptr<FolderSource> load(const std::string& dir, int64_t version) {
    auto s = std::make_shared<FolderSource>();
    s->folder = dir;
    s->version = version;
    s->name = first_line(dir + "/name").substr(0, 1023);
    if (s->name.empty()) return nullptr;
    const std::string address = first_line(dir + "/address");
    if (!address.empty()) s->address = address.substr(0, 31);
    const std::string fourcc = first_line(dir + "/fourcc");
    const bool hevc = fourcc == "HEVC";
    s->fourcc = hevc ? kNdiFourccHevc : kNdiFourccH264;
    int n = 0, d = 0;
    // The division is in whole numbers: 60000/1001 gives 59 and passes, 1000/4 gives 250 and is
    // refused, which keeps 30/1. `d > 0` is tested first, so the divisor is not zero.
    if (std::sscanf(first_line(dir + "/rate").c_str(), "%d/%d", &n, &d) == 2 && n > 0 && d > 0 &&
        n / d <= 240) {
        s->rate_n = n;
        s->rate_d = d;
    }
    int w = 0, h = 0;
    if (std::sscanf(first_line(dir + "/size").c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0 &&
        w <= 8192 && h <= 8192) {
        s->width = w;
        s->height = h;
    }
    s->ptz = mtime_of(dir + "/ptz") >= 0;
    std::vector<uint8_t> bytes;
    if (read_file(dir + "/video.h264", &bytes)) s->units = split_access_units(bytes, hevc);
    // An unusable WAV costs only the sound: the samples stay empty and the source still loads.
    if (read_file(dir + "/audio.wav", &bytes) && !read_wav(bytes, &s->audio, &s->audio_channels))
        std::fprintf(stderr, "ndi source %s: audio.wav is not 16-bit PCM at 48 kHz\n",
                     s->name.c_str());
    s->epoch_ns = now_ns();
    return s;
}

uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// Units adjoin, so nothing after the first start code is lost; bytes before it are dropped. If the
// stream has delimiters, they alone set the cuts; otherwise the slices do. No start code gives an
// empty list.
std::vector<std::vector<uint8_t>> split_access_units(const std::vector<uint8_t>& stream,
                                                     bool hevc) {
    // NAL units: where each start code (with a leading zero when it has one) begins.
    struct Nal {
        size_t start, header;
    };
    std::vector<Nal> nals;
    for (size_t i = 0; i + 3 <= stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            // The extra zero of a four-byte start code goes to the unit it opens, not to the end
            // of the one before.
            const size_t start = i > 0 && stream[i - 1] == 0 ? i - 1 : i;
            // A start code in the last three bytes has no header byte, and type() reads that byte
            // unchecked, so it is left out here.
            if (i + 3 < stream.size()) nals.push_back({start, i + 3});
            i += 2;
        }
    }
    auto type = [&](const Nal& n) {
        return hevc ? (stream[n.header] >> 1) & 0x3F : stream[n.header] & 0x1F;
    };
    auto is_aud = [&](const Nal& n) { return type(n) == (hevc ? 35 : 9); };
    auto is_vcl = [&](const Nal& n) { return hevc ? type(n) < 32 : type(n) >= 1 && type(n) <= 5; };
    auto first_slice = [&](const Nal& n) {
        const size_t at = n.header + (hevc ? 2 : 1);
        // H.264 codes first macroblock 0 as a single 1 bit, and HEVC starts with a first-slice
        // flag, so the top bit marks a picture's first slice in both: 0x88 does, 0x40 does not.
        return at < stream.size() && (stream[at] & 0x80);
    };
    const bool has_aud = std::any_of(nals.begin(), nals.end(), is_aud);
    std::vector<size_t> cuts;
    bool seen_vcl = false;
    size_t pending = SIZE_MAX;  // first non-VCL unit after the last VCL unit
    for (const Nal& n : nals) {
        if (has_aud) {
            if (is_aud(n)) cuts.push_back(n.start);
            continue;
        }
        if (is_vcl(n)) {
            // The cut moves back to the parameter sets or SEI before the slice, since they belong
            // to the new picture.
            if (seen_vcl && first_slice(n)) cuts.push_back(pending != SIZE_MAX ? pending : n.start);
            seen_vcl = true;
            pending = SIZE_MAX;
        } else if (seen_vcl && pending == SIZE_MAX) {
            pending = n.start;
        }
    }
    std::vector<std::vector<uint8_t>> units;
    if (nals.empty()) return units;
    cuts.insert(cuts.begin(), nals.front().start);
    // A stream that opens with a delimiter has its start in the list twice.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t c = 0; c < cuts.size(); ++c) {
        const size_t end = c + 1 < cuts.size() ? cuts[c + 1] : stream.size();
        if (end > cuts[c]) units.emplace_back(stream.begin() + cuts[c], stream.begin() + end);
    }
    return units;
}

// Walks the RIFF chunks up to `data`; an accepted `fmt ` must come before it. Both outputs are
// reset first, so a failure leaves no old samples.
bool read_wav(const std::vector<uint8_t>& file, std::vector<int16_t>* samples, int* channels) {
    samples->clear();
    *channels = 0;
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return false;
    int format_channels = 0;
    bool format_ok = false;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = le32(file.data() + at + 4);
        const size_t body = at + 8;
        const size_t available = file.size() - body;
        if (std::memcmp(file.data() + at, "fmt ", 4) == 0 && size >= 16 && available >= 16) {
            const uint8_t* f = file.data() + body;
            const int tag = f[0] | f[1] << 8;
            format_channels = f[2] | f[3] << 8;
            const uint32_t rate = le32(f + 4);
            const int bits = f[14] | f[15] << 8;
            format_ok = (tag == 1 || tag == 0xFFFE) && bits == 16 && rate == 48000 &&
                        (format_channels == 1 || format_channels == 2);
        } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
            if (!format_ok) return false;
            // The declared size is clipped to what the file holds, then rounded down to whole
            // frames: 10 stereo bytes become 8. format_ok guarantees 1 or 2 channels, so the
            // divisor is not zero.
            const size_t bytes =
                std::min<size_t>(size, available) / (2 * format_channels) * (2 * format_channels);
            samples->resize(bytes / 2);
            for (size_t i = 0; i < samples->size(); ++i)
                (*samples)[i] =
                    static_cast<int16_t>(file[body + 2 * i] | file[body + 2 * i + 1] << 8);
            *channels = format_channels;
            return !samples->empty();
        }
        if (size > available) break;
        // Chunks are padded to even length: one of 5 bytes takes 6.
        at = body + size + (size & 1);
    }
    return false;
}

void rescan_folder_sources() {
    Folders& f = folders();
    const std::string root = host::device_path("/var/ndi/sources");
    {
        std::lock_guard<std::mutex> lock(f.lock);
        const int64_t now = now_ns();
        // A changed device root (tests) is read at once.
        if (now - f.last_scan_ns < 100000000 && root == f.last_root) return;
        // Stamped before the scan, so another caller within the next 100 ms returns at once and
        // sees the old set until the swap.
        f.last_scan_ns = now;
        f.last_root = root;
    }
    std::map<std::string, int64_t> present;
    // A root that can't be opened leaves `present` empty, and all loaded sources then go.
    if (DIR* dir = host::device_opendir(root)) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = root + "/" + name;
            struct stat st {};
            if (host::device_stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            present[path] = folder_version(path, st);
        }
        closedir(dir);
    }
    std::map<std::string, std::shared_ptr<const FolderSource>> next;
    {
        std::lock_guard<std::mutex> lock(f.lock);
        for (const auto& [name, version] : present) {
            auto it = f.loaded.find(name);
            // An unchanged folder keeps its object, so its epoch, and with it the place in the
            // loop, survives the rescan.
            if (it != f.loaded.end() && it->second->version == version) next[name] = it->second;
        }
    }
    // Files are read without the lock, so lookups and mutes don't wait for the disk. A changed
    // folder that no longer loads is dropped, not kept in its old state.
    for (const auto& [path, version] : present)
        if (!next.count(path))
            if (auto loaded = load(path, version)) next[path] = loaded;
    std::lock_guard<std::mutex> lock(f.lock);
    f.loaded = std::move(next);
}

std::vector<std::shared_ptr<const FolderSource>> folder_sources() {
    Folders& f = folders();
    std::lock_guard<std::mutex> lock(f.lock);
    std::vector<std::shared_ptr<const FolderSource>> out;
    for (const auto& entry : f.loaded)
        out.push_back(entry.second);
    return out;
}

// Sources are tried in order of folder path, so of two with the same name the lower path wins when
// no address is given.
std::shared_ptr<const FolderSource> folder_source(const std::string& name,
                                                  const std::string& address) {
    for (const auto& s : folder_sources())
        if (s->name == name && (address.empty() || s->address == address)) return s;
    return nullptr;
}

bool folder_source_muted(const std::string& name) {
    Folders& f = folders();
    std::lock_guard<std::mutex> lock(f.lock);
    return f.muted.count(name) > 0;
}

}  // namespace ndi_sim::detail

namespace ndi_sim {

void set_source_mute(const std::string& name, bool muted) {
    detail::Folders& f = detail::folders();
    std::lock_guard<std::mutex> lock(f.lock);
    if (muted)
        f.muted.insert(name);
    else
        f.muted.erase(name);
}

}  // namespace ndi_sim
