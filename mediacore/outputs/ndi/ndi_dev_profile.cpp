/*
 * Reads and changes single values of a JSON profile that lives in a file and, when a device
 * exists, also in that device's text buffer. A get or set first makes sure the file exists, then
 * loads the text, parses it and walks a path picked from kMembers by the member code. A set
 * serialises the whole document again and stores it in the device buffer and the file. No parsed
 * state is kept between calls, so each call works on the text as it stands at that moment.
 */
#include "mediacore/outputs/ndi/ndi_dev_profile.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/atomic_write.h"
#include "common/folders.h"
#include "common/regular_file.h"
#include "mediacore/outputs/ndi/ndi_hx_config_text.h"
#include "platform/device_open.h"
#include "platform/host_paths.h"

namespace {

// Selects how a member is converted between JSON and the caller's bytes: NUL-ended text, one byte,
// a comma-joined list, or an NdiMulticastSend.
enum class Kind { kText, kBool, kTextArray, kMulticast };

// One row of the member table: the conversion to use and the chain of object keys that leads to
// the value.
struct Member {
    Kind kind;
    const char* path[3];  // below "ndi"
    // Number of keys of path in use; the rest are null and must not be looked up.
    int depth;
};

// Member codes 0 to 14, in order.
constexpr Member kMembers[] = {
    {Kind::kText, {"machinename"}, 1},
    {Kind::kText, {"send", "metadata"}, 2},
    {Kind::kText, {"networks", "ips"}, 2},
    {Kind::kText, {"networks", "discovery"}, 2},
    {Kind::kText, {"groups", "send"}, 2},
    {Kind::kText, {"groups", "recv"}, 2},
    {Kind::kTextArray, {"adapters", "allowed"}, 2},
    {Kind::kBool, {"rudp", "send", "enable"}, 3},
    {Kind::kBool, {"rudp", "recv", "enable"}, 3},
    {Kind::kMulticast, {"multicast", "send"}, 2},
    {Kind::kBool, {"multicast", "recv", "enable"}, 3},
    {Kind::kBool, {"tcp", "send", "enable"}, 3},
    {Kind::kBool, {"tcp", "recv", "enable"}, 3},
    {Kind::kBool, {"unicast", "send", "enable"}, 3},
    {Kind::kBool, {"unicast", "recv", "enable"}, 3},
};
// Upper bound for the code checks in set and get. The code is the row index, so a new member needs
// its enumerator and its row at the same position.
constexpr int kMemberCount = sizeof kMembers / sizeof kMembers[0];

// Absolute paths are moved below the device root; a relative or empty path is passed on unchanged.
std::string resolved(const std::string& path) {
    return !path.empty() && path[0] == '/' ? host::device_path(path) : path;
}

void format_error() {
    std::printf("[Error] The profile format error\n");
    std::fflush(stdout);
}

// The profile text: the device's copy when it holds one, else the file (refused at 2048 bytes
// or more, so that it always fits the device's buffer with its NUL).
bool load_text(const NdiProfileRef& ref, std::string& text) {
    // A non-empty device copy wins over the file, so an outside edit of the file is not seen while
    // the device holds text, and the next set overwrites it.
    if (ref.device_text && ref.device_text[0]) {
        text.assign(ref.device_text, strnlen(ref.device_text, kNdiProfileBytes - 1));
        return true;
    }
    // Only a regular file, never through a link or from a FIFO.
    std::string bytes;
    if (regular_file_read(resolved(ref.path), kNdiProfileBytes - 1, &bytes) !=
        RegularFileResult::Ok)
        return false;
    // Cuts at the first NUL: the default file is stored with its NUL while write_back stores none,
    // and both must give the same text to the parser.
    text.assign(bytes.c_str(), strnlen(bytes.c_str(), bytes.size()));
    return !text.empty();
}

// The "ndi" object of a parsed profile, or null after the format error.
rapidjson::Value* ndi_object(rapidjson::Document& doc, const std::string& text) {
    // The returned pointer leads into doc, so doc has to outlive it. Nothing is printed here; set,
    // get and check print the message when they see null.
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return nullptr;
    auto it = doc.FindMember("ndi");
    if (it == doc.MemberEnd() || !it->value.IsObject()) return nullptr;
    return &it->value;
}

// The value at the member's path, or null when a step is missing or not an object.
rapidjson::Value* find(rapidjson::Value* ndi, const Member& m, int depth) {
    // Walks one key per step, for example "rudp", "send", "enable" for code 7. The value found may
    // have any JSON type, so the caller checks the type before using it.
    rapidjson::Value* at = ndi;
    for (int i = 0; i < depth; ++i) {
        if (!at->IsObject()) return nullptr;
        auto it = at->FindMember(m.path[i]);
        if (it == at->MemberEnd()) return nullptr;
        at = &it->value;
    }
    return at;
}

bool write_back(const NdiProfileRef& ref, rapidjson::Document& doc) {
    rapidjson::StringBuffer out;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    writer.SetIndent('\t', 1);
    doc.Accept(writer);
    // A result of 2047 bytes passes and 2048 is refused, which leaves room for the NUL in the
    // device buffer. The test comes before both stores, so a refused change touches neither.
    if (out.GetSize() >= kNdiProfileBytes) {
        std::printf("[Error] The profile would exceed %zu bytes, not written\n",
                    kNdiProfileBytes - 1);
        std::fflush(stdout);
        return false;
    }
    if (ref.device_text) {
        // Clearing the whole buffer removes the tail of a longer old text and supplies the NUL
        // that the copy below leaves out.
        std::memset(ref.device_text, 0, kNdiProfileBytes);
        std::memcpy(ref.device_text, out.GetString(), out.GetSize());
    }
    // Replaced whole: a link planted at the profile's name is replaced, never written through.
    return atomic_write(resolved(ref.path), out.GetString(), out.GetSize());
}

// Stops at the NUL or at max bytes, so a fixed array without a NUL is not read past its end.
std::string bounded(const char* text, size_t max) {
    return std::string(text, strnlen(text, max));
}

// Changes the parsed document only. False makes the caller skip the write; true can also mean that
// nothing was changed, because the value was null or the member is missing or has another type.
bool set_value(rapidjson::Document& doc, rapidjson::Value* ndi, int code, const void* value,
               int value_length, bool remove) {
    auto& alloc = doc.GetAllocator();
    const Member& m = kMembers[code];
    if (code == kNdiNetworksDiscovery) {
        auto networks = ndi->FindMember("networks");
        if (remove) {
            // Removal drops the whole "networks" object, so its "ips" text goes too. A later set
            // creates the object again with just "discovery".
            if (networks != ndi->MemberEnd()) ndi->RemoveMember(networks);
            return true;
        }
        if (networks == ndi->MemberEnd()) {
            rapidjson::Value created(rapidjson::kObjectType);
            // A placeholder string, needed because the text branch below replaces an existing
            // string and does not create one.
            created.AddMember("discovery", "127.0.0.1", alloc);
            ndi->AddMember("networks", created, alloc);
        } else if (!networks->value.IsObject()) {
            return false;
        } else if (!networks->value.HasMember("discovery")) {
            networks->value.AddMember("discovery", "127.0.0.1", alloc);
        }
    }
    if (code == kNdiAdaptersAllowed) return true;  // read-only here
    // Looked up after the discovery step, because adding members can move the storage that
    // RapidJSON value pointers lead into.
    rapidjson::Value* at = find(ndi, m, m.depth);
    if (m.kind == Kind::kText) {
        if (!value || !at || !at->IsString()) return true;
        // A text is NUL-ended, or as long as a positive value length says.
        const size_t limit =
            value_length > 0 ? static_cast<size_t>(value_length) : kNdiProfileBytes;
        // SetString with the allocator copies the characters, so the temporary string may end with
        // this statement.
        at->SetString(bounded(static_cast<const char*>(value), limit).c_str(), alloc);
    } else if (m.kind == Kind::kBool) {
        if (!value || value_length < 1 || !at || !at->IsBool()) return true;
        at->SetBool(*static_cast<const uint8_t*>(value) != 0);
    } else if (m.kind == Kind::kMulticast) {
        if (!value || value_length != static_cast<int>(sizeof(NdiMulticastSend))) return false;
        if (!at || !at->IsObject()) return true;
        NdiMulticastSend send;
        // Copied bytewise, so the caller's pointer need not be aligned for the struct.
        std::memcpy(&send, value, sizeof send);
        // Assigns to keys that already exist; a missing key is passed over and not added.
        auto put = [&](const char* key, auto&& assign) {
            auto it = at->FindMember(key);
            if (it != at->MemberEnd()) assign(it->value);
        };
        put("enable", [&](rapidjson::Value& v) { v.SetBool(send.enable != 0); });
        // Switching off leaves ttl, netmask and netprefix in the profile as they were.
        if (send.enable) {
            put("ttl", [&](rapidjson::Value& v) { v.SetInt(send.ttl); });
            put("netmask", [&](rapidjson::Value& v) {
                v.SetString(bounded(send.netmask, sizeof send.netmask - 1).c_str(), alloc);
            });
            put("netprefix", [&](rapidjson::Value& v) {
                v.SetString(bounded(send.netprefix, sizeof send.netprefix - 1).c_str(), alloc);
            });
        }
    }
    return true;
}

// Copies whole or not at all: a 6-character text needs a length of at least 7 for its NUL. The
// length must not be negative, because it is compared as unsigned.
bool copy_text(const rapidjson::Value& v, char* buffer, int length) {
    if (!v.IsString() || v.GetStringLength() >= static_cast<unsigned>(length)) return false;
    std::memcpy(buffer, v.GetString(), v.GetStringLength() + 1);
    return true;
}

}  // namespace

