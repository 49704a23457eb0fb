/*
 * Loads and saves the engine's settings as JSON on the SD card. Three tables tie each key of the
 * common file to its field, and both the loader and the writer walk them, so the two directions
 * stay in step. Loading reads the text, parses it, takes the members of the right type and then
 * swaps unusable video values for defaults; a file that cannot be used gives the defaults and is
 * written at once. Saving builds the whole text in memory before the file is replaced. The RTMP
 * entries have their own load and save pair.
 */
#include "mediacore/runtime/config_ctrl.h"

#include <dirent.h>

#include <cstdio>
#include <utility>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/atomic_write.h"
#include "common/regular_file.h"
#include "common/video_limits.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/logger.h"
#include "mediacore/runtime/storage_sync.h"
#include "platform/command_runner.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"

namespace {

const char kConfigFolder[] = "/run/media/udisk-mmcblk0p1/config/";
const char kCommonJson[] = "/run/media/udisk-mmcblk0p1/config/common.json";
const char kRtmpJson[] = "/run/media/udisk-mmcblk0p1/config/rtmp.json";

// The members of "common.json", in the file's order: numbers, switches, then the push URLs.
const std::pair<const char*, std::atomic<int32_t> cfg_common_t::*> kNumbers[] = {
    {"wight", &cfg_common_t::wight},
    {"height", &cfg_common_t::height},
    {"fps", &cfg_common_t::fps},
    {"BitRate", &cfg_common_t::BitRate},
    {"display_mode", &cfg_common_t::display_mode}};
// A switch added here is both loaded and saved; one missing here is neither.
const std::pair<const char*, std::atomic<bool> cfg_common_t::*> kSwitches[] = {
    {"mp4v2_switch", &cfg_common_t::mp4v2_switch},
    {"rtmp_switch", &cfg_common_t::rtmp_switch},
    {"ndi_switch", &cfg_common_t::ndi_switch},
    {"audio_mute", &cfg_common_t::audio_mute}};
const std::pair<const char*, std::string cfg_common_t::*> kUrls[] = {
    {"rtmp1_url", &cfg_common_t::rtmp1_url},
    {"rtmp2_url", &cfg_common_t::rtmp2_url},
    {"rtmp3_url", &cfg_common_t::rtmp3_url},
    {"rtmp4_url", &cfg_common_t::rtmp4_url}};

// The engine's settings files are small: a file that is not a regular one (a FIFO would stall the
// start-up) or one beyond this size is read as missing, and the defaults take its place.
constexpr size_t kSettingsFileMaxBytes = 1u << 20;

// False for every result but Ok, which sends the callers to their defaults.
bool read_whole_file(const std::string& path, std::string& text) {
    std::string refusal;
    const RegularFileResult result =
        regular_file_read_named(path, kSettingsFileMaxBytes, &text, &refusal);
    if (!refusal.empty()) LOG_I("settings file %s", refusal.c_str());
    return result == RegularFileResult::Ok;
}

// A member of another type than its field counts as missing.
void take_int(const rapidjson::Value& object, const char* key, std::atomic<int32_t>& field) {
    auto it = object.FindMember(key);
    // IsInt refuses 60.5, the text "60" and numbers beyond 32 bits. The field then keeps what it
    // held, which on a fresh config_ctrl is its default.
    if (it != object.MemberEnd() && it->value.IsInt()) field = it->value.GetInt();
    console_print("cfg_common.%s=%d\r\n", key, static_cast<int>(field.load()));
}

void take_bool(const rapidjson::Value& object, const char* key, std::atomic<bool>& field) {
    auto it = object.FindMember(key);
    if (it != object.MemberEnd() && it->value.IsBool()) field = it->value.GetBool();
    console_print("cfg_common.%s=%d\r\n", key, field.load() ? 1 : 0);
}

void take_url(const rapidjson::Value& object, const char* key, std::string& field) {
    auto it = object.FindMember(key);
    if (it != object.MemberEnd() && it->value.IsString()) field = it->value.GetString();
    // The console gets the masked form only, since the URL carries the stream key.
    console_print("cfg_common.%s=%s\r\n", key, mask_url_key(field).c_str());
}

// A missing member and one of another type both give the empty string.
std::string string_member(const rapidjson::Value& object, const char* key) {
    auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsString() ? it->value.GetString() : "";
}

// Video values that no encode channel takes (an older version or a hand edit wrote them) would
// stop all encoding from the start: each is replaced by its default, with one log line for all.
void replace_unusable_video(cfg_common_t& c) {
    // A fresh struct supplies the fallbacks through its member initialisers.
    const cfg_common_t defaults;
    struct Check {
        const char* key;
        std::atomic<int32_t>* field;
        bool usable;
        int32_t fallback;
    };
    // Each value is judged by itself before any is replaced, so a bad height does not cost a good
    // width.
    const Check checks[] = {
        {"wight", &c.wight, video_side_usable(c.wight), defaults.wight},
        {"height", &c.height, video_side_usable(c.height), defaults.height},
        {"fps", &c.fps, video_rate_usable(c.fps), defaults.fps},
        {"BitRate", &c.BitRate, video_bitrate_usable(c.BitRate), defaults.BitRate},
    };
    std::string replaced;
    for (const Check& check : checks) {
        if (check.usable) continue;
        // Built before the field is overwritten, because it needs the old value: a refused fps of
        // 0 would add " fps=0->60".
        replaced += " " + std::string(check.key) + "=" + std::to_string(check.field->load()) +
                    "->" + std::to_string(check.fallback);
        *check.field = check.fallback;
    }
    if (!replaced.empty())
        LOG_I("common.json: video settings the encoder cannot take replaced by defaults:%s",
              replaced.c_str());
}

bool bool_member(const rapidjson::Value& object, const char* key) {
    auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsBool() && it->value.GetBool();
}

}  // namespace

