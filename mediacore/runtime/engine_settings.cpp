/*
 * Holds three records in globals (preferences, device info and user settings) and moves them to
 * and from files as raw struct bytes, so a change of struct layout changes the file format.
 * Loading reads a file over its record, checks the identifying numbers and falls back to defaults
 * when they do not match. Saving happens at once, through a soft timer, or, for the user settings,
 * when a periodic check finds the working record different from its shadow copy. No lock is taken
 * here, so callers must not use the records from several threads at once.
 */
#include "mediacore/runtime/engine_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/atomic_write.h"
#include "common/folders.h"
#include "common/regular_file.h"
#include "common/time_util.h"
#include "mediacore/runtime/console.h"
#include "mediacore/runtime/engine_soft_timers.h"
#include "mediacore/runtime/logger.h"
#include "mediacore/runtime/storage_sync.h"
#include "platform/host_paths.h"

namespace {

// Joined to the name without a slash: "save0.sav" becomes "/tmp/commonsnsave0.sav".
const char kPrefix[] = "/tmp/commonsn";
const char kUserPrefName[] = "/tmp/UserPref.sav";
const char kDevInfoName[] = "DevInfo.sav";
constexpr int kUrlSlots = 9;

UserPref g_pref;
DevInfo g_devinfo;
std::unique_ptr<UserSetting_TypeDef> g_working;
std::unique_ptr<UserSetting_TypeDef> g_shadow;

// State 0 is before the first call, 1 the start-up wait, 2 the regular comparing; stamp is when
// the current wait began.
struct AutoSave {
    int state = 0;
    uint32_t stamp = 0;
} g_auto_save;

// The path as the device names it (for messages) and where it is on this machine.
std::string device_form(const char* name) {
    return std::string(kPrefix) + name;
}
std::string resolved(const char* name) {
    return host::device_path(device_form(name));
}

// The 16 bytes hold a slot number of up to seven digits; snprintf cuts anything longer.
void slot_file_name(int slot, char (&name)[16]) {
    std::snprintf(name, sizeof name, "save%d.sav", slot);
}

// Both marks must match; one wrong mark is enough to reject the record.
bool usersetting_valid(const UserSetting_TypeDef& s) {
    return s.userSettingId == kUserSettingId && s.endId == kUserSettingEndId;
}

// URL slots are printed bounded: a file may hold a slot without its terminating zero.
void print_urls(const char* lead, const UserSetting_TypeDef& s) {
    for (int i = 0; i < kUrlSlots; ++i)
        console_print("%s_pUserSetting->inputURL[%d]=%.*s\r\n", lead, i, 256, s.inputURL[i]);
}

void empty_callback() {}
void pref_save_callback() {
    engine_pref_save();
}

// The setters that call this change memory only, and the file follows when the soft timer runs
// pref_save_callback. A value set just before the engine dies may not reach the file.
void arm_pref_timers() {
    engine_soft_timers().start(pref_save_callback, 1000);
    engine_soft_timers().start(empty_callback, 1500);
}

}  // namespace

void engine_settings_folder_make() {
    if (!make_parent_folders(host::device_path(kPrefix))) console_print("mkdir   error\r\n");
}

// Reads straight over the record and returns the bytes read. For a record of 100 bytes, a file of
// 60 sets bytes 0 to 59, leaves the rest as they were and returns 60; a longer file is read only
// up to 100.
size_t engine_read_file_whole(const char* name, void* record, size_t size) {
    // Only a regular file is read, never through a link and never a FIFO: a FIFO planted in /tmp
    // would otherwise hold the command thread in its open for good.
    RegularFileResult why = RegularFileResult::Ok;
    uint64_t file_size = 0;
    const int fd = regular_file_open(resolved(name), UINT64_MAX, &why, &file_size);
    if (fd < 0) {
        console_print("open file %s error\r\n", device_form(name).c_str());
        if (why != RegularFileResult::Missing)
            LOG_I("settings file %s refused: %s", device_form(name).c_str(),
                  regular_file_refusal(resolved(name), why).c_str());
        return 0;
    }
    // Compared in 64 bits before narrowing, so a huge file size cannot wrap to a small one.
    const size_t wanted = file_size < size ? static_cast<size_t>(file_size) : size;
    size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(fd, static_cast<char*>(record) + got, wanted - got);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file has shrunk since its size was taken; the short count is reported
        // below.
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got < wanted)
        console_print("read file %s size error: fileSize=%d, readSize=%d\r\n",
                      device_form(name).c_str(), static_cast<int>(file_size),
                      static_cast<int>(got));
    return got;
}