// Returns 1 for an existing regular file without looking at its content, so a malformed profile
// shows up later, when it is parsed. Only the standard folder is created here, whatever the path.
int ndi_profile_make_default(const std::string& path) {
    const std::string folder = host::device_path(kNdiProfileFolder);
    struct stat st {};
    if (host::device_stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) {
        make_folders(folder);  // below the device root, never through a link on the way
    }
    const std::string file = resolved(path.empty() ? kNdiProfilePath : path);
    // A profile is a regular file of its own; anything else there (a link) is replaced.
    if (host::device_stat(file, &st) == 0 && S_ISREG(st.st_mode)) return 1;
    // The stored NUL is why load_text cuts the file's bytes at the first NUL.
    const size_t n = std::strlen(kNdiHxConfigText) + 1;  // with its NUL
    if (!atomic_write(file, kNdiHxConfigText, n)) {
        std::printf("Error: Failed to create default profile!\n");
        std::fflush(stdout);
        return 0;
    }
    return 1;
}

// ref.path should not be empty: the fallback to the standard path applies just to creating the
// default, while load_text and write_back use the path as given.
int ndi_profile_set(const NdiProfileRef& ref, int code, const void* value, int value_length,
                    bool remove) {
    if (!ndi_profile_make_default(ref.path)) return 0;
    if (code < 0 || code >= kMemberCount) return 0;
    std::string text;
    if (!load_text(ref, text)) return 0;
    rapidjson::Document doc;
    rapidjson::Value* ndi = ndi_object(doc, text);
    if (!ndi) {
        format_error();
        return 0;
    }
    if (!set_value(doc, ndi, code, value, value_length, remove)) return 0;
    return write_back(ref, doc) ? 1 : 0;
}