config_ctrl* config_ctrl::instance() {
    static config_ctrl* const object = new config_ctrl();
    return object;
}

void config_ctrl::init() {
    console_print("config_ctrl init\r\n");
    // Comes before the load, which may have to write the default file into this folder.
    ensure_folder(config_folder_path());
    load_common(*this);
}

// The same numbers stand as initialisers in cfg_common_t, where replace_unusable_video takes its
// fallbacks; change both together.
void config_ctrl::set_defaults() {
    cfg_common.wight = 3840;
    cfg_common.height = 2160;
    cfg_common.fps = 60;
    cfg_common.BitRate = 16384;
    cfg_common.display_mode = 0;
    cfg_common.mp4v2_switch = false;
    cfg_common.rtmp_switch = false;
    cfg_common.ndi_switch = false;
    cfg_common.audio_mute = false;
    cfg_common.rtmp1_url.clear();
    cfg_common.rtmp2_url.clear();
    cfg_common.rtmp3_url.clear();
    cfg_common.rtmp4_url.clear();
}

std::string config_folder_path() {
    return host::device_path(kConfigFolder);
}
std::string common_json_path() {
    return host::device_path(kCommonJson);
}
std::string rtmp_json_path() {
    return host::device_path(kRtmpJson);
}

void ensure_folder(const std::string& folder) {
    // Off the device the SD card's folders are made below the device root, as the device has them.
    if (!host::on_device()) {
        std::string error;
        if (!host::ensure_device_folder(folder, &error))
            console_print("config folder: %s\r\n", error.c_str());
        return;
    }
    // Being able to open it as a directory is the test. A plain file of that name falls through to
    // mkdir, which then fails.
    if (DIR* dir = host::device_opendir(folder)) {
        closedir(dir);
        return;
    }
    // One level only: a missing parent (no SD card) makes it fail, and the engine runs on.
    host::exec_argv({"mkdir", folder}, host::Sandbox::Run);
}

void load_common(config_ctrl& cfg) {
    std::string text;
    rapidjson::Document doc;
    // The order matters: parsing runs only on text that was read and is not empty, and IsObject
    // then refuses valid JSON of another shape, such as an array.
    if (!read_whole_file(common_json_path(), text) || text.empty() ||
        doc.Parse(text.c_str(), text.size()).HasParseError() || !doc.IsObject()) {
        cfg.set_defaults();
        // The result is not looked at: without a writable card the engine goes on with the
        // defaults in memory.
        save_common(cfg);
        return;
    }
    cfg_common_t& c = cfg.cfg_common;
    // Nothing resets cfg on this path, so a key absent from the file leaves its field as it was.
    for (const auto& number : kNumbers)
        take_int(doc, number.first, c.*number.second);
    for (const auto& flag : kSwitches)
        take_bool(doc, flag.first, c.*flag.second);
    for (const auto& url : kUrls)
        take_url(doc, url.first, c.*url.second);
    // Runs after every number has been taken, and changes memory only.
    replace_unusable_video(c);
}