// Returns 1 for success and 0 for failure, unlike save_common with its 0 and -1.
int engine_write_file_whole(const char* name, const void* record, size_t size) {
    // Replaced whole through a temporary: a full disk or a crash keeps the last good copy, and a
    // link planted at the name is replaced, never written through.
    int error = 0;
    if (atomic_write(resolved(name), record, size, &error)) return 1;
    console_print("open file %s error\r\n", device_form(name).c_str());
    LOG_I("settings file %s not written: %s", device_form(name).c_str(),
          atomic_write_error_text(resolved(name), error).c_str());
    console_print("open file %s fail\r\n", name);
    return 0;
}

// Makes only what is missing, so repeated calls keep the loaded values and the pointers already
// handed out.
void engine_settings_alloc() {
    if (!g_working) g_working.reset(new UserSetting_TypeDef());
    if (!g_shadow) g_shadow.reset(new UserSetting_TypeDef());
}

// Frees the user settings, so pointers obtained earlier from engine_usersetting_get or
// engine_usersetting_shadow must not be used afterwards.
void engine_settings_discard() {
    g_working.reset();
    g_shadow.reset();
    std::memset(&g_pref, 0, sizeof g_pref);
    std::memset(&g_devinfo, 0, sizeof g_devinfo);
    g_auto_save = AutoSave{};
}

void engine_settings_load_all() {
    engine_settings_alloc();
    // With false, default preferences stay in memory until something saves them; the user settings
    // below are written back when they are reset.
    engine_pref_load(false);
    engine_devinfo_load();
    engine_usersetting_load(0);
}

void engine_pref_defaults() {
    UserPref& p = g_pref;
    p.id = kUserPrefId;
    // The one field that can survive a reset: 0 and 1 are kept, and any other value, such as 7,
    // becomes 0.
    if (p.flag > 1) p.flag = 0;
    p.unused5 = 0;
    // Also the interval of engine_usersetting_auto_save, where 0 would turn saving off.
    p.save_interval_ms = 2000;
    p.flag8 = 1;
    p.flag9 = 1;
    const uint8_t address[4] = {192, 168, 0, 100};
    const uint8_t gateway[4] = {192, 168, 0, 1};
    const uint8_t mask[4] = {255, 255, 255, 0};
    std::memcpy(p.address, address, 4);
    std::memcpy(p.gateway, gateway, 4);
    std::memcpy(p.mask, mask, 4);
    std::memcpy(p.name_server1, kDefaultNameServer1, 4);
    std::memcpy(p.name_server2, kDefaultNameServer2, 4);
    std::memset(p.unused30, 0, sizeof p.unused30);
}

void engine_devinfo_load() {
    engine_devinfo_read();
    // Both numbers must match, so a file of another version is reset too. The new values stay in
    // memory until engine_devinfo_save.
    if (g_devinfo.id == kDevInfoId && g_devinfo.version == kDevInfoVersion) return;
    console_print("Device ID = 0x%x\r\n", g_devinfo.id);
    g_devinfo.byte8 = 0;
    g_devinfo.version = kDevInfoVersion;
    g_devinfo.id = kDevInfoId;
    g_devinfo.word = 0x1234;
    console_print("reset Device info\r\n");
}