// Each failing path returns before writing to the buffer, so the caller's bytes stay as they were;
// NDI_Dev_Get_Groups builds its fallback on that.
int ndi_profile_get(const NdiProfileRef& ref, int code, void* buffer, int length) {
    if (!ndi_profile_make_default(ref.path)) return 0;
    if (code < 0 || code >= kMemberCount || !buffer || length <= 0) return 0;
    std::string text;
    if (!load_text(ref, text)) return 0;
    rapidjson::Document doc;
    rapidjson::Value* ndi = ndi_object(doc, text);
    if (!ndi) {
        format_error();
        return 0;
    }
    const Member& m = kMembers[code];
    const rapidjson::Value* at = find(ndi, m, m.depth);
    if (!at) return 0;
    auto* out = static_cast<char*>(buffer);
    switch (m.kind) {
        case Kind::kText:
            return copy_text(*at, out, length) ? 1 : 0;
        case Kind::kBool:
            if (!at->IsBool()) return 0;
            // A raw byte of 0 or 1, not a digit character, and no NUL follows.
            out[0] = at->GetBool() ? 1 : 0;
            return 1;
        case Kind::kTextArray: {
            if (!at->IsArray()) return 0;
            std::string joined;
            for (const auto& v : at->GetArray()) {
                if (!v.IsString()) continue;
                const std::string next = (joined.empty() ? "" : ",") + std::string(v.GetString());
                // Stops at the first entry that would not fit with its comma and the NUL. With
                // length 8, "eth0" takes 4 bytes and ",eth1" would make 9, so "eth0" alone is
                // returned, still with result 1.
                if (joined.size() + next.size() >= static_cast<size_t>(length)) break;
                joined += next;
            }
            if (joined.empty()) return 0;
            std::memcpy(out, joined.c_str(), joined.size() + 1);
            return 1;
        }
        case Kind::kMulticast: {
            if (length < static_cast<int>(sizeof(NdiMulticastSend)) || !at->IsObject()) return 0;
            // Starts zeroed, so a missing or wrongly typed key reads as 0 or as an empty text and
            // the call still succeeds.
            NdiMulticastSend send{};
            auto ttl = at->FindMember("ttl");
            if (ttl != at->MemberEnd() && ttl->value.IsInt()) send.ttl = ttl->value.GetInt();
            auto enable = at->FindMember("enable");
            if (enable != at->MemberEnd() && enable->value.IsBool())
                send.enable = enable->value.GetBool() ? 1 : 0;
            auto mask = at->FindMember("netmask");
            if (mask != at->MemberEnd()) copy_text(mask->value, send.netmask, sizeof send.netmask);
            auto prefix = at->FindMember("netprefix");
            if (prefix != at->MemberEnd())
                copy_text(prefix->value, send.netprefix, sizeof send.netprefix);
            std::memcpy(buffer, &send, sizeof send);
            return 1;
        }
    }
    return 0;
}

// A null text counts as a format error and is not parsed.
bool ndi_profile_check(const char* text) {
    rapidjson::Document doc;
    const bool ok = text && ndi_object(doc, text) != nullptr;
    std::printf(ok ? "The profile format is correct\n" : "[Error] The profile format error\n");
    std::fflush(stdout);
    return ok;
}