// Keys come out in table order without spaces: the defaults begin
// {"wight":3840,"height":2160,"fps":60,"BitRate":16384.
std::string common_json_text(const cfg_common_t& c) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    for (const auto& number : kNumbers) {
        w.Key(number.first);
        w.Int(c.*number.second);
    }
    for (const auto& flag : kSwitches) {
        w.Key(flag.first);
        w.Bool(c.*flag.second);
    }
    for (const auto& url : kUrls) {
        const std::string& text = c.*url.second;
        w.Key(url.first);
        w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

int save_common(const config_ctrl& cfg) {
    // The control program's factory reset deletes the folder; off the device it is made again.
    if (!host::on_device()) host::ensure_device_folder(config_folder_path());
    // The text is complete before the file is touched, so the write is a single replacement.
    const std::string text = common_json_text(cfg.cfg_common);
    int error = 0;
    if (!atomic_write(common_json_path(), text.data(), text.size(), &error)) {
        LOG_I("%s not written: %s", common_json_path().c_str(),
              atomic_write_error_text(common_json_path(), error).c_str());
        return -1;
    }
    storage_sync();
    return 0;
}

int save_common() {
    return save_common(*config_ctrl::instance());
}

std::string mask_url_key(const std::string& given) {
    if (given.empty()) return given;
    static const char kMask[] = "****";
    std::string::size_type scheme = given.find("://");
    // Skips the three characters of "://"; without a scheme the host starts at 0.
    std::string::size_type host_start = scheme == std::string::npos ? 0 : scheme + 3;
    // A user name and password before the host are as secret as the key.
    std::string url = given;
    // An '@' counts as the end of a login only before the first slash. In "host/live/a@b" it
    // belongs to the last element, which is masked anyway.
    std::string::size_type at = url.find('@', host_start);
    std::string::size_type host_end = url.find('/', host_start);
    if (at != std::string::npos && (host_end == std::string::npos || at < host_end))
        url.replace(host_start, at - host_start, kMask);
    // Searched in the changed text, because masking the login shifts the positions after it.
    std::string::size_type query = url.find('?', host_start);
    std::string path_part = url.substr(0, query);
    // Looked for only before the '?', as a query may hold slashes of its own. With a scheme and a
    // bare host the last slash is the one in "://", which lies below host_start and so does not
    // count as a path.
    std::string::size_type slash = path_part.rfind('/');
    // Without a path element after the host there is no key to hide.
    if (slash == std::string::npos || slash < host_start) {
        return query == std::string::npos ? url : path_part + "?" + kMask;
    }
    if (slash + 1 == url.size()) return url;
    return url.substr(0, slash + 1) + kMask;
}

void load_rtmp(config_ctrl& cfg) {
    // Cleared first, so that entries the file does not reach are empty and not left from an
    // earlier load.
    for (RtmpEntry& e : cfg.rtmp_entries)
        e = RtmpEntry{};
    std::string text;
    rapidjson::Document doc;
    if (!read_whole_file(rtmp_json_path(), text) || text.empty() ||
        doc.Parse(text.c_str(), text.size()).HasParseError() || !doc.IsArray()) {
        // Without a usable file the first entry alone is filled in and enabled. Unlike
        // load_common, this writes nothing back.
        cfg.rtmp_entries[0].desc = "ZEL云";
        cfg.rtmp_entries[0].defaultZelRtmp = true;
        cfg.rtmp_entries[0].enable = true;
        return;
    }
    rapidjson::SizeType count = doc.Size();
    // Items past the fourth are ignored.
    for (rapidjson::SizeType i = 0; i < count && i < config_ctrl::kRtmpEntries; ++i) {
        const rapidjson::Value& item = doc[i];
        // A skipped item still uses up its index, so the later ones keep their positions.
        if (!item.IsObject()) continue;
        RtmpEntry& e = cfg.rtmp_entries[i];
        e.defaultZelRtmp = bool_member(item, "defaultZelRtmp");
        e.enable = bool_member(item, "enable");
        e.url = string_member(item, "url");
        e.rtmp = string_member(item, "rtmp");
        e.flv = string_member(item, "flv");
        e.m3u8 = string_member(item, "m3u8");
        e.desc = string_member(item, "desc");
    }
}

// Writes all the entries, empty ones too, so that each returns to the same index on loading.
int save_rtmp(const config_ctrl& cfg) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartArray();
    for (const RtmpEntry& e : cfg.rtmp_entries) {
        w.StartObject();
        w.Key("defaultZelRtmp");
        w.Bool(e.defaultZelRtmp);
        w.Key("enable");
        w.Bool(e.enable);
        // Pointers into cfg, which outlives the loop, so the strings are not copied.
        const std::pair<const char*, const std::string*> texts[] = {{"url", &e.url},
                                                                    {"rtmp", &e.rtmp},
                                                                    {"flv", &e.flv},
                                                                    {"m3u8", &e.m3u8},
                                                                    {"desc", &e.desc}};
        for (const auto& t : texts) {
            w.Key(t.first);
            w.String(t.second->c_str(), static_cast<rapidjson::SizeType>(t.second->size()));
        }
        w.EndObject();
    }
    w.EndArray();
    // The sync is reached only after a successful replacement.
    if (!atomic_write(rtmp_json_path(), buffer.GetString(), buffer.GetSize())) return -1;
    storage_sync();
    return 0;
}