void engine_usersetting_read(int slot) {
    engine_settings_alloc();
    char name[16];
    slot_file_name(slot, name);
    UserSetting_TypeDef& s = *g_working;
    // A file that cannot be opened leaves the working record as it was, and the callers' validity
    // check then judges that earlier content.
    engine_read_file_whole(name, &s, sizeof s);
    console_print("_pUserSetting->userSettingId=%d\r\n", static_cast<int>(s.userSettingId));
    console_print("_pUserSetting->endId=%d\r\n", static_cast<int>(s.endId));
    console_print("_pUserSetting->workMode=%d\r\n", s.workMode);
    print_urls("", s);
}

// Writes the working record but leaves the shadow alone; engine_usersetting_save brings the two
// level.
void WriteUserSetting(int slot) {
    engine_settings_alloc();
    char name[16];
    slot_file_name(slot, name);
    const UserSetting_TypeDef& s = *g_working;
    console_print("save %s\r\n", name);
    int written = engine_write_file_whole(name, &s, sizeof s);
    console_print("sd_writeFile =%d", written);
    console_print("WriteUserSetting _pUserSetting->userSettingId=%d\r\n",
                  static_cast<int>(s.userSettingId));
    console_print("WriteUserSetting _pUserSetting->endId=%d\r\n", static_cast<int>(s.endId));
    console_print("WriteUserSetting _pUserSetting->workMode=%d\r\n", s.workMode);
    print_urls("WriteUserSetting ", s);
    storage_sync();
}

// Touches only the fields named here: URL slots 4 to 8 and the other members keep what they held.
void engine_usersetting_defaults() {
    engine_settings_alloc();
    UserSetting_TypeDef& s = *g_working;
    s.userSettingId = kUserSettingId;
    s.workMode = 3;
    for (int i = 0; i < 4; ++i)
        s.inputURL[i][0] = '\0';
    s.word2309 = 0;
    s.endId = kUserSettingEndId;
}

void engine_usersetting_load(int slot) {
    console_print("11 read save %d\r\n", slot);
    engine_usersetting_read(slot);
    console_print("end read save\r\n");
    if (!usersetting_valid(*g_working)) {
        // A second read before giving up, because the reset that follows overwrites the stored
        // file.
        engine_usersetting_read(slot);
        if (!usersetting_valid(*g_working)) {
            console_print("reset user save\r\n");
            engine_usersetting_defaults();
            WriteUserSetting(slot);
            // Read back so that the record in use is what the file holds.
            engine_usersetting_read(slot);
        }
    }
    *g_shadow = *g_working;
    console_print("sizeof(UserSetting_TypeDef) = %d\r\n",
                  static_cast<int>(sizeof(UserSetting_TypeDef)));
}

UserPref& engine_pref_get() {
    return g_pref;
}

UserSetting_TypeDef* engine_usersetting_get() {
    engine_settings_alloc();
    return g_working.get();
}

DevInfo& engine_devinfo_get() {
    return g_devinfo;
}

void engine_pref_read() {
    engine_read_file_whole(kUserPrefName, &g_pref, sizeof g_pref);
}

int engine_pref_save() {
    return engine_write_file_whole(kUserPrefName, &g_pref, sizeof g_pref);
}

void engine_pref_load(bool write_back) {
    engine_pref_read();
    if (g_pref.id == kUserPrefId) return;
    // Printed before the defaults replace the id, to show what was found.
    console_print("UserPref ID = 0x%x\r\n", g_pref.id);
    engine_pref_defaults();
    console_print("reset userPref\r\n");
    if (write_back) engine_pref_save();
}

const uint8_t* engine_pref_address() {
    return g_pref.address;
}
const uint8_t* engine_pref_mask() {
    return g_pref.mask;
}
const uint8_t* engine_pref_gateway() {
    return g_pref.gateway;
}

uint8_t engine_pref_flag_get() {
    return g_pref.flag;
}

// Saves at once, where the address, mask, gateway and flag9 setters leave it to the timer.
void engine_pref_flag_set(uint8_t value) {
    g_pref.flag = value;
    engine_pref_save();
}

// The parameter is a plain pointer despite its [4], so the caller must supply four readable bytes.
void engine_pref_address_set(const uint8_t bytes[4]) {
    std::memcpy(g_pref.address, bytes, 4);
    arm_pref_timers();
}

void engine_pref_mask_set(const uint8_t bytes[4]) {
    std::memcpy(g_pref.mask, bytes, 4);
    arm_pref_timers();
}

void engine_pref_gateway_set(const uint8_t bytes[4]) {
    std::memcpy(g_pref.gateway, bytes, 4);
    arm_pref_timers();
}

void engine_pref_flag9_set(bool on) {
    g_pref.flag9 = on ? 1 : 0;
    arm_pref_timers();
}

void engine_devinfo_read() {
    engine_read_file_whole(kDevInfoName, &g_devinfo, sizeof g_devinfo);
}

int engine_devinfo_save() {
    return engine_write_file_whole(kDevInfoName, &g_devinfo, sizeof g_devinfo);
}

uint32_t engine_devinfo_word_get() {
    return g_devinfo.word;
}

void engine_devinfo_word_set(uint32_t value) {
    g_devinfo.word = value;
    engine_devinfo_save();
}

// The shadow is copied after the write, so the next auto-save pass finds no difference and does
// not write again.
void engine_usersetting_save(int slot) {
    WriteUserSetting(slot);
    *g_shadow = *g_working;
}

// Neither writes the defaults nor refreshes the shadow. If the loaded values differ from the
// shadow, a later auto-save pass therefore writes them to slot 0.
void engine_usersetting_load_nosave(int slot) {
    console_print("read save %d\r\n", slot);
    engine_usersetting_read(slot);
    if (usersetting_valid(*g_working)) return;
    engine_usersetting_read(slot);
    if (usersetting_valid(*g_working)) return;
    console_print("reset user save no save\r\n");
    engine_usersetting_defaults();
}

UserSetting_TypeDef* engine_usersetting_shadow() {
    engine_settings_alloc();
    // A shadow without the id counts as never filled and starts as a copy of the working record,
    // so the first comparison finds them equal.
    if (g_shadow->userSettingId != kUserSettingId) *g_shadow = *g_working;
    return g_shadow.get();
}

// Meant to be called over and over: each call does at most one step and returns. With the default
// interval of 2000 ms the first comparison comes at least 22 seconds after the first call, 20 for
// the start-up wait and 2 for the interval.
void engine_usersetting_auto_save() {
    const uint16_t interval = g_pref.save_interval_ms;
    if (interval == 0) return;
    // Only the low 32 bits of the clock are kept; they wrap after about 49.7 days.
    const uint32_t now = static_cast<uint32_t>(now_ms());
    switch (g_auto_save.state) {
        case 0:
            g_auto_save.stamp = now;
            g_auto_save.state = 1;
            return;
        case 1:
            if (engine_elapsed_ms(g_auto_save.stamp, 20000)) {
                g_auto_save.stamp = now;
                g_auto_save.state = 2;
            }
            return;
        default:
            break;
    }
    if (!engine_elapsed_ms(g_auto_save.stamp, interval)) return;
    const auto* working = reinterpret_cast<const uint8_t*>(engine_usersetting_get());
    auto* shadow = reinterpret_cast<uint8_t*>(engine_usersetting_shadow());
    // Starts at byte 4, so a change within the first four bytes alone causes no save. The first
    // difference is enough, because the save copies the whole record to the shadow.
    for (size_t i = 4; i < sizeof(UserSetting_TypeDef); ++i) {
        if (working[i] != shadow[i]) {
            shadow[i] = working[i];
            engine_usersetting_save(0);
            break;
        }
    }
    // The clock is read again because a save may take a while; the next interval counts from its
    // end.
    g_auto_save.stamp = static_cast<uint32_t>(now_ms());
}

void engine_settings_noop_1() {}
void engine_settings_noop_2() {}
void engine_settings_noop_3() {}
void engine_settings_noop_4() {}

int engine_settings_answer_zero_1() {
    return 0;
}

int engine_settings_answer_zero_2() {
    return 0;
}

int engine_settings_answer_one() {
    return 1;
}
